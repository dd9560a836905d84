/*
 * Converts between the effect's values and the text that ffmpeg's frei0r filter takes.
 * ParseFfmpegText reads one position into a FreiValue, and FfmpegText writes one table row as
 * text. FfmpegFilterArgument runs the whole table through FfmpegText, leaves out what the preset
 * already sets, joins the positions with "|" and escapes the result once per level of ffmpeg's
 * reading. In both directions an empty position means that the parameter is not given.
 */
#include "skyfork/standalone/ffmpeg_params.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone::frei0r {
namespace {

// The forms each type takes, for refusals.
const char* Forms(int type) {
    switch (type) {
        case kTypeBool:
            return "y (on) or n (off)";
        case kTypeDouble:
            return "a number";
        case kTypeColor:
            return "#RRGGBB, 0xRRGGBB, r/g/b with each 0 to 1, or a colour name";
        case kTypePosition:
            return "x/y, fractions of the frame width and height";
        default:
            return "text";
    }
}

// Being noreturn, it lets ParseFfmpegText use an optional right after its check and end the switch
// without a return.
[[noreturn]] void Refuse(const FreiParam& p, std::string_view text) {
    throw ValueError("bad value " + Quoted(text) + " for " + Quoted(p.name) + ": use " + Forms(p.type) +
                     ", or leave the position empty for the default");
}

// A whole decimal number, as strtod reads it in the C locale; nothing after it.
std::optional<double> Number(std::string_view text) {
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    // strtod skips leading white space by itself, so " 1" is refused here; "1 " fails below, where
    // the end of the text has to be reached.
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would refuse a good number.
    errno = 0;
    const NumbersInC c;
    const double value = std::strtod(copy.c_str(), &end);
    // The isfinite test is for "inf" and "nan", which strtod reads without an error.
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "a/b" as two numbers.
bool Pair(std::string_view text, double& a, double& b) {
    // Splits at the first slash. In "1/2/3" the second part is "2/3", which Number refuses, so
    // exactly two numbers pass. a and b are written only on success.
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    const std::optional<double> first = Number(text.substr(0, slash));
    const std::optional<double> second = Number(text.substr(slash + 1));
    if (!first || !second) return false;
    a = *first;
    b = *second;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// #RRGGBB or 0xRRGGBB, with an alpha byte or "@alpha" after it, as ffmpeg
// writes colours; the alpha is dropped.
std::optional<Color> HexColour(std::string_view text) {
    const size_t at = text.find('@');
    if (at != std::string_view::npos) text = text.substr(0, at);
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    float parts[3] = {};
    // Two digits make one channel: "80" is 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
    // FromFreiColor multiplies by 255 and rounds, which gives 128 again.
    for (int i = 0; i < 3; ++i) {
        const int hi = HexDigit(text[static_cast<size_t>(2 * i)]);
        const int lo = HexDigit(text[static_cast<size_t>(2 * i + 1)]);
        if (hi < 0 || lo < 0) return std::nullopt;
        parts[i] = static_cast<float>((hi * 16 + lo) / 255.0);
    }
    // The alpha digits go unused but still have to be hex digits; otherwise "#FF8000zz" would pass
    // as a colour.
    for (size_t i = 6; i < text.size(); ++i)
        if (HexDigit(text[i]) < 0) return std::nullopt;
    return Color{parts[0], parts[1], parts[2]};
}

std::string HexText(const HxPixel& c) {
    // Room for "#", six digits and the terminating zero, which is exact as long as a channel
    // prints as two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// A point's fraction of the frame along one axis.
double Fraction(const ValueSet& values, const FreiParam& p, bool x, int32_t width, int32_t height) {
    const Value& v = values.Get(p.effectIndex);
    // Percent needs no frame: 25 gives 0.25 whatever the size. Pixels have to be divided by the
    // extent, so 480 of 1920 gives 0.25 too, and an extent of 0 or less counts as unknown.
    if (v.unit == PointUnit::Percent) return (x ? v.x : v.y) / 100.0;
    const int32_t extent = x ? width : height;
    if (extent <= 0)
        throw ValueError(Quoted(p.name) +
                         " is given in pixels, and ffmpeg takes fractions of the frame: give the size of the "
                         "video ffmpeg filters (--size WxH), or the point in percent");
    return (x ? v.x : v.y) / static_cast<double>(extent);
}

}  // namespace

std::string FfmpegEscape(std::string_view text, std::string_view stops) {
    std::string out;
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    // Stopping at first matters for text that is all white space: first has then reached the end,
    // and the loop below escapes each character as leading space.
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool edgeSpace = (i < first || i >= last);
        if (edgeSpace || c == '\\' || c == '\'' || stops.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Returns nullopt for a blank position, which leaves the parameter at its default, and throws
// through Refuse for text the type cannot take.
std::optional<FreiValue> ParseFfmpegText(const FreiParam& p, std::string_view text,
                                         const ColourByName& byName) {
    FreiValue out;
    if (p.type == kTypeString) {
        // Text is kept with its outer spaces, unlike the other types; trimming only decides
        // whether it counts as empty.
        out.text = std::string(text);
        if (Trim(text).empty()) return std::nullopt;
        return out;
    }
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    switch (p.type) {
        case kTypeBool:
            if (text == "y") {
                out.number = 1;
            } else if (text == "n") {
                out.number = 0;
            } else {
                Refuse(p, text);
            }
            return out;
        case kTypeDouble: {
            const std::optional<double> number = Number(text);
            if (!number) Refuse(p, text);
            out.number = *number;
            return out;
        }
        case kTypeColor: {
            // ffmpeg reads r/g/b first, then its colour syntax.
            const size_t slash = text.find('/');
            // A slash settles the form: such text is read as r/g/b or refused, and is not tried as
            // a hex colour or a name.
            if (slash != std::string_view::npos) {
                double r = 0, g = 0, b = 0;
                const std::optional<double> red = Number(text.substr(0, slash));
                // For "1/0.5/0" red is 1 and Pair reads "0.5/0" into g and b. The range is not
                // looked at here; FromFreiColor refuses parts outside 0 to 1.
                if (!red || !Pair(text.substr(slash + 1), g, b)) Refuse(p, text);
                r = *red;
                out.color = Color{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
                return out;
            }
            std::optional<Color> colour = HexColour(text);
            // Names come after the hex forms, and only if the caller supplied a lookup; an empty
            // function would throw when called.
            if (!colour && byName) colour = byName(text);
            if (!colour) Refuse(p, text);
            out.color = *colour;
            return out;
        }
        case kTypePosition:
            if (!Pair(text, out.position.x, out.position.y)) Refuse(p, text);
            return out;
        default:
            Refuse(p, text);
    }
}

std::string FfmpegText(const ValueSet& values, const FreiParam& p, int32_t width, int32_t height) {
    // The preset and crawl rows have effectIndex -1 and no value in the set to write.
    if (p.effectIndex < 0) throw ValueError(Quoted(p.name) + " holds no value of the effect");
    switch (p.type) {
        case kTypeBool:
            return ToFreiBool(values, p.effectIndex) >= 0.5 ? "y" : "n";
        case kTypeDouble:
            switch (p.part) {
                case Part::Scaled:
                    return FormatReal(ToFreiScaled(values, p.effectIndex));
                case Part::Shown:
                    return FormatReal(ToFreiShown(values, p.effectIndex));
                case Part::X:
                case Part::Y:
                case Part::XPercent:
                case Part::YPercent:
                    // Fraction gives 0 to 1 across the frame, and AxisScale turns that into
                    // percent where the row asks for it: 0.25 is written as 25 for XPercent.
                    return FormatReal(Fraction(values, p, AxisOf(p.part) == Part::X, width, height) *
                                      AxisScale(p.part));
                case Part::Whole:
                    // Leaves the inner switch for the plain 0 to 1 fraction below.
                    break;
            }
            return FormatReal(ToFreiDouble(values, p.effectIndex));
        case kTypeColor:
            return HexText(values.Get(p.effectIndex).color);
        case kTypePosition:
            return FormatReal(Fraction(values, p, true, width, height)) + "/" +
                   FormatReal(Fraction(values, p, false, width, height));
        case kTypeString:
            return ToFreiString(values, p.effectIndex);
        default:
            return {};
    }
}

// base holds what the preset gives, defaults what the filter starts from. With a default of 10 and
// a preset value of 40, a value of 40 leaves the position empty, 25 is written, and 10 is refused,
// because a position at its default does not override the preset.
std::string FfmpegFilterArgument(const std::vector<FreiParam>& table, const ValueSet& values,
                                 const ValueSet& defaults, const ValueSet& base,
                                 const std::string& presetPath, int32_t width, int32_t height) {
    // One slot per table row, in table order. Skipped rows stay as empty strings, since ffmpeg
    // tells parameters apart by place alone.
    std::vector<std::string> positions(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const FreiParam& p = table[i];
        if (p.effectIndex < 0) {
            if (p.name == kPresetName) positions[i] = presetPath;
            continue;
        }
        // A point's X and Y doubles and a slider's scaled double say what the
        // whole parameter's position says already.
        if (p.part != Part::Whole) continue;
        const int32_t index = p.effectIndex;
        const Value& v = values.Get(index);
        if (p.type == kTypePosition && v.unit == PointUnit::Pixels && (width <= 0 || height <= 0)) {
            // Without a size only the preset's own point can be left as it is.
            const Value& b = base.Get(index);
            if (b.unit == PointUnit::Pixels && b.x == v.x && b.y == v.y) continue;
            Fraction(values, p, true, width, height);  // refuses it
        }
        // Words are compared on a frame of the given size; points in percent
        // need none, so any size serves them.
        const int32_t w = width > 0 ? width : 1000, h = height > 0 ? height : 1000;
        // Has to come before the test against the defaults: a value equal to both base and default
        // needs no position and must not be refused.
        if (values.SameWord(index, values.Get(index), base.Get(index), w, h)) continue;
        if (values.SameWord(index, values.Get(index), defaults.Get(index), w, h))
            throw ValueError(Quoted(p.name) + " " + values.Text(index) +
                             " is the filter's default, which by position leaves the preset's " +
                             base.Text(index) + " in force: change the preset instead");
        positions[i] = FfmpegText(values, p, width, height);
    }
    // Trailing empty positions are dropped, while those before a given one stay to hold its place:
    // "", "0.5", "", "" becomes "|0.5".
    size_t used = positions.size();
    while (used > 0 && positions[used - 1].empty())
        --used;
    std::string list;
    for (size_t i = 0; i < used; ++i)
        list += (i == 0 ? "" : "|") + FfmpegEscape(positions[i], "|");
    // The graph's reading first undoes the last escape: the list's own is innermost.
    std::string argument = "skyfork";
    // Second of three escapes, for the filter's own options. A "|" inside a preset path is "\|" in
    // the list, "\\|" after this step and "\\\\|" after the graph's escape below, so each reading
    // removes one layer.
    if (!list.empty()) argument += ":" + FfmpegEscape(list, ":=");
    return "frei0r=" + FfmpegEscape(argument, "[],;");
}

}  // namespace skyfork::standalone::frei0r
