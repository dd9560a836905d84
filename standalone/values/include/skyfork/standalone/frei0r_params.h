// The frei0r face of the effect's parameters: which frei0r parameters exist,
// in which order, of which frei0r type, and how their values map onto the
// user units of skyfork::standalone (the same units `skyfork render` takes).
// The frei0r adapter hosts the effect with it, and `skyfork params --frei0r`
// prints ffmpeg's positional list from it. Pure functions; safe on any
// thread. Needs no frei0r header: the types carry frei0r.h's numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skyfork/standalone/values.h"

namespace skyfork::standalone::frei0r {

// frei0r's parameter types, numbered as frei0r.h's F0R_PARAM_* are.
constexpr int kTypeBool = 0;
constexpr int kTypeDouble = 1;
constexpr int kTypeColor = 2;
constexpr int kTypePosition = 3;
constexpr int kTypeString = 4;

// frei0r's colour and position values, laid out as frei0r.h's.
struct Color {
    float r = 0, g = 0, b = 0;
};
struct Position {
    double x = 0, y = 0;
};

// The two parameters of the adapter itself come first, so that ffmpeg, which
// takes parameters by position only, can set them without the other thirty.
constexpr int kPresetParam = 0;
constexpr int kCrawlParam = 1;
constexpr const char* kPresetName = "preset";
constexpr const char* kCrawlName = "crawl";

// Which part of the effect's parameter a frei0r parameter sets, and how:
// Whole as 0 to 1 over the valid range, X and Y as fractions of the frame,
// Scaled as the value divided by the slider's decimal scale, Shown as the
// slider's own number, XPercent and YPercent in percent of the frame.
enum class Part { Whole, X, Y, Scaled, Shown, XPercent, YPercent };

// X for XPercent, Y for YPercent: the axis a point's double sets.
Part AxisOf(Part part);
// 100 for the percent parts, 1 for the fractions.
double AxisScale(Part part);

struct FreiParam {
    std::string name;          // the effect's display name, "<point> X" / "<point> Y", or "preset" / "crawl"
    int type = 0;              // kType*
    std::string explanation;   // what a value means, shown by hosts
    int32_t effectIndex = -1;  // index in the effect's parameter array; -1 for the adapter's own
    Part part = Part::Whole;
};

// A point is also offered as two doubles, its X and Y as fractions of the
// frame width and height, because MLT (and so Kdenlive and Shotcut) never
// passes frei0r positions, over the span of kFrameFractionMin to
// kFrameFractionMax.
constexpr double kAxisMin = kFrameFractionMin;
constexpr double kAxisMax = kFrameFractionMax;

// Kdenlive 22.12 shows a stored double as value x factor and ignores an
// offset, and MLT stores doubles with six significant digits; 0 to 1 over a
// range such as Glow Radius's 1 to 400 can be shown neither right nor
// exactly. So a slider whose valid range is not 0 to a power of ten is also
// offered divided by its decimal scale, the least power of ten that holds its
// range: "Glow Radius /1000" 0.03 is 30 pixels. (Where the range is 0 to a
// power of ten the slider's own double is already that.)
double DecimalScale(const ParamInfo& param);
bool NeedsScaledTwin(const ParamInfo& param);

// Where a host's editors show a stored double as it is (Shotcut's keyframes
// view draws and prints the property's own number), each slider is also
// offered as its shown number ("Glow Radius value" 30 is 30 pixels) and each
// point's X and Y in percent of the frame ("Origin X %" 45).
constexpr const char* kShownSuffix = " value";
constexpr const char* kPercentSuffix = " %";

// preset, crawl, then every effect parameter that holds a value, in
// declaration order, then each point's X and Y doubles, then the scaled
// sliders, then (with shownTwins) the shown sliders and the points' percent
// doubles: each group after the ones before it, so that ffmpeg's positional
// parameters keep their places.
std::vector<FreiParam> BuildParamTable(const std::vector<ParamInfo>& params, bool shownTwins = false);

// The user values that a slider's frei0r 0 and 1 stand for: its valid range.
struct Range {
    double lo = 0;
    double hi = 0;
};
Range FractionRange(const ParamInfo& param);

// The frei0r type that carries a value of this kind; -1 for kinds without one.
int FreiType(ParamKind kind);

// frei0r values to user units, for the parameter at index of values. Each
// throws ValueError with one line naming the parameter and the
// accepted values. width and height are the frame's, positions being
// fractions of them.
Value FromFreiDouble(const ValueSet& values, int32_t index, double value);
Value FromFreiBool(const ValueSet& values, int32_t index, double value);
Value FromFreiColor(const ValueSet& values, int32_t index, const Color& value);
Value FromFreiPosition(const ValueSet& values, int32_t index, const Position& value, int32_t width,
                       int32_t height);
Value FromFreiString(const ValueSet& values, int32_t index, std::string_view value);
// One coordinate of a point from its X or Y double (fractions, or percent for
// XPercent and YPercent), in pixels of a frame `extent` pixels wide (X) or
// high (Y).
double FromFreiAxis(const ValueSet& values, int32_t index, Part part, double value, int32_t extent);
// A slider from its scaled double (see DecimalScale).
Value FromFreiScaled(const ValueSet& values, int32_t index, double value);
// A slider from its shown number.
Value FromFreiShown(const ValueSet& values, int32_t index, double value);

// The values back as frei0r takes them, for f0r_get_param_value; width and
// height are the frame's.
double ToFreiDouble(const ValueSet& values, int32_t index);
double ToFreiBool(const ValueSet& values, int32_t index);
Color ToFreiColor(const ValueSet& values, int32_t index);
Position ToFreiPosition(const ValueSet& values, int32_t index, int32_t width, int32_t height);
std::string ToFreiString(const ValueSet& values, int32_t index);
double ToFreiAxis(const ValueSet& values, int32_t index, Part part, int32_t width, int32_t height);
double ToFreiScaled(const ValueSet& values, int32_t index);
double ToFreiShown(const ValueSet& values, int32_t index);

}  // namespace skyfork::standalone::frei0r
