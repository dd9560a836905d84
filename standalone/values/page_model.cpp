/*
 * Translates between an effect's typed values and the texts a page shows and sends back. Parse
 * turns a page's texts into a Look, a value set plus keyframe tracks, and Texts and KeysOf turn
 * one back into texts with points in pixels of this model's frame size. Panel describes the
 * controls, and Start combines a preset, assignments, key texts and a crawl into the page's first
 * state. Parse collects bad entries as refusals, while Apply and Start let the error out.
 */
#include "skyfork/standalone/page_model.h"

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/preset.h"

namespace skyfork::standalone {

namespace {

// Checkboxes have no declared name; the renderer knows them by their label.
const std::string& NameOf(const ParamInfo& p) {
    return p.name.empty() ? p.displayName : p.name;
}

}  // namespace

PageModel::PageModel(std::shared_ptr<const EffectModel> effect, int32_t width, int32_t height,
                     Placement placement)
    : effect_(std::move(effect)), width_(width), height_(height), placement_(placement) {}

// Index 0 is refused along with those past the end: it is no parameter a page can set, and Panel
// leaves it out too.
const ParamInfo& PageModel::Param(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) >= effect_->params().size())
        throw ValueError("there is no parameter " + std::to_string(index));
    return effect_->params()[static_cast<size_t>(index)];
}

PageValues PageModel::Texts(const ValueSet& values) const {
    // Points are converted in a copy, so the caller's set keeps its own units while a point in
    // percent and its equal in pixels give the same text.
    ValueSet pixels = values;
    pixels.ConvertPoints(PointUnit::Pixels, width_, height_);
    PageValues texts;
    for (const ParamInfo& p : effect_->params())
        if (p.holdsValue) texts[p.index] = pixels.Text(p.index);
    return texts;
}

// What a page starts from, with the placement taken into account; DeclaredDefaults leaves the
// placement out.
PageValues PageModel::Defaults() const {
    return Texts(StartingValues(effect_, placement_));
}

PageValues PageModel::DeclaredDefaults() const {
    return Texts(ValueSet(effect_));
}

nlohmann::ordered_json PageModel::Panel() const {
    const PageValues defaults = Defaults();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ParamInfo& p : effect_->params()) {
        if (p.index == 0) continue;
        nlohmann::ordered_json o;
        o["index"] = p.index;
        if (!p.id.empty()) o["id"] = p.id;
        o["kind"] = KindName(p.kind);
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
            // Separators stay in the list, flagged, because a popup's value is the one-based
            // position among all its items.
            for (size_t i = 0; i < p.items.size(); ++i)
                items.push_back({{"text", p.items[i]}, {"separator", static_cast<bool>(p.separator[i])}});
            o["items"] = items;
        }
        // Texts fills an entry for each parameter that holds a value, so at() finds it.
        if (p.holdsValue) o["default"] = defaults.at(p.index);
        list.push_back(o);
    }
    return list;
}

// A bad entry is recorded with its index and the rest still go in. A refused value leaves the
// starting value in place, and a refused key is left out, so the Look can be used even when there
// are refusals.
Look PageModel::Parse(const PageValues& values, const std::vector<PageKey>& keys,
                      std::vector<Refusal>& refusals) const {
    Look look{StartingValues(effect_, placement_), {}};
    for (const auto& [index, text] : values) {
        try {
            // Refuses entries such as group markers, which have an index but nothing to set.
            if (!Param(index).holdsValue)
                throw ValueError("\"" + Param(index).displayName + "\" holds no value");
            look.values.Set(index, look.values.Parse(index, text));
        } catch (const ValueError& e) {
            refusals.push_back({index, e.what()});
        }
    }
    for (const PageKey& key : keys) {
        try {
            Param(key.index);
            AddKeyText(look.values, look.tracks, KeyText(key));
        } catch (const ValueError& e) {
            refusals.push_back({key.index, e.what()});
        }
    }
    return look;
}

// Later sources win over earlier ones, because each is applied on top of the last.
PageValues PageModel::Apply(const std::vector<std::vector<Assignment>>& sources) const {
    ValueSet values = StartingValues(effect_, placement_);
    for (const auto& source : sources)
        values.Apply(source);
    return Texts(values);
}

std::vector<PageKey> PageModel::Keys(const std::vector<std::string>& texts, const PageValues& values) const {
    // Refusals among the values are dropped here, since the result is only about keys. A bad key
    // text still throws.
    std::vector<Refusal> refusals;
    Look look = Parse(values, {}, refusals);
    for (const std::string& text : texts)
        AddKeyText(look.values, look.tracks, text);
    return KeysOf(look);
}

std::vector<PageKey> PageModel::KeysOf(const Look& look) const {
    std::vector<PageKey> keys;
    for (const Track& track : look.tracks) {
        for (const Key& key : track.keys) {
            // Texts works on whole sets, so the key's value is put into a copy to be written out.
            // This also brings keyed points to pixels.
            ValueSet one = look.values;
            one.Set(track.index, key.value);
            keys.push_back({track.index, key.frame, Texts(one).at(track.index)});
        }
    }
    return keys;
}

// The order decides who wins: assignments go over the preset's values, and a key text replaces a
// preset key on the same frame. The crawl comes last, when the values and the other keys are in
// place.
PageStart PageModel::Start(const Preset& preset, const std::vector<Assignment>& sets,
                           const std::vector<std::string>& keyTexts, int first, int last, double fps) const {
    Look look{StartingValues(effect_, placement_), {}};
    look.values.Apply(preset.values);
    look.values.Apply(sets);
    AddPresetKeys(look.values, look.tracks, preset);
    for (const std::string& text : keyTexts)
        AddKeyText(look.values, look.tracks, text);
    if (preset.crawl) {
        try {
            AddCrawl(look.values, look.tracks, *preset.crawl, fps, first, last);
        } catch (const ValueError& e) {
            // Names the preset the crawl came from, as the message from AddCrawl is passed on
            // otherwise unchanged.
            throw ValueError(preset.origin + ": " + e.what());
        }
    }
    return PageStart{Texts(look.values), KeysOf(look), preset.crawl};
}

std::vector<ParamState> PageModel::States(const ValueSet& values) const {
    return effect_->States(values);
}

ValueSet PageModel::ValuesAt(const Look& look, int frame) const {
    // The qualifier is needed: inside the class the bare name finds this member and hides the free
    // function.
    return standalone::ValuesAt(look.values, look.tracks, frame);
}

// Writes the "Name@frame=value" form that AddKeyText takes apart, so page keys pass the same
// checks as typed ones. An index outside the parameters throws from Param.
std::string PageModel::KeyText(const PageKey& key) const {
    // Declared names hold whatever the lightning type, the second point's too.
    return NameOf(Param(key.index)) + "@" + std::to_string(key.frame) + "=" + key.text;
}

std::string PageModel::PresetJson(const Look& look, PointUnit units, std::optional<double> crawl) const {
    std::vector<Track> tracks;
    // With a crawl given, the conductivity track is left out, since the crawl itself is handed on
    // to be written. Without one it is kept like the others.
    for (const Track& track : look.tracks)
        if (!crawl || track.index != params::kConductivityState.index) tracks.push_back(track);
    return standalone::PresetJson(look.values, units, width_, height_, tracks, crawl);
}

}  // namespace skyfork::standalone
