/*
 * Builds the list of frei0r parameters from the effect's declarations and converts values both
 * ways between frei0r's forms and the effect's units. BuildParamTable fixes the order of the rows,
 * and each row keeps the index of its declaration, by which the converters find their range. The
 * From functions refuse bad input by throwing ValueError, while the To functions convert without
 * checking the value. FractionRange is the common ground: it sets what 0 and 1 stand for in both
 * directions, in the help texts and in the refusals.
 */
#include "param_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace skyfork::frei0r {
namespace {

using standalone::UserValue;
using standalone::ValueError;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Ten significant digits without trailing zeros: 0.5 prints as "0.5" and 32767 as "32767".
std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// MLT stores doubles as "%g" text, so Kdenlive and Shotcut hand over six
// significant digits of a fraction: over Conductivity State's 0 to 32767
// that is up to 0.016 off, and 12345.6 typed in the editor would come back as
// 12345.59. A fraction that "%g" prints exactly, within what its six digits
// may have lost of a number with the slider's shown decimals, is taken as
// that number; a fraction with more digits (ffmpeg, GStreamer, values
// between keyframes) stays as it is.
double ShownDecimals(const HxParamDef& def, double real, double fraction, double span) {
    // Zero is exact already, and its logarithm below would be minus infinity.
    if (def.kind != HxParamFixedSlider || fraction == 0) return real;
    char text[32];
    std::snprintf(text, sizeof text, "%g", fraction);
    // The round trip is the test for a number of six digits: 0.376769 comes back equal, while
    // 0.37676931 prints as "0.376769" and is left alone.
    if (std::strtod(text, nullptr) != fraction) return real;
    double scale = std::pow(10.0, std::max<int>(0, def.u.fixedSlider.precision));
    double shown = std::round(real * scale) / scale;
    // Half a unit in the sixth significant digit, the most that "%g" rounds away. For 12345.6 on a
    // slider from 0 to 32767 with one decimal, the host sends 0.376769, which gives 12345.5898.
    // Here lost is 0.0000005, so up to 0.0164 may be missing over the span; 12345.6 is 0.0102 away
    // and is taken.
    double lost = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(fraction))) - 5);
    return std::fabs(shown - real) <= span * lost * (1 + 1e-9) ? shown : real;
}

// Does not return, so callers go on as if the value had passed.
[[noreturn]] void Refuse(const HxParamDef& def, const std::string& got, const std::string& accepted) {
    throw ValueError("bad value " + got + " for " + Quoted(standalone::DisplayName(def)) + ": " + accepted);
}

std::string UnitInterval(const HxParamDef& def) {
    Range r = FractionRange(def);
    return "use 0 to 1, which stands for " + Number(r.lo) + " to " + Number(r.hi);
}

std::string Explanation(const HxParamDef& def) {
    switch (def.kind) {
        case HxParamFixedSlider:
        case HxParamIntSlider: {
            Range r = FractionRange(def);
            return "0 to 1 over " + Number(r.lo) + " to " + Number(r.hi) +
                   (def.kind == HxParamIntSlider ? ", rounded to a whole number" : "");
        }
        case HxParamPopup: {
            std::string list;
            for (const std::string& item : standalone::PopupItems(def)) {
                if (item.rfind("(-", 0) == 0) continue;  // a separator line, not a choice
                list += (list.empty() ? "" : ", ") + item;
            }
            return "one of " + list;
        }
        case HxParamCheckbox:
            return "on or off";
        case HxParamColor:
            return "colour";
        case HxParamPoint:
            return "position as fractions of the frame width and height";
        default:
            return {};
    }
}

// The finiteness test turns away NaN and infinities, which the later rounding to whole numbers
// could not handle.
bool InUnitInterval(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

}  // namespace

// -1 means that frei0r has no type for this kind, and BuildParamTable leaves the parameter out. A
// popup becomes a string, so hosts name a choice by its label.
int FreiType(int32_t kind) {
    switch (kind) {
        case HxParamFixedSlider:
        case HxParamIntSlider:
            return F0R_PARAM_DOUBLE;
        case HxParamCheckbox:
            return F0R_PARAM_BOOL;
        case HxParamColor:
            return F0R_PARAM_COLOR;
        case HxParamPoint:
            return F0R_PARAM_POSITION;
        case HxParamPopup:
            return F0R_PARAM_STRING;
        default:
            return -1;
    }
}

