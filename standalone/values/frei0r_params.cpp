/*
 * Describes the effect's parameters as frei0r parameters and converts values both ways.
 * BuildParamTable makes the rows; a row's effectIndex and part tell which conversion belongs to
 * it. The FromFrei functions check the parameter's kind and the incoming number, throw ValueError
 * on a misfit and return the effect's own units, and the ToFrei functions undo them. FractionRange
 * and DecimalScale serve the table's texts as well as the conversions, so the ranges shown to a
 * user are those the code applies.
 */
#include "skyfork/standalone/frei0r_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone::frei0r {
namespace {

// Ten significant digits keep names and messages free of exponents for common ranges: a million
// prints as "1000000", where "%g" would give "1e+06".
std::string Number(double value) {
    const NumbersInC c;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// The declaration, refused unless it is of a kind the frei0r type carries.
const ParamInfo& Expect(const ValueSet& values, int32_t index, bool ok(ParamKind), const char* takes) {
    values.Get(index);  // refuses an index outside the set
    // Must follow the Get above: operator[] checks nothing, and a negative index would turn into a
    // huge size_t.
    const ParamInfo& p = values.effect().params()[static_cast<size_t>(index)];
    if (!ok(p.kind)) throw ValueError(Quoted(p.displayName) + " " + takes);
    return p;
}

bool IsSlider(ParamKind kind) {
    return kind == ParamKind::Fixed || kind == ParamKind::Integer;
}

bool IsPoint(ParamKind kind) {
    return kind == ParamKind::Point;
}

// MLT stores doubles as "%g" text, so Kdenlive and Shotcut hand over six
// significant digits of a fraction: over Conductivity State's 0 to 32767
// that is up to 0.016 off, and 12345.6 typed in the editor would come back as
// 12345.59. A fraction that "%g" prints exactly, within what its six digits
// may have lost of a number with the slider's shown decimals, is taken as
// that number; a fraction with more digits (ffmpeg, GStreamer, values
// between keyframes) stays as it is.
double ShownDecimals(const ParamInfo& p, double real, double fraction, double span) {
    // Zero has to leave here, since log10 below has no finite result for it. Whole-number sliders
    // are rounded by the callers instead.
    if (p.kind != ParamKind::Fixed || fraction == 0) return real;
    const NumbersInC c;
    char text[32];
    std::snprintf(text, sizeof text, "%g", fraction);
    // Reading the printed text back shows whether six digits hold the fraction exactly; if not, it
    // never went through "%g" and is kept as given.
    if (std::strtod(text, nullptr) != fraction) return real;
    double scale = std::pow(10.0, std::max<int>(0, p.precision));
    // Example with one decimal over 0 to 32767: the fraction 0.376769 maps to about 12345.59, and
    // shown becomes 12345.6.
    double shown = std::round(real * scale) / scale;
    // Half a unit in the sixth significant digit. For 0.376769 the floor of log10 is -1, so this
    // is 0.5 * 10^-6; over a span of 32767 it allows about 0.016, and the 0.01 between 12345.59
    // and 12345.6 is accepted.
    double lost = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(fraction))) - 5);
    return std::fabs(shown - real) <= span * lost * (1 + 1e-9) ? shown : real;
}

[[noreturn]] void Refuse(const ParamInfo& p, const std::string& got, const std::string& accepted) {
    throw ValueError("bad value " + got + " for " + Quoted(p.displayName) + ": " + accepted);
}

std::string Explanation(const ParamInfo& p) {
    switch (p.kind) {
        case ParamKind::Fixed:
        case ParamKind::Integer: {
            Range r = FractionRange(p);
            return "0 to 1 over " + Number(r.lo) + " to " + Number(r.hi) +
                   (p.kind == ParamKind::Integer ? ", rounded to a whole number" : "");
        }
        case ParamKind::Popup: {
            std::string list;
            for (size_t i = 0; i < p.items.size(); ++i) {
                // Separators are left out because they are not choices. The list's own emptiness
                // decides the comma, so a separator in first place leaves no stray one.
                if (!p.separator[i]) list += (list.empty() ? "" : ", ") + p.items[i];
            }
            return "one of " + list;
        }
        case ParamKind::Checkbox:
            return "on or off";
        case ParamKind::Color:
            return "colour";
        case ParamKind::Point:
            return "position as fractions of the frame width and height";
        default:
            return {};
    }
}

