/*
 * Translates between the page's texts and keys, held by parameter index, and the effect's typed
 * values and tracks. Parse builds a Look from what the page sends, ValuesAt gives its values at
 * one frame, and a FrameSession from OpenSession renders them to RGBA bytes. In the other
 * direction, Apply and Keys turn assignments and key texts into what the page shows. The width and
 * height given at construction serve to convert points to pixels.
 */
#include "effect_bridge.h"

namespace skyfork::preview {
namespace {

using standalone::ParamKind;

// Checkboxes have no declared name; the renderer knows them by their label.
const std::string& NameOf(const standalone::ParamInfo& p) {
    return p.name.empty() ? p.displayName : p.name;
}

}  // namespace

EffectBridge::EffectBridge(std::shared_ptr<const standalone::Effect> effect, int32_t width, int32_t height)
    : effect_(std::move(effect)), width_(width), height_(height) {}

const standalone::ParamInfo& EffectBridge::Param(int32_t index) const {
    // Index 0 is refused too, just as Panel leaves it out.
    if (index < 1 || static_cast<size_t>(index) >= effect_->params().size())
        throw standalone::ValueError("there is no parameter " + std::to_string(index));
    return effect_->params()[static_cast<size_t>(index)];
}

PageValues EffectBridge::Texts(const standalone::ValueSet& values) const {
    // Converted on a copy, so the caller's set keeps its own point units while the page gets
    // pixels.
    standalone::ValueSet pixels = values;
    pixels.ConvertPoints(standalone::PointUnit::Pixels, width_, height_);
    PageValues texts;
    for (const standalone::ParamInfo& p : effect_->params())
        if (p.holdsValue) texts[p.index] = pixels.Text(p.index);
    return texts;
}

PageValues EffectBridge::Defaults() const {
    return Texts(standalone::ValueSet(effect_));
}

nlohmann::ordered_json EffectBridge::Panel() const {
    const PageValues defaults = Defaults();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const standalone::ParamInfo& p : effect_->params()) {
        if (p.index == 0) continue;
        nlohmann::ordered_json o;
        o["index"] = p.index;
        o["kind"] = standalone::KindName(p.kind);
        o["name"] = NameOf(p);
        o["label"] = p.displayName;
        o["group"] = p.group;
        o["animatable"] = p.animatable;
        if (p.kind == ParamKind::Fixed || p.kind == ParamKind::Integer) {
            o["validMin"] = p.validMin;
            o["validMax"] = p.validMax;
            o["sliderMin"] = p.sliderMin;
            o["sliderMax"] = p.sliderMax;
        }
        if (p.kind == ParamKind::Popup) {
            nlohmann::ordered_json items = nlohmann::ordered_json::array();
            for (size_t i = 0; i < p.items.size(); ++i)
                items.push_back({{"text", p.items[i]}, {"separator", static_cast<bool>(p.separator[i])}});
            o["items"] = items;
        }
        // The lookup cannot miss: Texts makes an entry for each parameter that holds a value.
        if (p.holdsValue) o["default"] = defaults.at(p.index);
        list.push_back(o);
    }
    return list;
}

Look EffectBridge::Parse(const PageValues& values, const std::vector<PageKey>& keys,
                         std::vector<Refusal>& refusals) const {
    // Starts from the defaults, so a refused value leaves its parameter at the default and the
    // rest of the look can still be used.
    Look look{standalone::ValueSet(effect_), {}};
    for (const auto& [index, text] : values) {
        try {
            // Param throws the same ValueError for an unknown index, so that too ends as a refusal
            // and the loop goes on.
            if (!Param(index).holdsValue)
                throw standalone::ValueError("\"" + Param(index).displayName + "\" holds no value");
            look.values.Set(index, look.values.Parse(index, text));
        } catch (const standalone::ValueError& e) {
            refusals.push_back({index, e.what()});
        }
    }
    for (const PageKey& key : keys) {
        try {
            Param(key.index);
            standalone::AddKeyText(look.values, look.tracks, KeyText(key));
        } catch (const standalone::ValueError& e) {
            refusals.push_back({key.index, e.what()});
        }
    }
    return look;
}

PageValues EffectBridge::Apply(const std::vector<std::vector<standalone::Assignment>>& sources) const {
    // The sources go onto one set in the order given, over the defaults. Unlike in Parse, an error
    // here goes to the caller.
    standalone::ValueSet values(effect_);
    for (const auto& source : sources)
        values.Apply(source);
    return Texts(values);
}

std::vector<PageKey> EffectBridge::Keys(const std::vector<std::string>& texts,
                                        const PageValues& values) const {
    std::vector<Refusal> refusals;
    // Refusals of values are not passed on, each such parameter staying at its default; a bad key
    // text throws to the caller instead.
    Look look = Parse(values, {}, refusals);
    for (const std::string& text : texts)
        standalone::AddKeyText(look.values, look.tracks, text);
    std::vector<PageKey> keys;
    for (const standalone::Track& track : look.tracks) {
        for (const standalone::Key& key : track.keys) {
            // A fresh copy for each key: its value replaces the parameter's own so that Texts can
            // format it, point conversion included.
            standalone::ValueSet one = look.values;
            one.Set(track.index, key.value);
            keys.push_back({track.index, key.frame, Texts(one).at(track.index)});
        }
    }
    return keys;
}

std::vector<standalone::ParamState> EffectBridge::States(const standalone::ValueSet& values) const {
    return effect_->States(values);
}

standalone::ValueSet EffectBridge::ValuesAt(const Look& look, int frame) const {
    return standalone::ValuesAt(look.values, look.tracks, frame);
}

// A key of 40 at frame 12 on a parameter named Seed reads "Seed@12=40".
std::string EffectBridge::KeyText(const PageKey& key) const {
    // Declared names hold whatever the lightning type, the second point's too.
    return NameOf(Param(key.index)) + "@" + std::to_string(key.frame) + "=" + key.text;
}

std::string EffectBridge::PresetJson(const standalone::ValueSet& values, standalone::PointUnit units) const {
    return standalone::PresetJson(values, units, width_, height_);
}

std::unique_ptr<FrameSession> EffectBridge::OpenSession() const {
    return std::make_unique<FrameSession>(*effect_);
}

RenderOutcome FrameSession::Render(const standalone::ValueSet& values, const standalone::Image& layer,
                                   int downsample, RgbaFrame& out) {
    // output_ is kept between calls, so one session must not render two frames at once.
    standalone::RenderResult result = instance_->Render(values, layer, downsample, output_);
    // Tested before ok so that a cancelled render returns as an outcome and not as a HostError; in
    // both cases out keeps what it held.
    if (result.cancelled) return RenderOutcome::Cancelled;
    if (!result.ok()) throw standalone::HostError(result.Describe());
    out.width = output_.width;
    out.height = output_.height;
    out.rgba = standalone::ArgbToRgbaBytes(output_);
    return RenderOutcome::Done;
}

}  // namespace skyfork::preview
