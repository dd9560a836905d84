/*
 * Carries the effect's parameter declarations into OBS settings and back into effect values.
 * SetDefaults and MakeProperties walk the same declarations and name each setting through KeyOf,
 * so the defaults, the dialog and ValuesOf meet on the same keys. ValuesOf lays what the user set
 * over a base, which ReadPresetBase builds from the starting values and a preset. The dialog's
 * callbacks get bare pointers to the effect and its declarations, and keep wide-ranging numbers in
 * step with their span sliders and point labels in step with the popups.
 */
#include "settings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset_file.h"

namespace skyfork::obs {
namespace {

using standalone::ParamInfo;
using standalone::ParamKind;
using standalone::Value;

// A setting's key: the parameter's stable id, which no translation changes
// and scene collections keep; a point's coordinates get _x and _y.
std::string KeyOf(const ParamInfo& p, char axis = 0) {
    // A parameter without an id falls back on its index, such as param_7, so its key moves if the
    // declarations are reordered. An axis of 0 means no suffix.
    const std::string key = p.id.empty() ? "param_" + std::to_string(p.index) : p.id;
    return axis == 0 ? key : key + "_" + axis;
}

// OBS keeps a colour as 0xAABBGGRR.
long long ColorWord(const HxPixel& c) {
    // Each byte is widened before it is shifted, since an alpha of 128 or more shifted by 24 does
    // not fit a 32-bit int. Alpha 255, red 255, green 128 and blue 0 give 0xFF0080FF.
    return (static_cast<long long>(c.alpha) << 24) | (static_cast<long long>(c.blue) << 16) |
           (static_cast<long long>(c.green) << 8) | static_cast<long long>(c.red);
}
// The inverse of ColorWord, filling the pixel in the order alpha, red, green, blue. The casts keep
// only the low byte of each shift, so bits above the 32nd, as in a sign-extended word, change
// nothing. 0xFF0080FF gives alpha 255, red 255, green 128, blue 0.
HxPixel ColorOf(long long word) {
    return HxPixel{static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word),
                   static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16)};
}

// The step of a slider: the decimals the effect shows.
double StepOf(const ParamInfo& p) {
    // A precision of 2 gives steps of 0.01, and a precision of 0 gives whole steps.
    return p.kind == ParamKind::Integer ? 1.0 : std::pow(10.0, -static_cast<double>(p.precision));
}

// Where the range a value may take is this many times the effect's own
// slider range or more (Conductivity State 0 to 32767 against 0 to 50), a
// slider over all of it drags too coarsely to tune by eye: the value gets a
// box that takes any of it, and a slider of its own over the useful span.
constexpr double kCoarseSliderSpans = 4.0;

// With a slider range of 0 to 50 the limit is 4 x 50 = 200: a valid range of 0 to 32767 gets the
// extra slider, one of 0 to 100 does not. The test for sliderMax above sliderMin keeps out an
// empty span, for which the limit would be 0 and any range would pass. AddNumber and SetDefault
// both ask here, so the extra setting has a default exactly when it has a slider.
bool HasSpanSlider(const ParamInfo& p) {
    return (p.kind == ParamKind::Fixed || p.kind == ParamKind::Integer) && p.sliderMax > p.sliderMin &&
           p.validMax - p.validMin >= kCoarseSliderSpans * (p.sliderMax - p.sliderMin);
}

// The setting the span slider moves: the dialog's alone, never the effect's
// value (ValuesOf does not read it).
std::string SpanSliderKey(const ParamInfo& p) {
    return KeyOf(p) + "_slider";
}

// Integer parameters go through OBS's integer calls and the rest through its double calls,
// matching the widgets AddNumber makes; both come back as double so the callbacks need only one
// comparison.
double ReadNumber(obs_data_t* settings, const ParamInfo& p, const std::string& key) {
    return p.kind == ParamKind::Integer ? static_cast<double>(obs_data_get_int(settings, key.c_str()))
                                        : obs_data_get_double(settings, key.c_str());
}

