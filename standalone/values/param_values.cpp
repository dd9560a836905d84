/*
 * Converts parameter values between typed text, doubles and the 16.16 fixed-point words the host
 * structures hold. ParseValue reads a text according to the parameter's declaration and passes the
 * result through CheckValue, so what it returns is within the declared range. DefaultUserValues
 * builds a set from the declarations instead. ToHostValues writes such a set into a copy of the
 * host's parameter array, where points are resolved to pixels and scaled for the downsample. Value
 * sets and declarations are matched by position, and entry 0 is skipped throughout.
 */
#include "skyfork/standalone/param_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

constexpr double kPointLimit = kPointLimitPixels;
constexpr double kPercentLimit = kPointLimitPercent;

// The longest number text taken: a double is exact in 17 significant
// digits, and a typed value is far shorter.
constexpr size_t kMaxNumberText = 64;

// Plain decimal numbers only (no hex, inf or nan), read the same whatever
// locale the host process set.
bool ParseNumber(std::string_view text, double& out) {
    text = Trim(text);
    // The length is measured after trimming, so surrounding blanks do not count towards the limit.
    return text.size() <= kMaxNumberText && ParseDecimal(text, out);
}

std::string ItemList(const HxParamDef& def) {
    std::string list;
    for (const std::string& item : PopupItems(def)) {
        // Separators cannot be picked, so messages leave them out. They still take up a number: an
        // item listed second may have the number 3.
        if (IsSeparatorItem(item)) continue;
        if (!list.empty()) list += ", ";
        list += item;
    }
    return list;
}

// Gives the bounds in the units a user types, for use in error messages. Kinds without a single
// numeric range give an empty text.
std::string RangeText(const HxParamDef& def) {
    switch (def.kind) {
        case HxParamFixedSlider:
            return FormatReal(FixedReal(def.u.fixedSlider.validMin)) + " to " +
                   FormatReal(FixedReal(def.u.fixedSlider.validMax));
        case HxParamIntSlider:
            return std::to_string(def.u.intSlider.validMin) + " to " +
                   std::to_string(def.u.intSlider.validMax);
        case HxParamPopup:
            return "1 to " + std::to_string(def.u.popup.itemCount);
        default:
            return {};
    }
}

// #RGB (each digit doubled), #RRGGBB, or #RRGGBBAA; alpha 255 unless given.
bool ParseColor(std::string_view text, HxPixel& color) {
    // For an empty text this subtraction wraps round to a huge number, which does no harm because
    // the next line tests for empty first.
    const size_t digits = text.size() - 1;
    if (text.empty() || text[0] != '#' || (digits != 3 && digits != 6 && digits != 8)) return false;
    // With the length fixed and each character a hex digit, strtoul below cannot stop early or
    // meet a sign.
    if (!std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    std::string hex(text.substr(1));
    // "#3AF" becomes "33AAFF", and the next line makes it "33AAFFFF", so one eight-digit form is
    // left to decode.
    if (digits == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    if (hex.size() == 6) hex += "FF";
    unsigned long rgba = std::strtoul(hex.c_str(), nullptr, 16);
    // Alpha is the lowest byte of the number but the first field of the pixel. 0x33AAFFFF gives
    // alpha FF, red 33, green AA and blue FF; each cast keeps just the low eight bits.
    color = HxPixel{static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 24),
                    static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8)};
    return true;
}

// Callers pass the text as it was typed, before trimming, so the message shows what the user
// wrote. It never returns, so a case in ParseValue may go on as if its parse had succeeded.
[[noreturn]] void Refuse(const HxParamDef& def, std::string_view text, const std::string& fix) {
    throw ValueError("bad value " + Quoted(text) + " for " + Quoted(DisplayName(def)) + ": " + fix);
}

}  // namespace