// A row's position is its frei0r index, and hosts such as ffmpeg set parameters by position, so
// inserting a row shifts the meaning of every one after it. The adapter's own two come first, then
// one row per value, then the points' coordinates, then the scaled sliders.
std::vector<FreiParam> BuildParamTable(const std::vector<HxParamDef>& declarations) {
    std::vector<FreiParam> table;
    table.push_back({kPresetName, F0R_PARAM_STRING,
                     "JSON preset file of display names to values, as skyfork render --preset takes; "
                     "applied first; the other parameters override it where they differ from their defaults",
                     -1});
    table.push_back({kCrawlName, F0R_PARAM_STRING,
                     "Conductivity State added per second of host time, with the unit of the host's clock: "
                     "\"RATE s\" in MLT and GStreamer, \"RATE ms\" in ffmpeg 5.1; "
                     "empty or 0 for none",
                     -1});
    // Declaration 0 is skipped here and in the loops below. The row stores i itself, so
    // effectIndex counts declarations, including those that get no row.
    for (size_t i = 1; i < declarations.size(); ++i) {
        const HxParamDef& def = declarations[i];
        if (!standalone::HoldsValue(def) || FreiType(def.kind) < 0) continue;
        table.push_back({standalone::DisplayName(def), FreiType(def.kind), Explanation(def), int32_t(i)});
    }
    const std::string axisRange = Number(kAxisMin) + " to " + Number(kAxisMax);
    for (size_t i = 1; i < declarations.size(); ++i) {
        const HxParamDef& def = declarations[i];
        // Each point gets these two numbers besides its position row, all with the same
        // effectIndex; the part tells which coordinate a number is for.
        if (def.kind != HxParamPoint) continue;
        const std::string name = standalone::DisplayName(def);
        table.push_back({name + " X", F0R_PARAM_DOUBLE,
                         "horizontal position of " + Quoted(name) +
                             " as a fraction of the frame width, 0 at the "
                             "left edge, 1 at the right, " +
                             axisRange + " in all",
                         int32_t(i), Part::X});
        table.push_back({name + " Y", F0R_PARAM_DOUBLE,
                         "vertical position of " + Quoted(name) +
                             " as a fraction of the frame height, 0 at the "
                             "top, 1 at the bottom, " +
                             axisRange + " in all",
                         int32_t(i), Part::Y});
    }
    for (size_t i = 1; i < declarations.size(); ++i) {
        const HxParamDef& def = declarations[i];
        if (!NeedsScaledTwin(def)) continue;
        const std::string name = standalone::DisplayName(def);
        const std::string scale = Number(DecimalScale(def));
        const Range r = FractionRange(def);
        // A slider from 5 to 80 has the scale 100, so its row ends in " /100" and runs from 0.05
        // to 0.8.
        table.push_back({name + " /" + scale, F0R_PARAM_DOUBLE,
                         Quoted(name) + " divided by " + scale + ": " + Number(r.lo / DecimalScale(def)) +
                             " to " + Number(r.hi / DecimalScale(def)) + " over " + Number(r.lo) + " to " +
                             Number(r.hi) + ", for editors that show a value as stored times a factor",
                         int32_t(i), Part::Scaled});
    }
    return table;
}

// The smallest power of ten, at least 1, that reaches the end farther from zero: 100 for 0 to 100,
// 1000 for -50 to 200, 100000 for 0 to 32767. Dividing by it keeps a value's decimal digits and
// only moves the point.
double DecimalScale(const HxParamDef& def) {
    const Range r = FractionRange(def);
    const double reach = std::max(std::fabs(r.lo), std::fabs(r.hi));
    double scale = 1;
    while (scale < reach)
        scale *= 10;
    return scale;
}