// The counterpart of ReadNumber. For an Integer parameter the cast drops any fraction.
void WriteNumber(obs_data_t* settings, const ParamInfo& p, const std::string& key, double v) {
    if (p.kind == ParamKind::Integer)
        obs_data_set_int(settings, key.c_str(), static_cast<long long>(v));
    else
        obs_data_set_double(settings, key.c_str(), v);
}

// On a span of 0 to 50, 20 stays 20 and 32767 becomes 50. std::clamp needs its ends in order,
// which holds because callers reach this only for parameters that pass HasSpanSlider.
double OnSpan(const ParamInfo& p, double v) {
    return std::clamp(v, p.sliderMin, p.sliderMax);
}

// The value typed: the span slider rests where it lies, or at the nearest
// end. Neither callback writes what already agrees, so that OBS calling
// both as it opens the dialog changes nothing.
bool ValueTyped(void* param, obs_properties_t*, obs_property_t*, obs_data_t* settings) {
    // param is the declaration AddNumber registered with the box. With a span of 0 to 50, typing
    // 400 moves the slider to 50 and leaves the 400 as typed.
    const ParamInfo& p = *static_cast<const ParamInfo*>(param);
    const double at = OnSpan(p, ReadNumber(settings, p, KeyOf(p)));
    // Returning false tells OBS that nothing in the dialog needs a refresh.
    if (ReadNumber(settings, p, SpanSliderKey(p)) == at) return false;
    WriteNumber(settings, p, SpanSliderKey(p), at);
    return true;
}

// The span slider dragged: the value follows it.
bool SpanSliderMoved(void* param, obs_properties_t*, obs_property_t*, obs_data_t* settings) {
    const ParamInfo& p = *static_cast<const ParamInfo*>(param);
    const double at = ReadNumber(settings, p, SpanSliderKey(p));
    // The value is clamped before it is compared. With 400 typed and the slider resting at 50,
    // both sides are 50 and the 400 survives; comparing the raw 400 would cut it to 50 as soon as
    // the dialog opened.
    if (OnSpan(p, ReadNumber(settings, p, KeyOf(p))) == at) return false;
    // Past the check the slider really has moved, so its position replaces even a value outside
    // the span: dragging from 50 to 30 turns 400 into 30.
    WriteNumber(settings, p, KeyOf(p), at);
    return true;
}

// A slider, or where that would drag coarsely a box over the range the
// value may take and a slider over the effect's own span below it.
void AddNumber(obs_properties_t* props, const ParamInfo& p) {
    const std::string key = KeyOf(p);
    const char* name = p.displayName.c_str();
    const bool integer = p.kind == ParamKind::Integer;
    if (!HasSpanSlider(p)) {
        if (integer)
            obs_properties_add_int_slider(props, key.c_str(), name, static_cast<int>(p.validMin),
                                          static_cast<int>(p.validMax), 1);
        else
            obs_properties_add_float_slider(props, key.c_str(), name, p.validMin, p.validMax, StepOf(p));
        return;
    }
    // The box holds the parameter's own key, the one ValuesOf reads; the slider added below it
    // only writes to that key through SpanSliderMoved.
    obs_property_t* box =
        integer ? obs_properties_add_int(props, key.c_str(), name, static_cast<int>(p.validMin),
                                         static_cast<int>(p.validMax), 1)
                : obs_properties_add_float(props, key.c_str(), name, p.validMin, p.validMax, StepOf(p));
    const std::string span =
        standalone::FormatReal(p.sliderMin) + " to " + standalone::FormatReal(p.sliderMax);
    obs_property_set_long_description(
        box, (p.displayName + " takes " + standalone::FormatReal(p.validMin) + " to " +
              standalone::FormatReal(p.validMax) + "; the slider below drags over " + span)
                 .c_str());
    // OBS takes callback data as a plain void pointer, hence the cast; the callbacks read it as
    // const again. It is the address of the effect's declaration, not of a copy, so p must not
    // become a local or a temporary.
    obs_property_set_modified_callback2(box, ValueTyped, const_cast<ParamInfo*>(&p));
    // The span in the label tells the slider apart from the box, which bears the same display
    // name.
    const std::string sliderName = p.displayName + " (" + span + ")";
    obs_property_t* slider =
        integer
            ? obs_properties_add_int_slider(props, SpanSliderKey(p).c_str(), sliderName.c_str(),
                                            static_cast<int>(p.sliderMin), static_cast<int>(p.sliderMax), 1)
            : obs_properties_add_float_slider(props, SpanSliderKey(p).c_str(), sliderName.c_str(),
                                              p.sliderMin, p.sliderMax, StepOf(p));
    obs_property_set_modified_callback2(slider, SpanSliderMoved, const_cast<ParamInfo*>(&p));
}