// Writes the shortest decimal text that reads back as the same double, so 0.1 gives "0.1" and not
// a long tail of digits.
std::string FormatReal(double value) {
    const NumbersInC c;
    // Room enough for both forms: 17 significant digits with sign, point and a three-digit
    // exponent take 24 characters.
    char buffer[40];
    // Whole numbers are printed plainly, because the loop below would stop at one digit for 100
    // and give "1e+02".
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    // 0.125 fails with one and two digits and matches with three. Seventeen digits are enough for
    // any finite double. NaN never equals itself, so it runs to the end and is printed as it
    // stands, which CheckValue needs for its message.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

ParamKind KindOf(int32_t kindCode) {
    static constexpr struct {
        int32_t code;
        ParamKind kind;
    } kKinds[] = {{HxParamPopup, ParamKind::Popup},           {HxParamPoint, ParamKind::Point},
                  {HxParamFixedSlider, ParamKind::Fixed},     {HxParamIntSlider, ParamKind::Integer},
                  {HxParamCheckbox, ParamKind::Checkbox},     {HxParamColor, ParamKind::Color},
                  {HxParamGroupStart, ParamKind::GroupStart}, {HxParamGroupEnd, ParamKind::GroupEnd}};
    for (const auto& k : kKinds)
        if (k.code == kindCode) return k.kind;
    // A code outside the table counts as a layer, the kind that ParamsJson leaves out.
    return ParamKind::Layer;
}

// Rounds to the nearest 1/65536: 1.5 becomes 98304. The whole part has to fit 16 signed bits, so
// values must have been range-checked before they get here.
int32_t FixedWord(double value) {
    return static_cast<int32_t>(std::llround(value * 65536.0));
}

// Scales to the reduced frame before rounding, so the fraction of a pixel is kept: 960 at
// downsample 2 is 480, stored as 31457280. The downsample must not be 0; ToHostValues checks it.
int32_t PointWord(double fullResPixels, int downsample) {
    double ds = 1.0 / static_cast<double>(downsample);
    return static_cast<int32_t>(std::llround(fullResPixels * ds * 65536.0));
}

// Exact in both steps, as a double holds any 32-bit integer and dividing by a power of two loses
// nothing here.
double FixedReal(int32_t word) {
    return static_cast<double>(word) / 65536.0;
}

// 45 percent of a width of 1920 is 864 pixels. The result is not rounded.
double PercentPixels(double percent, int32_t size) {
    return percent * static_cast<double>(size) / 100.0;
}

double PointDefaultPixels(HxFixed percentWord, int32_t size) {
    return PercentPixels(FixedReal(percentWord), size);
}

bool IsSeparatorItem(std::string_view item) {
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    return item.rfind("(-", 0) == 0;
}

// Splits at each bar and keeps empty pieces, so positions agree with the item numbers: "A||B"
// gives three items and B is number 3. Other kinds, and a popup with a null item string, give an
// empty list.
std::vector<std::string> PopupItems(const HxParamDef& def) {
    std::vector<std::string> items;
    if (def.kind != HxParamPopup || def.u.popup.items == nullptr) return items;
    std::string_view all(def.u.popup.items);
    size_t start = 0;
    while (true) {
        size_t bar = all.find('|', start);
        items.emplace_back(
            all.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return items;
}

std::string DisplayName(const HxParamDef& def) {
    // The name may fill its whole array with no terminating zero, so the length is bounded by the
    // array size.
    std::string name(def.name, strnlen(def.name, sizeof def.name));
    // A checkbox may be declared with an empty name; its label then serves as the name shown in
    // messages.
    if (def.kind == HxParamCheckbox && name.empty() && def.u.checkbox.label != nullptr)
        return def.u.checkbox.label;
    return name;
}

bool IsAnimatable(const HxParamDef& def) {
    return def.kind == HxParamFixedSlider || def.kind == HxParamIntSlider || def.kind == HxParamPoint;
}

// These are the kinds CheckValue accepts. A kind added to one has to be added to the other, and to
// ParseValue and ToHostValues.
bool HoldsValue(const HxParamDef& def) {
    switch (def.kind) {
        case HxParamPopup:
        case HxParamPoint:
        case HxParamFixedSlider:
        case HxParamIntSlider:
        case HxParamCheckbox:
        case HxParamColor:
            return true;
        default:
            return false;
    }
}

UserValues DefaultUserValues(const std::vector<HxParamDef>& declarations, int32_t width, int32_t height) {
    UserValues values(declarations.size());
    // Entry 0 keeps an empty Value so that positions still match the declarations.
    for (size_t i = 1; i < declarations.size(); ++i) {
        const HxParamDef& def = declarations[i];
        Value& v = values[i];
        switch (def.kind) {
            case HxParamFixedSlider:
                v.number = FixedReal(def.u.fixedSlider.dflt);
                break;
            case HxParamIntSlider:
                v.number = def.u.intSlider.dflt;
                break;
            case HxParamPopup:
                v.number = def.u.popup.dflt;
                break;
            case HxParamCheckbox:
                // Any nonzero default becomes 1, as CheckValue takes no other number than 0 or 1
                // for a checkbox.
                v.number = def.u.checkbox.dflt != 0 ? 1 : 0;
                break;
            case HxParamColor:
                v.color = def.u.color.dflt;
                break;
            case HxParamPoint:
                // Point defaults are declared in percent of the frame, as fixed-point words, and
                // become pixels of the given size here.
                v.x = PointDefaultPixels(def.u.point.xDefault, width);
                v.y = PointDefaultPixels(def.u.point.yDefault, height);
                break;
            default:
                break;
        }
    }
    return values;
}

// Throws a ValueError naming the parameter and what it accepts, and returns quietly when the value
// is fine. Values that did not come from text can be checked with it too.
void CheckValue(const HxParamDef& def, const Value& value) {
    auto outOfRange = [&](double got, const std::string& range) {
        throw ValueError("value " + FormatReal(got) + " for " + Quoted(DisplayName(def)) +
                         " is out of range: use " + range);
    };
    switch (def.kind) {
        case HxParamFixedSlider: {
            double lo = FixedReal(def.u.fixedSlider.validMin), hi = FixedReal(def.u.fixedSlider.validMax);
            // NaN makes both comparisons false and would slip through as in range, hence the
            // separate test for finite numbers.
            if (!std::isfinite(value.number) || value.number < lo || value.number > hi)
                outOfRange(value.number, RangeText(def));
            break;
        }
        case HxParamIntSlider:
            if (!std::isfinite(value.number) || value.number < def.u.intSlider.validMin ||
                value.number > def.u.intSlider.validMax)
                outOfRange(value.number, RangeText(def));
            // Tested after the range, so 2.5 on a slider from 0 to 10 is told it is not whole,
            // while 12.5 is told it is out of range.
            if (value.number != std::floor(value.number))
                throw ValueError("value " + FormatReal(value.number) + " for " + Quoted(DisplayName(def)) +
                                 " is not a whole number: use a whole number " + RangeText(def));
            break;
        case HxParamPopup:
            if (!std::isfinite(value.number) || value.number != std::floor(value.number) ||
                value.number < 1 || value.number > def.u.popup.itemCount)
                outOfRange(value.number, "an item (" + ItemList(def) + ") or its number " + RangeText(def));
            break;
        case HxParamCheckbox:
            // NaN differs from both numbers and is refused here without a test of its own.
            if (value.number != 0 && value.number != 1) outOfRange(value.number, "on or off");
            break;
        case HxParamPoint: {
            const bool percent = value.unit == PointUnit::Percent;
            // Pixels and percent have separate limits, so the unit must be set before a point is
            // checked. The coordinates are tested one at a time and the message gives the first
            // that fails.
            const double limit = percent ? kPercentLimit : kPointLimit;
            for (double c : {value.x, value.y}) {
                if (!std::isfinite(c) || c < -limit || c > limit)
                    outOfRange(c, FormatReal(-limit) + " to " + FormatReal(limit) +
                                      (percent ? " percent" : " pixels") + " per coordinate");
            }
            break;
        }
        case HxParamColor:
            break;
        default:
            throw ValueError(Quoted(DisplayName(def)) + " is a " + KindName(KindOf(def.kind)) +
                             " and holds no value; set the parameters inside it");
    }
}

Value ParseValue(const HxParamDef& def, std::string_view raw) {
    std::string_view text = Trim(raw);
    Value value;
    switch (def.kind) {
        case HxParamFixedSlider:
        case HxParamIntSlider:
            // A fraction typed for an integer slider parses here; CheckValue at the end refuses it
            // with its own message.
            if (!ParseNumber(text, value.number))
                Refuse(def, raw,
                       std::string("use a ") + (def.kind == HxParamIntSlider ? "whole number " : "number ") +
                           RangeText(def));
            break;
        case HxParamPopup: {
            std::vector<std::string> items = PopupItems(def);
            bool found = false;
            // Names are tried before numbers, so an item whose name is itself a number is found by
            // that name. The first match wins if two items differ only in case.
            for (size_t i = 0; i < items.size() && !found; ++i) {
                if (EqualNoCase(text, items[i])) {
                    value.number = static_cast<double>(i + 1);
                    found = true;
                }
            }
            if (!found && !ParseNumber(text, value.number))
                Refuse(def, raw, "use one of " + ItemList(def) + ", or an item number " + RangeText(def));
            break;
        }
        case HxParamPoint: {
            size_t comma = text.find(',');
            bool ok = comma != std::string_view::npos;
            int percents = 0;
            if (ok) {
                // Only the first comma splits the text, and blanks around either half are dropped.
                std::string_view parts[2] = {Trim(text.substr(0, comma)), Trim(text.substr(comma + 1))};
                double* out[2] = {&value.x, &value.y};
                for (int i = 0; i < 2 && ok; ++i) {
                    // The percent sign is taken off before the number is read. A blank left in
                    // front of it, as in "45 %", is trimmed by ParseNumber.
                    if (!parts[i].empty() && parts[i].back() == '%') {
                        parts[i].remove_suffix(1);
                        ++percents;
                    }
                    ok = ParseNumber(parts[i], *out[i]);
                }
            }
            // The unit belongs to the whole point, so both coordinates need the sign or neither:
            // "45%,5%" counts 2, "960,540" counts 0, and "45%,540" counts 1 and is refused.
            if (!ok || percents == 1)
                Refuse(def, raw,
                       "use x,y in full-resolution pixels, e.g. 960,540, or in percent of the frame, e.g. "
                       "45%,5%");
            value.unit = percents == 2 ? PointUnit::Percent : PointUnit::Pixels;
            break;
        }
        case HxParamCheckbox:
            if (EqualNoCase(text, "on") || EqualNoCase(text, "true") || text == "1")
                value.number = 1;
            else if (EqualNoCase(text, "off") || EqualNoCase(text, "false") || text == "0")
                value.number = 0;
            else
                Refuse(def, raw, "use on, off, true, false, 1 or 0");
            break;
        case HxParamColor: {
            if (!ParseColor(text, value.color))
                Refuse(def, raw, "use #RRGGBB, e.g. #3250FF, #RGB, or #RRGGBBAA with an alpha");
            break;
        }
        default:
            break;  // CheckValue refuses what holds no value
    }
    // Parsing settles only the form. Ranges, whole numbers and kinds without a value are judged
    // here, after the unit of a point is known.
    CheckValue(def, value);
    return value;
}

// Splits at the first equals sign, so the value may contain more of them. The name is trimmed and
// must not be empty; the value is passed on as typed and is not checked against a parameter here.
Assignment ParseAssignment(std::string_view text, const std::string& origin) {
    size_t equals = text.find('=');
    if (equals == std::string_view::npos || Trim(text.substr(0, equals)).empty())
        throw ValueError(origin + ": expected \"Name=value\", e.g. \"Core Opacity=75\", got " + Quoted(text));
    return Assignment{std::string(Trim(text.substr(0, equals))), std::string(text.substr(equals + 1)),
                      origin};
}

ParamValues ToHostValues(const ParamValues& templ, const UserValues& values, int32_t width, int32_t height,
                         int downsample) {
    // The loop below reads both lists by the same index, so a shorter value list would be read
    // past its end.
    if (values.size() != templ.size()) throw ValueError("parameter values do not match the declarations");
    if (downsample < 1 || downsample > kMaxDownsample)
        throw ValueError("downsample " + std::to_string(downsample) + " is out of range: use 1 to 8");
    // Starting from the template keeps names, ranges and defaults as declared; only the value
    // fields are overwritten.
    ParamValues out = templ;
    for (size_t i = 1; i < out.size(); ++i) {
        HxParamDef& def = out[i];
        const Value& v = values[i];
        switch (def.kind) {
            case HxParamFixedSlider:
                def.u.fixedSlider.value = FixedWord(v.number);
                break;
            case HxParamIntSlider:
                // Rounding rather than cutting off keeps a value such as 2.9999999 from becoming
                // 2.
                def.u.intSlider.value = static_cast<int32_t>(std::llround(v.number));
                break;
            case HxParamPopup:
                def.u.popup.value = static_cast<int32_t>(std::llround(v.number));
                break;
            case HxParamCheckbox:
                def.u.checkbox.value = v.number != 0 ? 1 : 0;
                break;
            case HxParamColor:
                def.u.color.value = v.color;
                break;
            case HxParamPoint: {
                double x = v.x, y = v.y;
                // Percent is taken of the full-resolution size first and PointWord then applies
                // the downsample: 50 percent of 1920 is 960, which is 480 at downsample 2. Scaling
                // the size as well would divide twice.
                if (v.unit == PointUnit::Percent) {
                    x = PercentPixels(v.x, width);
                    y = PercentPixels(v.y, height);
                }
                def.u.point.x = PointWord(x, downsample);
                def.u.point.y = PointWord(y, downsample);
                break;
            }
            default:
                break;
        }
    }
    return out;
}

// For callers without a frame size. Values in percent are refused up front, because the zero sizes
// passed on below would otherwise turn each such point into 0,0.
ParamValues ToHostValues(const ParamValues& templ, const UserValues& values, int downsample) {
    for (const Value& v : values) {
        if (v.unit == PointUnit::Percent)
            throw ValueError("a point in percent needs the frame size to become a word");
    }
    return ToHostValues(templ, values, 0, 0, downsample);
}

}  // namespace skyfork::standalone
