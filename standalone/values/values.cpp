/*
 * Holds one value for each parameter of an effect and finds, parses, checks, prints and converts
 * them. Text goes through Find for the index and Parse for the value before it is stored; a ready
 * value goes through Check. The values run parallel to the effect's params and declarations, so
 * one index serves all three, and index 0 is kept as a slot but refused by CheckIndex. Some labels
 * depend on a popup's current value, so the order of assignments matters and Apply takes care of
 * it.
 */
#include "skyfork/standalone/values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

std::string Prefixed(std::string_view origin, const char* message) {
    return origin.empty() ? std::string(message) : std::string(origin) + ": " + message;
}

// The id, declared name or display name, without asking the effect.
int32_t FindDeclared(const EffectModel& effect, std::string_view name) {
    // Ids are compared exactly, and all of them before any name, so an id wins over another
    // parameter's equal name. Names ignore case and the first match wins.
    for (const ParamInfo& p : effect.params()) {
        if (p.index > 0 && name == p.id) return p.index;
    }
    for (const ParamInfo& p : effect.params()) {
        if (p.index == 0) continue;
        if (EqualNoCase(name, p.name) || EqualNoCase(name, p.displayName)) return p.index;
    }
    return -1;
}

// "second" for the second point: how a user tells parameters of a kind apart.
std::string Ordinal(const std::vector<ParamInfo>& params, int32_t index) {
    static const char* const kWords[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    size_t n = 0;
    // Counts the earlier parameters of the same kind. With point, fixed, point at 1 to 3, index 3
    // has one before it and is the "second".
    for (int32_t i = 1; i < index; ++i)
        n += params[static_cast<size_t>(i)].kind == params[static_cast<size_t>(index)].kind ? 1 : 0;
    return n < std::size(kWords) ? kWords[n] : std::to_string(n + 1) + "th";
}

}  // namespace

const char* KindName(ParamKind kind) {
    switch (kind) {
        case ParamKind::Layer:
            return "layer";
        case ParamKind::Popup:
            return "popup";
        case ParamKind::Point:
            return "point";
        case ParamKind::Fixed:
            return "fixed";
        case ParamKind::Integer:
            return "integer";
        case ParamKind::Checkbox:
            return "checkbox";
        case ParamKind::Color:
            return "color";
        case ParamKind::GroupStart:
            return "group-start";
        case ParamKind::GroupEnd:
            return "group-end";
    }
    return "unknown";
}

// Compares these fields whatever the kind of parameter, so 50 percent and 50 pixels differ even in
// a frame where they meet. SameWord compares what the host would be given instead.
bool operator==(const Value& a, const Value& b) {
    return a.number == b.number && a.x == b.x && a.y == b.y && a.unit == b.unit &&
           a.color.alpha == b.color.alpha && a.color.red == b.color.red && a.color.green == b.color.green &&
           a.color.blue == b.color.blue;
}

ValueSet::ValueSet(std::shared_ptr<const EffectModel> effect) : effect_(std::move(effect)) {
    if (effect_ == nullptr) throw ValueError("a value set needs a loaded effect");
    // Slot 0 is filled too, so that a parameter's index is also its place in values_.
    for (const ParamInfo& p : effect_->params())
        values_.push_back(p.defaultValue);
}

// Slot 0 exists but cannot be addressed: with 5 values, 1 to 4 pass and 0 and 5 throw.
void ValueSet::CheckIndex(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) >= values_.size())
        throw ValueError("there is no parameter " + std::to_string(index) + "; the indices run from 1 to " +
                         std::to_string(values_.size() - 1));
}