// OBS keeps defaults apart from what the user sets. ValuesOf relies on that: a default fills the
// dialog but does not count as a choice that would override a preset.
void SetDefault(obs_data_t* settings, const ParamInfo& p, const Value& v) {
    switch (p.kind) {
        case ParamKind::Popup:
        case ParamKind::Integer:
            obs_data_set_default_int(settings, KeyOf(p).c_str(), static_cast<long long>(v.number));
            // The slider's default is the value's default brought onto the span, so on fresh
            // settings the two already agree and neither callback has anything to write.
            if (HasSpanSlider(p))
                obs_data_set_default_int(settings, SpanSliderKey(p).c_str(),
                                         static_cast<long long>(OnSpan(p, v.number)));
            break;
        case ParamKind::Fixed:
            obs_data_set_default_double(settings, KeyOf(p).c_str(), v.number);
            if (HasSpanSlider(p))
                obs_data_set_default_double(settings, SpanSliderKey(p).c_str(), OnSpan(p, v.number));
            break;
        case ParamKind::Checkbox:
            obs_data_set_default_bool(settings, KeyOf(p).c_str(), v.number != 0);
            break;
        case ParamKind::Color:
            obs_data_set_default_int(settings, KeyOf(p).c_str(), ColorWord(v.color));
            break;
        case ParamKind::Point:
            // Declared as percentages of the frame, which is how the dialog shows them.
            obs_data_set_default_double(settings, KeyOf(p, 'x').c_str(), v.x);
            obs_data_set_default_double(settings, KeyOf(p, 'y').c_str(), v.y);
            break;
        default:
            break;
    }
}

// The second point's name and state for the lightning type in settings.
void Relabel(const standalone::Effect& effect, obs_properties_t* props, obs_data_t* settings) {
    std::vector<standalone::ParamState> states;
    try {
        const standalone::ValueSet values =
            ValuesOf(standalone::ValueSet(effect.shared_from_this()), settings);
        states = effect.States(values);
    } catch (const std::exception&) {
        // The labels are only a display matter, so the dialog stays usable while a setting is out
        // of range.
        return;  // values the effect refuses keep the labels they had
    }
    for (const ParamInfo& p : effect.params()) {
        // A negative RelabelledBy marks a point that no other parameter renames; it keeps the
        // label AddParam gave it.
        if (p.kind != ParamKind::Point || effect.RelabelledBy(p.index) < 0) continue;
        const standalone::ParamState& state = states.at(static_cast<size_t>(p.index));
        // A point is two properties in the dialog, so both get the new label, with the same X and
        // Y endings as in AddParam, and both are enabled or disabled together.
        for (char axis : {'x', 'y'}) {
            obs_property_t* property = obs_properties_get(props, KeyOf(p, axis).c_str());
            if (property == nullptr) continue;
            obs_property_set_description(property, (state.label + (axis == 'x' ? " X" : " Y")).c_str());
            obs_property_set_enabled(property, state.enabled);
        }
    }
}

// Called from OBS's C code, which an exception must not cross, so failures end here. effect is the
// bare pointer AddParam registered and is not kept alive by the dialog.
bool TypeChanged(void* effect, obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    try {
        Relabel(*static_cast<const standalone::Effect*>(effect), props, settings);
    } catch (const std::exception&) {}
    return true;  // OBS redraws the dialog
}