bool NeedsScaledTwin(const HxParamDef& def) {
    if (def.kind != HxParamFixedSlider && def.kind != HxParamIntSlider) return false;
    const Range r = FractionRange(def);
    // From 0 to a power of ten, the plain fraction already is the value divided by the scale, as
    // with 0 to 100, so a second row would repeat the first.
    return !(r.lo == 0 && r.hi == DecimalScale(def));
}

// Takes the whole range a value may have. Every kind other than a whole-number slider or a point
// is read as a fixed slider, so this is meant for sliders and points only.
Range FractionRange(const HxParamDef& def) {
    if (def.kind == HxParamIntSlider)
        return {double(def.u.intSlider.validMin), double(def.u.intSlider.validMax)};
    if (def.kind == HxParamPoint) return {kAxisMin, kAxisMax};
    return {standalone::FixedReal(def.u.fixedSlider.validMin),
            standalone::FixedReal(def.u.fixedSlider.validMax)};
}

UserValue FromFreiDouble(const HxParamDef& def, double value) {
    if (def.kind != HxParamFixedSlider && def.kind != HxParamIntSlider)
        throw ValueError(Quoted(standalone::DisplayName(def)) + " does not take a number");
    if (!InUnitInterval(value)) Refuse(def, Number(value), UnitInterval(def));
    Range r = FractionRange(def);
    UserValue out;
    // Linear between the ends: on -50 to 150, a fraction of 0.25 gives 0.
    double real = r.lo + value * (r.hi - r.lo);
    // Rounding to the shown decimals can step just past an end, so the result is clamped: with
    // three decimals, an end at 99.9999 would otherwise become 100.
    real = std::fmin(r.hi, std::fmax(r.lo, ShownDecimals(def, real, value, r.hi - r.lo)));
    // To the nearest whole number, halves away from zero: 0.25 on 0 to 10 is 2.5 and becomes 3.
    out.number = def.kind == HxParamIntSlider ? double(std::llround(real)) : real;
    standalone::CheckValue(def, out);
    return out;
}

UserValue FromFreiBool(const HxParamDef& def, double value) {
    if (def.kind != HxParamCheckbox)
        throw ValueError(Quoted(standalone::DisplayName(def)) + " is not on or off");
    if (!InUnitInterval(value)) Refuse(def, Number(value), "use 0 (off) or 1 (on)");
    UserValue out;
    out.number = value >= 0.5 ? 1 : 0;  // frei0r maps [0.5, 1] to true
    return out;
}

UserValue FromFreiColor(const HxParamDef& def, const f0r_param_color_t& value) {
    if (def.kind != HxParamColor) throw ValueError(Quoted(standalone::DisplayName(def)) + " is not a colour");
    const float parts[3] = {value.r, value.g, value.b};
    uint8_t bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        double c = double(parts[i]);
        if (!InUnitInterval(c))
            Refuse(def, Number(value.r) + "/" + Number(value.g) + "/" + Number(value.b),
                   "use red, green and blue from 0 to 1");
        // Rounded, not cut off, so that a byte sent out by ToFreiColor comes back as itself: 128
        // leaves as about 0.50196 and returns as 128.
        bytes[i] = uint8_t(std::lround(c * 255.0));
    }
    UserValue out;
    // frei0r colours carry no alpha, so the pixel is made opaque.
    out.color = HxPixel{255, bytes[0], bytes[1], bytes[2]};
    return out;
}

UserValue FromFreiPosition(const HxParamDef& def, const f0r_param_position_t& value, int32_t width,
                           int32_t height) {
    if (def.kind != HxParamPoint)
        throw ValueError(Quoted(standalone::DisplayName(def)) + " is not a position");
    if (!std::isfinite(value.x) || !std::isfinite(value.y))
        Refuse(def, Number(value.x) + "/" + Number(value.y), "use fractions of the frame width and height");
    UserValue out;
    // In pixels of the frame: 0.5, 0.25 on 1920 x 1080 is 960, 270. Points outside the frame are
    // not refused here; CheckValue decides what the effect can hold.
    out.x = value.x * double(width);
    out.y = value.y * double(height);
    standalone::CheckValue(def, out);
    return out;
}