// Tries the declared names first, then the labels shown under the current values. A label that
// belongs to other popup values is refused with the name to use now, and anything else with the
// nearest name as a suggestion. It returns a valid index or throws; there is no "not found" result
// to test for.
int32_t ValueSet::Find(std::string_view typed) const {
    std::string_view name = Trim(typed);
    if (name.empty()) throw ValueError("a parameter name is empty; \"skyfork params\" lists every name");
    if (int32_t index = FindDeclared(*effect_, name); index > 0) return index;
    // The effect is asked for its labels only when the declared names did not match. The answer
    // depends on the values held now, so the same name may be found before a popup changes and
    // refused after.
    const std::vector<ParamState> states = effect_->States(*this);
    for (size_t i = 1; i < states.size(); ++i) {
        if (!states[i].label.empty() && EqualNoCase(name, states[i].label)) return static_cast<int32_t>(i);
    }
    const std::vector<ParamInfo>& params = effect_->params();
    // A label the parameter wears only under other values of a popup.
    for (const ParamInfo& p : params) {
        if (p.index == 0) continue;
        for (const std::string& label : effect_->LabelsOf(p.index)) {
            if (!EqualNoCase(name, label)) continue;
            const std::string& now = states[static_cast<size_t>(p.index)].label;
            const int32_t popup = effect_->RelabelledBy(p.index);
            const std::string by =
                popup > 0 ? Quoted(params[static_cast<size_t>(popup)].displayName) : std::string("value");
            throw ValueError("unknown parameter " + Quoted(name) + ": with this " + by + " the " +
                             Ordinal(params, p.index) + " " + KindName(p.kind) + " is " + Quoted(now) +
                             "; name it " + Quoted(now) +
                             (now == p.displayName ? "" : " or " + Quoted(p.displayName)));
        }
    }
    std::string wanted = Lower(name);
    std::string best;
    size_t bestDistance = SIZE_MAX;
    // A name the typed text begins is the likeliest meaning; then the fewest edits.
    auto consider = [&](const std::string& candidate) {
        if (candidate.empty()) return;
        std::string lower = Lower(candidate);
        // A prefix scores 0 and everything else at least 1, so "glow" suggests "Glow Radius" over
        // a shorter name few edits away. A tie keeps the earlier candidate, which puts display
        // names before the current labels.
        size_t d = lower.rfind(wanted, 0) == 0 ? 0 : 1 + EditDistance(wanted, lower);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    };
    for (const ParamInfo& p : params) {
        if (p.holdsValue) consider(p.displayName);
    }
    for (size_t i = 1; i < states.size(); ++i) {
        if (params[i].holdsValue && states[i].label != params[i].displayName) consider(states[i].label);
    }
    std::string message = "unknown parameter " + Quoted(name);
    if (!best.empty()) message += ": did you mean " + Quoted(best) + "?";
    message += " (\"skyfork params\" lists every name)";
    throw ValueError(message);
}

// Only reads the text against the parameter's declaration; storing the result is left to the
// caller.
Value ValueSet::Parse(int32_t index, std::string_view text) const {
    CheckIndex(index);
    return ParseValue(effect_->declarations()[static_cast<size_t>(index)], text);
}

void ValueSet::Check(int32_t index, const Value& value) const {
    CheckIndex(index);
    CheckValue(effect_->declarations()[static_cast<size_t>(index)], value);
}

void ValueSet::Set(int32_t index, const Value& value) {
    // Checked before the assignment, so a refused value leaves the old one in place.
    Check(index, value);
    values_[static_cast<size_t>(index)] = value;
}

void ValueSet::Set(std::string_view name, std::string_view text, std::string_view origin) {
    try {
        const int32_t index = Find(name);
        // Find and Parse both finish before anything is stored, so a failure leaves the set as it
        // was. Only a ValueError gains the origin in front; other exceptions pass through
        // unchanged.
        values_[static_cast<size_t>(index)] = Parse(index, text);
    } catch (const ValueError& e) {
        throw ValueError(Prefixed(origin, e.what()));
    }
}

void ValueSet::SetJson(std::string_view name, const nlohmann::json& value, std::string_view origin) {
    // PresetValueText is given the ordered JSON type, so the value is carried over through its
    // text. That call gets the origin itself because it runs before Set can add the prefix.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(value.dump());
    Set(name, PresetValueText(std::string(name), ordered, std::string(origin)), origin);
}

