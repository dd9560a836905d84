// Parameter values in the units a user types, for every front-end: one set of
// values for one effect, keyed by parameter, parsed from text or JSON and
// checked against the effect's own declarations. A ValueSet is a plain value:
// copy it freely; one thread at a time may change a given copy.
//
// Units: sliders are the real numbers of their declared range ("Core
// Opacity" 75 is 75 percent); popups are item numbers counted from 1;
// checkboxes 0 or 1; colours the four bytes alpha, red, green, blue; points
// are full-resolution pixels or percentages of the full-resolution frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "skyfork/host_api.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/param_ids.h"

namespace skyfork::standalone {

class EffectModel;

// Renders run at 1/1 to 1/kMaxDownsample of the full resolution.
constexpr int kMaxDownsample = 8;

// "layer", "popup", "point", "fixed", "integer", "checkbox", "color",
// "group-start", "group-end", as "skyfork params" shows them.
const char* KindName(ParamKind kind);

// How a point is given: in full-resolution pixels, or in percent of the
// full-resolution frame's width and height (portable across frame sizes).
enum class PointUnit { Pixels, Percent };

// A point beyond this many full-resolution pixels no longer fits the 16.16
// word at full resolution; percentages beyond this would not stay within it
// on the largest frame the host takes. Points outside are refused.
constexpr double kPointLimitPixels = 32767.0;
constexpr double kPointLimitPercent = 199.0;

// Where a host takes a point as fractions of the frame's width and height
// (frei0r's doubles, the GStreamer element's properties), this span leaves
// a frame's room off the frame on each side, so that a bolt can come from
// beyond an edge as it can in pixels.
constexpr double kFrameFractionMin = -1.0;
constexpr double kFrameFractionMax = 2.0;

// A value in user units; only the members of the parameter's kind are used.
struct Value {
    double number = 0;    // sliders: real value; popup: item number; checkbox: 0 or 1
    double x = 0, y = 0;  // point, in `unit`
    PointUnit unit = PointUnit::Pixels;
    HxPixel color{};  // colour
};
bool operator==(const Value& a, const Value& b);
inline bool operator!=(const Value& a, const Value& b) {
    return !(a == b);
}

// One parameter as the effect declared it. Index 0 is the input layer.
struct ParamInfo {
    int32_t index = 0;
    std::string id;  // stable and untranslated (param_ids.h): "alpha_obstacle"
    ParamKind kind = ParamKind::Layer;
    std::string name;         // as declared (empty for the checkboxes)
    std::string displayName;  // what a user calls it: the name, or a checkbox's label
    std::string label;        // a checkbox's label, the text beside its box
    // Sliders in real units; popups 1 to the item count; 0 for other kinds.
    double validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0;
    int32_t precision = 0;           // fixed sliders: the decimals the effect shows
    bool showsPercent = false;       // fixed sliders: shown as a percentage
    std::vector<std::string> items;  // popup items in order, separator rows included
    std::vector<bool> separator;     // per item: a separator row, not a choice
    Value defaultValue;              // points: in PointUnit::Percent, as declared
    int32_t flags = 0;               // the declaration's flag word
    int32_t group = -1;              // index of the enclosing group start, or -1
    bool animatable = false;         // sliders and points interpolate between keys
    bool holdsValue = false;         // every kind but the layer and the group marks
};

// One parameter as the effect shows it for a given set of values (its UI
// updates relabel and disable parameters as other values change).
struct ParamState {
    std::string label;
    bool enabled = true;
};

// "Name=value" from a preset entry or the command line; origin says where it
// came from, for messages ("--set \"Forking=2\"", "look.json").
struct Assignment {
    std::string name;
    std::string value;
    std::string origin;
};
// Splits "Name=value" at the first '='. Throws ValueError without one or with an empty name.
Assignment ParseAssignment(std::string_view text, const std::string& origin);

// A point in another unit for a width x height frame, as a render converts
// it (ValueError for a frame of no pixels). For hosts that set a point's X
// and Y apart, possibly in different units.
Value PointIn(const Value& point, PointUnit unit, int32_t width, int32_t height);

// The shortest text that reads back as the same double; whole numbers
// without an exponent. Used wherever a value is shown to a user.
std::string FormatReal(double value);

class ValueSet {
public:
    // The declared defaults (points in percent, as declared). effect: an
    // Effect (effect.h), or any other model of its parameters.
    explicit ValueSet(std::shared_ptr<const EffectModel> effect);

    const EffectModel& effect() const { return *effect_; }
    const std::shared_ptr<const EffectModel>& sharedEffect() const { return effect_; }

    // The parameter a user means: its id, its display name or declared name
    // in any case, and the second point also by its current label. Throws
    // ValueError naming the closest known name.
    int32_t Find(std::string_view name) const;
    // Parses text as the parameter at index takes it (see Parse) and sets it.
    // A refusal is a ValueError "origin: what and how to fix it".
    void Set(std::string_view name, std::string_view text, std::string_view origin = "--set");
    // A preset's JSON value: number, true/false, "text" or [x, y].
    void SetJson(std::string_view name, const nlohmann::json& value, std::string_view origin);
    // Range-checked; ValueError quoting the range.
    void Set(int32_t index, const Value& value);
    // Applies assignments in order, except that those naming "Lightning Type"
    // go first, so the second point can be named by the label that type
    // gives it. Apply each source (a preset, then the --set list) on its own:
    // a label stays valid for the type of its own source.
    void Apply(const std::vector<Assignment>& list);

    // The forms: popup item text (any case) or number; point "x,y" in
    // pixels or "x%,y%"; slider number; checkbox on/off/true/false/1/0;
    // colour #RGB, #RRGGBB or #RRGGBBAA. Throws ValueError that names the
    // parameter and the accepted forms, items or range.
    Value Parse(int32_t index, std::string_view text) const;
    // Throws ValueError when value lies outside what the parameter accepts.
    void Check(int32_t index, const Value& value) const;

    const Value& Get(int32_t index) const;
    const Value& Get(std::string_view name) const { return Get(Find(name)); }
    // The parameter an id names; ValueError when the effect has none (IndexOf).
    const Value& Get(const ParamId& param) const;
    // The value as Parse takes it back ("Strike", "864,54", "45%,5%", "on", "#3250FF").
    std::string Text(int32_t index) const;
    // A point in full-resolution pixels of a width x height frame.
    void PointPixels(int32_t index, int32_t width, int32_t height, double& x, double& y) const;
    // Every point given in `unit`, converted for a width x height frame.
    void ConvertPoints(PointUnit unit, int32_t width, int32_t height);

    // Whether a and b give the effect the same word(s) for the parameter at
    // index on a full-resolution width x height frame.
    bool SameWord(int32_t index, const Value& a, const Value& b, int32_t width, int32_t height) const;

    size_t size() const { return values_.size(); }
    const std::vector<Value>& values() const { return values_; }

private:
    void CheckIndex(int32_t index) const;
    std::shared_ptr<const EffectModel> effect_;
    std::vector<Value> values_;
};

}  // namespace skyfork::standalone