UserValue FromFreiString(const HxParamDef& def, std::string_view value) {
    if (def.kind != HxParamPopup)
        throw ValueError(Quoted(standalone::DisplayName(def)) + " does not take text");
    return standalone::ParseValue(def, value);
}

double FromFreiAxis(const HxParamDef& def, Part part, double value, int32_t extent) {
    if (def.kind != HxParamPoint || part == Part::Whole)
        throw ValueError(Quoted(standalone::DisplayName(def)) + " is not a point");
    if (!std::isfinite(value) || value < kAxisMin || value > kAxisMax)
        Refuse(def, Number(value),
               std::string("use a fraction of the frame ") + (part == Part::X ? "width" : "height") + ", " +
                   Number(kAxisMin) + " to " + Number(kAxisMax));
    return value * double(extent);
}

UserValue FromFreiScaled(const HxParamDef& def, double value) {
    if (def.kind != HxParamFixedSlider && def.kind != HxParamIntSlider)
        throw ValueError(Quoted(standalone::DisplayName(def)) + " does not take a number");
    const Range r = FractionRange(def);
    const double scale = DecimalScale(def);
    // Throws through Refuse, so nothing after a call to it runs.
    const auto refuse = [&] {
        Refuse(def, Number(value),
               "use " + Number(r.lo / scale) + " to " + Number(r.hi / scale) + ", which stands for " +
                   Number(r.lo) + " to " + Number(r.hi));
    };
    // Comes before the rounding, as llround has no defined result for NaN or infinity.
    if (!std::isfinite(value)) refuse();
    // The scale stands in for the span, because here one unit of the host's number is worth scale
    // units of the slider.
    double real = ShownDecimals(def, value * scale, value, scale);
    // Rounded before the range is checked: on 5 to 80, 0.0496 stands for 4.96, becomes 5 and is
    // accepted.
    if (def.kind == HxParamIntSlider) real = double(std::llround(real));
    // A hair outside from the division's rounding is the end itself.
    if (real < r.lo && real > r.lo - 1e-9 * scale) real = r.lo;
    if (real > r.hi && real < r.hi + 1e-9 * scale) real = r.hi;
    if (real < r.lo || real > r.hi) refuse();
    UserValue out;
    out.number = real;
    standalone::CheckValue(def, out);
    return out;
}

// Keeps the digits that a fraction loses in "%g" text: 12345.6 on 0 to 32767 goes out as 0.123456,
// which six digits hold in full.
double ToFreiScaled(const HxParamDef& def, const UserValue& value) {
    return value.number / DecimalScale(def);
}

double ToFreiAxis(const UserValue& value, Part part, int32_t extent) {
    if (extent <= 0) return 0;
    return (part == Part::X ? value.x : value.y) / double(extent);
}

double ToFreiDouble(const HxParamDef& def, const UserValue& value) {
    Range r = FractionRange(def);
    // An empty range has no fractions, and dividing by its width would be a division by zero.
    if (!(r.hi > r.lo)) return 0;
    return (value.number - r.lo) / (r.hi - r.lo);
}

double ToFreiBool(const UserValue& value) {
    return value.number != 0 ? 1.0 : 0.0;
}

f0r_param_color_t ToFreiColor(const UserValue& value) {
    return {float(value.color.red / 255.0), float(value.color.green / 255.0),
            float(value.color.blue / 255.0)};
}

f0r_param_position_t ToFreiPosition(const UserValue& value, int32_t width, int32_t height) {
    // A side of 0 or less gives 0 instead of a division by zero.
    return {width > 0 ? value.x / double(width) : 0.0, height > 0 ? value.y / double(height) : 0.0};
}

std::string ToFreiString(const HxParamDef& def, const UserValue& value) {
    std::vector<std::string> items = standalone::PopupItems(def);
    long long n = std::llround(value.number);
    // Popup values count from 1, and separator lines take up numbers too, so the label is looked
    // up in the unfiltered list. A number without a label is given as digits.
    if (n >= 1 && size_t(n) <= items.size()) return items[size_t(n - 1)];
    return std::to_string(n);
}

}  // namespace skyfork::frei0r