bool InUnitInterval(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

}  // namespace

// -1 marks a kind with no frei0r type; BuildParamTable gives such parameters no row.
int FreiType(ParamKind kind) {
    switch (kind) {
        case ParamKind::Fixed:
        case ParamKind::Integer:
            return kTypeDouble;
        case ParamKind::Checkbox:
            return kTypeBool;
        case ParamKind::Color:
            return kTypeColor;
        case ParamKind::Point:
            return kTypePosition;
        case ParamKind::Popup:
            return kTypeString;
        default:
            return -1;
    }
}

// Parts other than the two percent ones pass unchanged, which lets FromFreiAxis refuse Whole,
// Scaled and Shown after folding.
Part AxisOf(Part part) {
    return part == Part::XPercent ? Part::X : part == Part::YPercent ? Part::Y : part;
}

double AxisScale(Part part) {
    return part == Part::XPercent || part == Part::YPercent ? 100.0 : 1.0;
}

// Row order is an interface, since ffmpeg addresses parameters by place: preset, crawl, whole
// parameters, point axes, scaled sliders, then the optional twins. Moving or inserting a row
// shifts the positions after it.
std::vector<FreiParam> BuildParamTable(const std::vector<ParamInfo>& params, bool shownTwins) {
    std::vector<FreiParam> table;
    // The index -1 says that this row stands for no effect parameter; FfmpegText refuses such
    // rows, and FfmpegFilterArgument treats them apart.
    table.push_back({kPresetName, kTypeString,
                     "JSON preset file of display names to values, as skyfork render --preset takes; "
                     "applied first; the other parameters override it where they differ from their defaults",
                     -1});
    table.push_back({kCrawlName, kTypeString,
                     "Conductivity State added per second of host time, with the unit of the host's clock: "
                     "\"RATE s\" in MLT and GStreamer, \"RATE ms\" in ffmpeg 5.1; "
                     "empty or 0 for none",
                     -1});
    for (const ParamInfo& p : params) {
        // Parameters without a value or a frei0r type are skipped, so they use up no ffmpeg
        // position.
        if (!p.holdsValue || FreiType(p.kind) < 0) continue;
        table.push_back({p.displayName, FreiType(p.kind), Explanation(p), p.index});
    }
    const std::string axisRange = Number(kAxisMin) + " to " + Number(kAxisMax);
    struct Axis {
        Part part;
        const char* suffix;
        const char* text;
    };
    static constexpr Axis kAxes[] = {
        {Part::X, " X",
         "horizontal position as a fraction of the frame width, 0 at the left edge, 1 at the right"},
        {Part::Y, " Y", "vertical position as a fraction of the frame height, 0 at the top, 1 at the bottom"},
    };
    for (const ParamInfo& p : params) {
        // A point that already has its position row gets two number rows as well, with the same
        // index and told apart by part.
        if (p.kind != ParamKind::Point) continue;
        for (const Axis& a : kAxes)
            table.push_back({p.displayName + a.suffix, kTypeDouble,
                             Quoted(p.displayName) + ": " + a.text + ", " + axisRange + " in all", p.index,
                             a.part});
    }
    for (const ParamInfo& p : params) {
        if (!NeedsScaledTwin(p)) continue;
        // The divisor becomes part of the name: a range of 0 to 32767 has the scale 100000, so the
        // name ends in " /100000" and the row's own range is 0 to 0.32767.
        const std::string scale = Number(DecimalScale(p));
        const Range r = FractionRange(p);
        table.push_back({p.displayName + " /" + scale, kTypeDouble,
                         Quoted(p.displayName) + " divided by " + scale + ": " +
                             Number(r.lo / DecimalScale(p)) + " to " + Number(r.hi / DecimalScale(p)) +
                             " over " + Number(r.lo) + " to " + Number(r.hi) +
                             ", for editors that show a value as stored times a factor",
                         p.index, Part::Scaled});
    }
    // ffmpeg takes them by position alone: each it is offered says which it is.
    for (size_t i = 0; i < table.size(); ++i)
        table[i].explanation += " (ffmpeg: position " + std::to_string(i + 1) + ", empty for the default)";
    // Comes after the numbering above, so these rows carry no ffmpeg position in their text and
    // leave the earlier numbers as they were.
    if (shownTwins) {
        for (const ParamInfo& p : params) {
            if (!IsSlider(p.kind)) continue;
            table.push_back({p.displayName + kShownSuffix, kTypeDouble,
                             Quoted(p.displayName) + " as its slider shows it: " + Number(p.validMin) +
                                 " to " + Number(p.validMax) + ", for editors that show the stored number",
                             p.index, Part::Shown});
        }
        for (const ParamInfo& p : params) {
            if (p.kind != ParamKind::Point) continue;
            for (const Axis& a : kAxes)
                table.push_back({p.displayName + a.suffix + kPercentSuffix, kTypeDouble,
                                 Quoted(p.displayName) + ": " + a.text + ", in percent, " +
                                     Number(kAxisMin * 100) + " to " + Number(kAxisMax * 100) + " in all",
                                 p.index, a.part == Part::X ? Part::XPercent : Part::YPercent});
        }
    }
    return table;
}

