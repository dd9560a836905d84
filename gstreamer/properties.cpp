/*
 * Turns the effect's parameter declarations into GObject property specs, and carries values
 * between GValue and the effect's own Value. MakeProperties walks the parameters, EffectSpec
 * chooses a spec by kind, and a property's place in the list gives its id. FromGValue and ToGValue
 * switch on the same kinds, so a kind's GValue type has to agree in all three places. Points stand
 * apart: each becomes two double properties, and the two converters do not handle them.
 */
#include "properties.h"

#include <gst/gst.h>

#include <cctype>
#include <cmath>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/param_ids.h"
#include "skyfork/standalone/values.h"

namespace skyfork::gst {
namespace {

using standalone::FormatReal;
using standalone::ParamInfo;
using standalone::ParamKind;
using standalone::Value;

// Every effect property may change while the pipeline plays and be driven by
// a control source.
constexpr GParamFlags kEffectFlags =
    static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);

// Words in lower case joined by '-': GStreamer's names and enum nicks.
std::string Hyphenated(const std::string& text) {
    std::string out;
    // A gap is only remembered here and written when the next letter or digit comes, so a run of
    // other characters gives one '-' and none stands at either end: " Min. Fork Distance)" becomes
    // "min-fork-distance". Text without letters or digits gives an empty string.
    bool gap = false;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            if (gap && !out.empty()) out += '-';
            out += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// "lightning-type" to "GstSkyforkLightningType".
std::string EnumTypeName(const std::string& propertyName) {
    std::string name = "GstSkyfork";
    bool upper = true;
    for (char c : propertyName) {
        if (c == '-') {
            upper = true;
            continue;
        }
        // The cast to unsigned char matters: toupper is undefined for a negative char.
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

// The popup's items as an enum type: the item numbers as values, the item
// texts as names and their words as nicks; separator rows are no value. A
// type lives as long as the process, and so do its value table and texts.
GType PopupEnum(const ParamInfo& p) {
    const std::string typeName = EnumTypeName(PropertyName(p));
    // GLib refuses to register a type name twice, so a type that is already there is reused.
    if (GType known = g_type_from_name(typeName.c_str())) return known;
    // One entry more than there are items, all zeroed: GLib finds the end of the table by an entry
    // whose name is null. Skipped separators merely leave further zeroed entries behind it.
    auto* values = new GEnumValue[p.items.size() + 1]{};
    size_t n = 0;
    for (size_t i = 0; i < p.items.size(); ++i) {
        // The separator list may be shorter than the items; an item beyond its end counts as an
        // ordinary one.
        if (i < p.separator.size() && p.separator[i]) continue;
        // The value comes from the item's place in the popup, not from n, so separators leave
        // holes: with a separator as the second of three items, the values are 1 and 3. The effect
        // counts its items the same way.
        values[n].value = static_cast<gint>(i + 1);
        values[n].value_name = g_strdup(p.items[i].c_str());
        values[n].value_nick = g_strdup(Hyphenated(p.items[i]).c_str());
        ++n;
    }
    // The type keeps pointing at the table, which is therefore never freed here.
    return g_enum_register_static(g_intern_string(typeName.c_str()), values);
}

// Packs a colour as 0xAARRGGBB: alpha 255, red 255, green 128, blue 0 give 0xFFFF8000. Each byte
// is widened to guint first, since shifting an alpha of 128 or more by 24 would not fit a signed
// int. FromGValue unpacks in the same order.
guint ColorWord(const HxPixel& c) {
    return (static_cast<guint>(c.alpha) << 24) | (static_cast<guint>(c.red) << 16) |
           (static_cast<guint>(c.green) << 8) | static_cast<guint>(c.blue);
}

std::string RangeBlurb(const ParamInfo& p) {
    std::string text = p.displayName + ", " + FormatReal(p.validMin) + " to " + FormatReal(p.validMax);
    // The slider's range is mentioned only where it differs from the range that is accepted.
    if (p.sliderMin != p.validMin || p.sliderMax != p.validMax)
        text += " (its slider shows " + FormatReal(p.sliderMin) + " to " + FormatReal(p.sliderMax) + ")";
    return text;
}

std::string PointBlurb(const standalone::Effect& effect, const ParamInfo& p, Axis axis) {
    const bool x = axis == Axis::X;
    std::string text = std::string(x ? "X" : "Y") + " of " + p.displayName;
    const std::vector<std::string>& labels = effect.LabelsOf(p.index);
    const int32_t by = effect.RelabelledBy(p.index);
    std::vector<std::string> others;
    for (const std::string& label : labels) {
        if (label != p.displayName) others.push_back(label);
    }
    // Other labels are told only when a parameter is known to switch them. Index 0 is the input
    // layer, so a real one is above 0.
    if (!others.empty() && by > 0) {
        std::string list;
        // Joins the labels as a reader would: three give "a, b or c", two give "a or b", one
        // stands alone.
        for (size_t i = 0; i < others.size(); ++i)
            list += (i == 0 ? "" : i + 1 == others.size() ? " or " : ", ") + others[i];
        text += " (shown as " + list + " by " + effect.params()[static_cast<size_t>(by)].displayName + ")";
    }
    text += std::string(": a fraction of the frame's ") +
            (x ? "width from its left" : "height from its top") + ", 0 to 1 on the frame, " +
            FormatReal(kPointMin) + " to " + FormatReal(kPointMax) + " in all (off the frame up to its " +
            (x ? "width" : "height") + " beyond each edge)";
    return text;
}

// Makes the spec for one parameter, or for one axis of a point. The flags name no string as
// static, so GLib copies the nick and blurb and the temporaries here may go. A popup's default has
// to be one of its registered values, not a separator, or GLib makes no spec.
GParamSpec* EffectSpec(const standalone::Effect& effect, const ParamInfo& p, Axis axis) {
    const Value& d = p.defaultValue;
    std::string name = PropertyName(p);
    const char* nick = p.displayName.c_str();
    switch (p.kind) {
        case ParamKind::Popup:
            return g_param_spec_enum(name.c_str(), nick, (p.displayName + ", one of its items").c_str(),
                                     PopupEnum(p), static_cast<gint>(d.number), kEffectFlags);
        case ParamKind::Fixed:
            return g_param_spec_double(name.c_str(), nick, RangeBlurb(p).c_str(), p.validMin, p.validMax,
                                       d.number, kEffectFlags);
        case ParamKind::Integer:
            return g_param_spec_int(name.c_str(), nick, RangeBlurb(p).c_str(), static_cast<gint>(p.validMin),
                                    static_cast<gint>(p.validMax), static_cast<gint>(d.number), kEffectFlags);
        case ParamKind::Checkbox:
            return g_param_spec_boolean(name.c_str(), nick, (p.displayName + ", on or off").c_str(),
                                        d.number != 0, kEffectFlags);
        case ParamKind::Color:
            return g_param_spec_uint(name.c_str(), nick,
                                     (p.displayName + ", as 0xAARRGGBB (alpha, red, green, blue)").c_str(), 0,
                                     G_MAXUINT32, ColorWord(d.color), kEffectFlags);
        case ParamKind::Point: {
            const std::string axisName = name + (axis == Axis::X ? "-x" : "-y");
            const std::string axisNick = p.displayName + (axis == Axis::X ? " X" : " Y");
            // Declared as percentages of the frame. One range fits every frame
            // size and keeps keyframe curves, which span it, meaningful.
            const double fraction = (axis == Axis::X ? d.x : d.y) / 100.0;
            // The default has been divided by 100, so a declared 50 percent becomes 0.5, in the
            // same unit as the range.
            return g_param_spec_double(axisName.c_str(), axisNick.c_str(),
                                       PointBlurb(effect, p, axis).c_str(), kPointMin, kPointMax, fraction,
                                       kEffectFlags);
        }
        // A kind without a property gives null, which MakeProperties skips.
        default:
            return nullptr;
    }
}

}  // namespace

std::string PropertyName(const ParamInfo& p) {
    // The stable id, which no translation or relabelling changes; a
    // parameter of another plug-in version without one goes by its name.
    return Hyphenated(p.id.empty() ? p.displayName : p.id);
}

std::vector<Property> MakeProperties(const standalone::Effect& effect) {
    std::vector<Property> list;
    // Numbers a property by its place, from 1 because GObject reserves 0; the 0 in the
    // initialisers below is overwritten. The property with id n is thus at list[n - 1].
    const auto add = [&list](Property p) {
        p.id = static_cast<guint>(list.size() + 1);
        list.push_back(p);
    };
    for (const ParamInfo& p : effect.params()) {
        if (!p.holdsValue) continue;
        // A point is listed twice, X before Y, with the same effect index.
        for (Axis axis : p.kind == ParamKind::Point ? std::vector<Axis>{Axis::X, Axis::Y}
                                                    : std::vector<Axis>{Axis::Whole}) {
            // A skipped parameter uses up no id, so the ids have no holes.
            if (GParamSpec* spec = EffectSpec(effect, p, axis))
                add(Property{0, Own::None, p.index, axis, spec});
        }
    }
    // Unlike the others, the preset is not marked controllable: a file name is no value for a
    // keyframe curve.
    add(Property{
        0, Own::Preset, -1, Axis::Whole,
        g_param_spec_string(
            "preset", "Preset",
            "A JSON preset file of parameter names and values, as skyfork render --preset takes; its "
            "values replace those of the properties not set explicitly",
            "", static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_MUTABLE_PLAYING))});
    const int32_t stateIndex = effect.IndexOf(standalone::params::kConductivityState);
    const std::string state =
        stateIndex > 0 ? effect.params()[static_cast<size_t>(stateIndex)].displayName : "Conductivity State";
    // The range runs equally far either side of 0, so negative rates are taken too. At 24 frames
    // per second, 1.2 moves the state by 0.05 a frame and 24 by a whole state.
    add(Property{
        0, Own::Crawl, -1, Axis::Whole,
        g_param_spec_double(
            "crawl", "Crawl",
            (state + " grows by this many states per second of the buffers' running time, so the "
                     "bolts crawl without keyframes: about 1.2 at 24 frames per second crawls smoothly, "
                     "24 is a new bolt every frame; 0 for none")
                .c_str(),
            -standalone::kMaxCrawlRate, standalone::kMaxCrawlRate, 0, kEffectFlags)});
    return list;
}

Value FromGValue(const ParamInfo& p, const GValue* value) {
    // Starting from the default fills the members that this kind does not use.
    Value v = p.defaultValue;
    switch (p.kind) {
        case ParamKind::Popup:
            v.number = g_value_get_enum(value);
            break;
        case ParamKind::Fixed:
            v.number = g_value_get_double(value);
            break;
        case ParamKind::Integer:
            v.number = g_value_get_int(value);
            break;
        case ParamKind::Checkbox:
            v.number = g_value_get_boolean(value) ? 1 : 0;
            break;
        case ParamKind::Color: {
            const guint word = g_value_get_uint(value);
            // The narrowing casts keep the lowest byte of each shifted word: for 0x80FF4000, the
            // shift by 16 leaves 0x80FF, and red is 0xFF.
            v.color = HxPixel{static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                              static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
            break;
        }
        default:
            // A point arrives as two separate doubles, so its properties must be handled before
            // this function is called.
            throw standalone::ValueError("\"" + p.displayName + "\" is not set as one value");
    }
    return v;
}

// The GValue must already be initialised to the type EffectSpec gave the property. Enum and
// integer numbers lose any fraction in the cast.
void ToGValue(const ParamInfo& p, const Value& v, GValue* value) {
    switch (p.kind) {
        case ParamKind::Popup:
            g_value_set_enum(value, static_cast<gint>(v.number));
            break;
        case ParamKind::Fixed:
            g_value_set_double(value, v.number);
            break;
        case ParamKind::Integer:
            g_value_set_int(value, static_cast<gint>(v.number));
            break;
        case ParamKind::Checkbox:
            g_value_set_boolean(value, v.number != 0);
            break;
        case ParamKind::Color:
            g_value_set_uint(value, ColorWord(v.color));
            break;
        default:
            // Points and kinds without a value leave the GValue as it was.
            break;
    }
}

}  // namespace skyfork::gst