// Sets the popups that relabel other parameters first, then the rest, so a label may be used in
// the list ahead of the popup choice that brings it about. Each pass keeps the list's order, so
// within a pass the last of several values for one parameter wins. A throw stops it there, and the
// values already set stay.
void ValueSet::Apply(const std::vector<Assignment>& list) {
    auto relabels = [&](int32_t index) {
        for (const ParamInfo& p : effect_->params()) {
            if (p.index > 0 && effect_->RelabelledBy(p.index) == index) return true;
        }
        return false;
    };
    std::vector<bool> first(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        // Looks up declared names only, which neither throws nor depends on the current labels.
        // Names it does not know wait for the second pass, where Set finds them by label or
        // reports them with their origin.
        const int32_t index = FindDeclared(*effect_, Trim(list[i].name));
        if (index > 0 && relabels(index)) {
            first[i] = true;
            Set(list[i].name, list[i].value, list[i].origin);
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (!first[i]) Set(list[i].name, list[i].value, list[i].origin);
    }
}

const Value& ValueSet::Get(int32_t index) const {
    CheckIndex(index);
    return values_[static_cast<size_t>(index)];
}

const Value& ValueSet::Get(const ParamId& param) const {
    const int32_t index = effect_->IndexOf(param);
    if (index < 0)
        throw ValueError(std::string("this effect has no parameter \"") + param.id +
                         "\": the plug-in is of another version than the host");
    return Get(index);
}

std::string ValueSet::Text(int32_t index) const {
    const Value& v = Get(index);
    const ParamInfo& p = effect_->params()[static_cast<size_t>(index)];
    switch (p.kind) {
        case ParamKind::Popup: {
            // Popup values count from 1, so 2 names items[1]. A number outside the list is printed
            // as a number, like a separator's.
            const long long n = std::llround(v.number);
            // A separator row's text would name no choice; its number does.
            if (n >= 1 && static_cast<size_t>(n) <= p.items.size() &&
                !p.separator[static_cast<size_t>(n - 1)])
                return p.items[static_cast<size_t>(n - 1)];
            return FormatReal(v.number);
        }
        case ParamKind::Point: {
            const char* unit = v.unit == PointUnit::Percent ? "%" : "";
            return FormatReal(v.x) + unit + "," + FormatReal(v.y) + unit;
        }
        case ParamKind::Checkbox:
            return v.number != 0 ? "on" : "off";
        case ParamKind::Color: {
            // The longest form, "#RRGGBBAA", needs 10 bytes with its terminator. Alpha comes last
            // and is left out when it is 255: opaque red is "#FF0000", red with alpha 128 is
            // "#FF000080".
            char buffer[16];
            if (v.color.alpha == 255)
                std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", v.color.red, v.color.green,
                              v.color.blue);
            else
                std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", v.color.red, v.color.green,
                              v.color.blue, v.color.alpha);
            return buffer;
        }
        default:
            return FormatReal(v.number);
    }
}

// Gives the point in pixels of a frame of this size and leaves the stored value in its own unit;
// ConvertPoints is the one that rewrites it.
void ValueSet::PointPixels(int32_t index, int32_t width, int32_t height, double& x, double& y) const {
    const Value& v = Get(index);
    if (v.unit == PointUnit::Percent) {
        x = PercentPixels(v.x, width);
        y = PercentPixels(v.y, height);
    } else {
        x = v.x;
        y = v.y;
    }
}

// Tells whether two values reach the host as the same bytes in a frame of this size, even if they
// are written differently, as a point in percent and one in pixels may be.
bool ValueSet::SameWord(int32_t index, const Value& a, const Value& b, int32_t width, int32_t height) const {
    CheckIndex(index);
    // The empty first entries stand in for parameter 0, so the one compared sits at index 1, where
    // words[1] and other[1] read it.
    const ParamValues words = ToHostValues(
        {HxParamDef{}, effect_->declarations()[static_cast<size_t>(index)]}, {Value{}, a}, width, height, 1);
    const ParamValues other = ToHostValues(
        {HxParamDef{}, effect_->declarations()[static_cast<size_t>(index)]}, {Value{}, b}, width, height, 1);
    return std::memcmp(&words[1].u, &other[1].u, sizeof(HxParamValue)) == 0;
}

void ValueSet::ConvertPoints(PointUnit unit, int32_t width, int32_t height) {
    // Tested before the loop, so a bad size is refused even when no point needs converting and no
    // point is left half done.
    if (width < 1 || height < 1)
        throw ValueError("points convert for a frame of at least 1x1 pixels, not " + std::to_string(width) +
                         "x" + std::to_string(height));
    for (const ParamInfo& p : effect_->params()) {
        Value& v = values_[static_cast<size_t>(p.index)];
        if (p.kind == ParamKind::Point) v = PointIn(v, unit, width, height);
    }
}

Value PointIn(const Value& point, PointUnit unit, int32_t width, int32_t height) {
    // Comes before the size test on purpose of order: a point already in the wanted unit needs no
    // frame, so any size is accepted for it.
    if (point.unit == unit) return point;
    if (width < 1 || height < 1)
        throw ValueError("points convert for a frame of at least 1x1 pixels, not " + std::to_string(width) +
                         "x" + std::to_string(height));
    Value v = point;
    if (unit == PointUnit::Pixels) {
        v.x = PercentPixels(point.x, width);
        v.y = PercentPixels(point.y, height);
    } else {
        // The size is the divisor here, which is why 0 is refused above. In a frame 1920 wide, x
        // at 480 becomes 25 percent.
        v.x = point.x * 100.0 / static_cast<double>(width);
        v.y = point.y * 100.0 / static_cast<double>(height);
    }
    v.unit = unit;
    return v;
}

}  // namespace skyfork::standalone