// The smallest power of ten, starting from 1, that reaches the larger bound in size. A range of
// -180 to 180 gives 1000, 0 to 100 gives 100, and 0 to 0.5 gives 1.
double DecimalScale(const ParamInfo& p) {
    const Range r = FractionRange(p);
    const double reach = std::max(std::fabs(r.lo), std::fabs(r.hi));
    double scale = 1;
    while (scale < reach)
        scale *= 10;
    return scale;
}

// From 0 to a power of ten, the plain fraction times the scale is already the value: over 0 to
// 100, 0.25 stands for 25. A scaled row would repeat it. Ranges such as 0 to 255 or -100 to 100 do
// need one.
bool NeedsScaledTwin(const ParamInfo& p) {
    if (!IsSlider(p.kind)) return false;
    const Range r = FractionRange(p);
    return !(r.lo == 0 && r.hi == DecimalScale(p));
}

// Sliders use their valid range, not the narrower or wider stretch the slider displays, so 0 and 1
// reach the outermost accepted values.
Range FractionRange(const ParamInfo& p) {
    if (p.kind == ParamKind::Point) return {kAxisMin, kAxisMax};
    return {p.validMin, p.validMax};
}

// Maps 0 to 1 linearly onto the valid range: over -100 to 100, 0.75 gives -100 + 0.75 * 200 = 50.
// A fraction outside 0 to 1 is refused, not clamped.
Value FromFreiDouble(const ValueSet& values, int32_t index, double value) {
    const ParamInfo& p = Expect(values, index, IsSlider, "does not take a number");
    Range r = FractionRange(p);
    if (!InUnitInterval(value))
        Refuse(p, Number(value), "use 0 to 1, which stands for " + Number(r.lo) + " to " + Number(r.hi));
    Value out;
    double real = r.lo + value * (r.hi - r.lo);
    // Clamped because the arithmetic, or the rounding to shown decimals, can land slightly past an
    // end of the range.
    real = std::fmin(r.hi, std::fmax(r.lo, ShownDecimals(p, real, value, r.hi - r.lo)));
    // Whole-number sliders take the nearest integer, halves going away from zero: 0.5 over 0 to
    // 255 is 127.5 and becomes 128.
    out.number = p.kind == ParamKind::Integer ? static_cast<double>(std::llround(real)) : real;
    values.Check(index, out);
    return out;
}

Value FromFreiBool(const ValueSet& values, int32_t index, double value) {
    const ParamInfo& p = Expect(
        values, index, [](ParamKind k) { return k == ParamKind::Checkbox; }, "is not on or off");
    if (!InUnitInterval(value)) Refuse(p, Number(value), "use 0 (off) or 1 (on)");
    Value out;
    out.number = value >= 0.5 ? 1 : 0;  // frei0r maps [0.5, 1] to true
    return out;
}