void AddParam(const std::shared_ptr<const standalone::Effect>& effect, obs_properties_t* props,
              const ParamInfo& p) {
    const char* name = p.displayName.c_str();
    obs_property_t* property = nullptr;
    switch (p.kind) {
        case ParamKind::Popup:
            property = obs_properties_add_list(props, KeyOf(p).c_str(), name, OBS_COMBO_TYPE_LIST,
                                               OBS_COMBO_FORMAT_INT);
            for (size_t i = 0; i < p.items.size(); ++i) {
                // Separators are left out of the list, but i still counts them: an item, a
                // separator and an item get the values 1 and 3, the positions in the effect's own
                // list. The size test allows for a separator list shorter than the items.
                if (i < p.separator.size() && p.separator[i]) continue;
                obs_property_list_add_int(property, p.items[i].c_str(), static_cast<long long>(i + 1));
            }
            // Every popup may relabel another parameter; the lightning type does.
            obs_property_set_modified_callback2(property, TypeChanged,
                                                const_cast<standalone::Effect*>(effect.get()));
            break;
        case ParamKind::Fixed:
        case ParamKind::Integer:
            AddNumber(props, p);
            break;
        case ParamKind::Checkbox:
            obs_properties_add_bool(props, KeyOf(p).c_str(), name);
            break;
        case ParamKind::Color:
            obs_properties_add_color_alpha(props, KeyOf(p).c_str(), name);
            break;
        case ParamKind::Point:
            for (char axis : {'x', 'y'}) {
                // Negative percentages are allowed, so a point can lie beyond the left or top edge
                // of the frame.
                property = obs_properties_add_float(
                    props, KeyOf(p, axis).c_str(), (p.displayName + (axis == 'x' ? " X" : " Y")).c_str(),
                    -standalone::kPointLimitPercent, standalone::kPointLimitPercent, 0.01);
                obs_property_float_set_suffix(property, "%");
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Starts from the same OverClip values as ReadPresetBase, so what the dialog shows for an
// untouched setting is what the filter uses when no preset is chosen.
void SetDefaults(const standalone::Effect& effect, obs_data_t* settings) {
    const standalone::ValueSet start =
        standalone::StartingValues(effect.shared_from_this(), standalone::Placement::OverClip);
    for (const ParamInfo& p : effect.params()) {
        // Groups are declared among the parameters but hold no value, so they have nothing to
        // default.
        if (p.holdsValue) SetDefault(settings, p, start.Get(p.index));
    }
    obs_data_set_default_double(settings, kCrawlKey, 0);
}

// Walks the declarations in order, with into pointing at the list that takes the next property:
// the open group's, or top outside any group.
obs_properties_t* MakeProperties(const std::shared_ptr<const standalone::Effect>& effect,
                                 obs_data_t* settings) {
    obs_properties_t* top = obs_properties_create();
    obs_properties_t* into = top;
    for (const ParamInfo& p : effect->params()) {
        if (p.kind == ParamKind::GroupStart) {
            // Every group is added to top and GroupEnd goes back to top, so groups lie one level
            // deep. Once added, the group's list belongs to top and is freed with it.
            into = obs_properties_create();
            obs_properties_add_group(top, KeyOf(p).c_str(), p.displayName.c_str(), OBS_GROUP_NORMAL, into);
        } else if (p.kind == ParamKind::GroupEnd) {
            into = top;
        } else if (p.holdsValue) {
            AddParam(effect, into, p);
        }
    }
    obs_properties_add_path(top, kPresetKey, "Preset", OBS_PATH_FILE, "Skyfork presets (*.json)", nullptr);
    obs_property_t* crawl = obs_properties_add_float(top, kCrawlKey, "Crawl", -standalone::kMaxCrawlRate,
                                                     standalone::kMaxCrawlRate, 0.1);
    obs_property_float_set_suffix(crawl, " per second");
    obs_property_set_long_description(crawl,
                                      "Conductivity State grows by this much per second of the source's "
                                      "time, so the bolts crawl: about 1.2 "
                                      "crawls smoothly, 24 or more is a new bolt every frame");
    // This has to follow the loop, because Relabel finds the points by key among the properties
    // already added. With no settings to read, the points keep their declared names.
    if (settings != nullptr) Relabel(*effect, top, settings);
    return top;
}

PresetBase ReadPresetBase(const std::shared_ptr<const standalone::Effect>& effect,
                          const std::string& presetPath) {
    PresetBase base{standalone::StartingValues(effect, standalone::Placement::OverClip), std::nullopt, false};
    // An empty path means no preset, so no file is read and crawl stays unset, which is different
    // from a preset that sets it to 0.
    if (presetPath.empty()) return base;
    const standalone::Preset preset = standalone::ReadPreset(presetPath);
    // Applied over the starting values, so a parameter the preset leaves out keeps its starting
    // value.
    base.values.Apply(preset.values);
    base.crawl = preset.crawl;
    base.keyed = !preset.keys.empty();
    return base;
}

// Works on a copy, so the same base can serve again after each change of settings.
standalone::ValueSet ValuesOf(const standalone::ValueSet& base, obs_data_t* settings, int32_t width,
                              int32_t height) {
    standalone::ValueSet values = base;
    for (const ParamInfo& p : values.effect().params()) {
        if (!p.holdsValue) continue;
        const std::string key = KeyOf(p);
        Value v = values.Get(p.index);
        if (p.kind == ParamKind::Point) {
            const std::string x = KeyOf(p, 'x'), y = KeyOf(p, 'y');
            const bool setX = obs_data_has_user_value(settings, x.c_str());
            const bool setY = obs_data_has_user_value(settings, y.c_str());
            // With neither coordinate set, the base's point stays as it is, in its own unit.
            if (!setX && !setY) continue;
            // A preset's pixels meet the dialog's percentages on the frame;
            // before there is one, the preset's point stands.
            if (v.unit != standalone::PointUnit::Percent && !(setX && setY)) {
                // One coordinate alone cannot be mixed with a pixel point until the frame's size
                // is known, so the user's coordinate waits until then.
                if (width < 1 || height < 1) continue;
                // On a 1920 x 1080 frame a preset point at 960, 270 pixels becomes 50%, 25%; if
                // the user set only X to 10, the result is 10%, 25%.
                v = standalone::PointIn(v, standalone::PointUnit::Percent, width, height);
            }
            // When the user set both coordinates, the conversion was skipped because both numbers
            // are replaced below; only the unit still has to change.
            v.unit = standalone::PointUnit::Percent;
            if (setX) v.x = obs_data_get_double(settings, x.c_str());
            if (setY) v.y = obs_data_get_double(settings, y.c_str());
            values.Set(p.index, v);
            continue;
        }
        // Reading without this test would return OBS's default for an untouched setting, and the
        // starting values would hide those of the preset.
        if (!obs_data_has_user_value(settings, key.c_str())) continue;
        switch (p.kind) {
            case ParamKind::Popup:
            case ParamKind::Integer:
                // For a popup this is the item's position counted from 1, as AddParam stored it.
                v.number = static_cast<double>(obs_data_get_int(settings, key.c_str()));
                break;
            case ParamKind::Fixed:
                v.number = obs_data_get_double(settings, key.c_str());
                break;
            case ParamKind::Checkbox:
                v.number = obs_data_get_bool(settings, key.c_str()) ? 1 : 0;
                break;
            case ParamKind::Color:
                v.color = ColorOf(obs_data_get_int(settings, key.c_str()));
                break;
            default:
                // This continues the loop over the parameters, not the switch, so a kind with no
                // setting of its own never reaches Set.
                continue;
        }
        values.Set(p.index, v);
    }
    return values;
}

}  // namespace skyfork::obs
