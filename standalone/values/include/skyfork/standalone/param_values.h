// Parameter values in the units a user types, checked against one
// declaration, and their exact conversion to the words a host hands the
// effect: the one place values become words. Private to the library (and its
// tests); front-ends use values.h. Pure functions, safe on any thread.
//
// Units: fixed and integer sliders are the real numbers of their declared
// range ("Core Opacity" 75 is 75 percent); points are full-resolution layer
// pixels; popups are item numbers counted from 1; checkboxes 0 or 1; colours
// the four bytes alpha, red, green, blue.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "skyfork/host_api.h"
#include "skyfork/standalone/param_words.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// The kind of a declaration's kind code; Layer for the input layer and for
// any code the host does not know.
ParamKind KindOf(int32_t kindCode);

// One entry per parameter index; entry 0 (the input layer) is unused.
using UserValues = std::vector<Value>;

// The exact conversions. FixedWord(v) = llround(v * 65536). PointWord(px, n) =
// llround(px * (1.0 / n) * 65536), px in full-resolution pixels. The caller
// keeps the results within 32 bits (CheckValue does).
int32_t FixedWord(double value);
int32_t PointWord(double fullResPixels, int downsample);
double FixedReal(int32_t word);
// A declared point default (a 16.16 percentage) as full-resolution pixels:
// pct * size / 100.
double PointDefaultPixels(HxFixed percentWord, int32_t size);
// A percentage of a frame side as full-resolution pixels: percent * size / 100.
double PercentPixels(double percent, int32_t size);

// A popup row that separates groups of items and is no choice ("(-").
bool IsSeparatorItem(std::string_view item);
// The items of a popup, split at '|'; empty for other kinds.
std::vector<std::string> PopupItems(const HxParamDef& def);
// What a user calls the parameter: its name, or the label of a checkbox.
std::string DisplayName(const HxParamDef& def);
// Sliders and points interpolate between keyframes; nothing else does.
bool IsAnimatable(const HxParamDef& def);
// Groups and the input layer hold no value.
bool HoldsValue(const HxParamDef& def);

// The declared defaults in user units for a width x height layer (points at
// their declared percentages of it). declarations as Session::declarations().
UserValues DefaultUserValues(const std::vector<HxParamDef>& declarations, int32_t width, int32_t height);

// Parses a value typed for def: popup item text (any case) or number, point
// "x,y", slider number, checkbox on/off/true/false, colour #RRGGBB. Checks the
// range. Throws ValueError that names the parameter and the accepted forms,
// items or range.
Value ParseValue(const HxParamDef& def, std::string_view text);
// Throws ValueError when value lies outside what def accepts.
void CheckValue(const HxParamDef& def, const Value& value);

// The parameter array for one render of a full-resolution width x height
// frame at downsample n: the template (Session::Defaults()) with every value
// replaced by its word from values; percent points become pixels of that
// frame first. Throws ValueError for a point that does not fit the word.
ParamValues ToHostValues(const ParamValues& templ, const UserValues& values, int32_t width, int32_t height,
                         int downsample);
// The same for values whose points are all in pixels (ValueError otherwise).
ParamValues ToHostValues(const ParamValues& templ, const UserValues& values, int downsample);

}  // namespace skyfork::standalone