Value FromFreiColor(const ValueSet& values, int32_t index, const Color& value) {
    const ParamInfo& p = Expect(
        values, index, [](ParamKind k) { return k == ParamKind::Color; }, "is not a colour");
    const float parts[3] = {value.r, value.g, value.b};
    uint8_t bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        double c = static_cast<double>(parts[i]);
        // The test also refuses NaN and infinity, which could not be turned into a byte.
        if (!InUnitInterval(c))
            Refuse(p, Number(value.r) + "/" + Number(value.g) + "/" + Number(value.b),
                   "use red, green and blue from 0 to 1");
        // Rounds instead of cutting off: a byte sent out as a float fraction may come back a hair
        // low, and cutting would then lose one step.
        bytes[i] = static_cast<uint8_t>(std::lround(c * 255.0));
    }
    Value out;
    out.color = HxPixel{255, bytes[0], bytes[1], bytes[2]};
    return out;
}

Value FromFreiPosition(const ValueSet& values, int32_t index, const Position& value, int32_t width,
                       int32_t height) {
    const ParamInfo& p = Expect(values, index, IsPoint, "is not a position");
    // Only finite numbers are required at this point, so fractions below 0 or above 1, for points
    // off the frame, go on to Check.
    if (!std::isfinite(value.x) || !std::isfinite(value.y))
        Refuse(p, Number(value.x) + "/" + Number(value.y), "use fractions of the frame width and height");
    Value out;
    // The fraction becomes pixels of the given frame: 0.25 at a width of 1920 is 480.
    out.x = value.x * static_cast<double>(width);
    out.y = value.y * static_cast<double>(height);
    values.Check(index, out);
    return out;
}

Value FromFreiString(const ValueSet& values, int32_t index, std::string_view value) {
    // Called for its refusal alone; the declaration it returns is not needed.
    Expect(
        values, index, [](ParamKind k) { return k == ParamKind::Popup; }, "does not take text");
    return values.Parse(index, value);
}

// Returns one coordinate in pixels, not a Value, since a single axis does not make a point; the
// caller has to join it with the other one. For XPercent, 25 at an extent of 1920 gives 25 / 100 *
// 1920 = 480.
double FromFreiAxis(const ValueSet& values, int32_t index, Part part, double value, int32_t extent) {
    const ParamInfo& p = Expect(values, index, IsPoint, "is not a point");
    const Part axis = AxisOf(part);
    if (axis != Part::X && axis != Part::Y)
        throw ValueError(Quoted(p.displayName) + " takes a whole point here");
    const double scale = AxisScale(part);
    // The limits are kept as fractions, so they are scaled to the unit of the incoming number
    // before comparing.
    if (!std::isfinite(value) || value < kAxisMin * scale || value > kAxisMax * scale)
        Refuse(p, Number(value),
               std::string(scale == 1 ? "use a fraction" : "use a percentage") + " of the frame " +
                   (axis == Part::X ? "width" : "height") + ", " + Number(kAxisMin * scale) + " to " +
                   Number(kAxisMax * scale));
    return value / scale * static_cast<double>(extent);
}

// Multiplies by the decimal scale with no offset from the lower bound, unlike FromFreiDouble: with
// the scale 100000, 0.123456 is 12345.6, and with 1000, -0.045 is -45.
Value FromFreiScaled(const ValueSet& values, int32_t index, double value) {
    const ParamInfo& p = Expect(values, index, IsSlider, "does not take a number");
    const Range r = FractionRange(p);
    const double scale = DecimalScale(p);
    const auto refuse = [&] {
        Refuse(p, Number(value),
               "use " + Number(r.lo / scale) + " to " + Number(r.hi / scale) + ", which stands for " +
                   Number(r.lo) + " to " + Number(r.hi));
    };
    if (!std::isfinite(value)) refuse();
    // The span passed is the scale, not the width of the range, because an error in value grows by
    // exactly that factor here.
    double real = ShownDecimals(p, value * scale, value, scale);
    // Rounding comes before the range tests, so 100.4 on a whole-number slider ending at 100 is
    // accepted as 100.
    if (p.kind == ParamKind::Integer) real = static_cast<double>(std::llround(real));
    // A hair outside from the division's rounding is the end itself.
    if (real < r.lo && real > r.lo - 1e-9 * scale) real = r.lo;
    if (real > r.hi && real < r.hi + 1e-9 * scale) real = r.hi;
    // The tolerance grows with the scale, 0.0001 at 100000; whatever is still outside lies further
    // off than that and is refused.
    if (real < r.lo || real > r.hi) refuse();
    Value out;
    out.number = real;
    values.Check(index, out);
    return out;
}

// Takes the slider's own number without mapping. ShownDecimals is not needed, as no fraction was
// multiplied up and no digits were lost that way.
Value FromFreiShown(const ValueSet& values, int32_t index, double value) {
    const ParamInfo& p = Expect(values, index, IsSlider, "does not take a number");
    if (!std::isfinite(value) || value < p.validMin || value > p.validMax)
        Refuse(p, Number(value), "use " + Number(p.validMin) + " to " + Number(p.validMax));
    Value out;
    out.number = p.kind == ParamKind::Integer ? static_cast<double>(std::llround(value)) : value;
    values.Check(index, out);
    return out;
}

double ToFreiShown(const ValueSet& values, int32_t index) {
    Expect(values, index, IsSlider, "does not take a number");
    return values.Get(index).number;
}

double ToFreiScaled(const ValueSet& values, int32_t index) {
    // Undoes FromFreiScaled: 12345.6 with the scale 100000 goes out as 0.123456.
    return values.Get(index).number / DecimalScale(values.effect().params().at(static_cast<size_t>(index)));
}

double ToFreiAxis(const ValueSet& values, int32_t index, Part part, int32_t width, int32_t height) {
    double x = 0, y = 0;
    // Gets the point in pixels first, whatever its unit, so one division by the extent serves both
    // percent and pixel points.
    values.PointPixels(index, width, height, x, y);
    const Part axis = AxisOf(part);
    const int32_t extent = axis == Part::X ? width : height;
    // Without an extent there is no fraction to give; 0 is returned in place of a division by
    // zero, as in ToFreiPosition.
    if (extent <= 0) return 0;
    return (axis == Part::X ? x : y) / static_cast<double>(extent) * AxisScale(part);
}

double ToFreiDouble(const ValueSet& values, int32_t index) {
    Range r = FractionRange(values.effect().params().at(static_cast<size_t>(index)));
    // A range with equal ends would divide by zero. The 0 returned maps back to r.lo in
    // FromFreiDouble. Written as a negation, the test also catches bounds that are NaN.
    if (!(r.hi > r.lo)) return 0;
    return (values.Get(index).number - r.lo) / (r.hi - r.lo);
}

double ToFreiBool(const ValueSet& values, int32_t index) {
    return values.Get(index).number != 0 ? 1.0 : 0.0;
}

Color ToFreiColor(const ValueSet& values, int32_t index) {
    const HxPixel& c = values.Get(index).color;
    // The inverse of FromFreiColor: byte 255 becomes exactly 1, and 128 about 0.502.
    return {static_cast<float>(c.red / 255.0), static_cast<float>(c.green / 255.0),
            static_cast<float>(c.blue / 255.0)};
}

Position ToFreiPosition(const ValueSet& values, int32_t index, int32_t width, int32_t height) {
    double x = 0, y = 0;
    values.PointPixels(index, width, height, x, y);
    // Each axis is guarded by itself, so a missing height still leaves a usable x.
    return {width > 0 ? x / static_cast<double>(width) : 0.0,
            height > 0 ? y / static_cast<double>(height) : 0.0};
}

std::string ToFreiString(const ValueSet& values, int32_t index) {
    // Gives the popup's value as text, the form that FromFreiString hands to Parse.
    return values.Text(index);
}

}  // namespace skyfork::standalone::frei0r
