#include "effect_bridge.h"

#include <cstdio>
#include <cstring>

#include "errors.h"
#include "render_job.h"

namespace skyfork::preview {
namespace {

using standalone::FixedReal;
using standalone::FormatReal;

std::string DeclaredName(const HxParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

std::string ColorText(const HxPixel& c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.red, c.green, c.blue);
    return buffer;
}

// The enclosing group of every declaration, -1 outside any.
std::vector<int32_t> Groups(const std::vector<HxParamDef>& declarations) {
    std::vector<int32_t> groups(declarations.size(), -1);
    std::vector<int32_t> open;
    for (size_t i = 1; i < declarations.size(); ++i) {
        if (declarations[i].kind == HxParamGroupEnd && !open.empty()) open.pop_back();
        groups[i] = open.empty() ? -1 : open.back();
        if (declarations[i].kind == HxParamGroupStart) open.push_back(int32_t(i));
    }
    return groups;
}

}  // namespace

EffectBridge::EffectBridge(std::shared_ptr<const standalone::Plugin> plugin, std::string catalogue,
                           int32_t width, int32_t height)
    : plugin_(std::move(plugin)), catalogue_(std::move(catalogue)), width_(width), height_(height) {
    labels_ = cli::OpenSession(*plugin_, catalogue_);
    declarations_ = labels_->declarations();
    template_ = labels_->Defaults();
}

EffectBridge::~EffectBridge() = default;

bool EffectBridge::IsAnimatable(int32_t index) const {
    return index > 0 && index < ParamCount() && standalone::IsAnimatable(declarations_[size_t(index)]);
}

std::string EffectBridge::DisplayName(int32_t index) const {
    return standalone::DisplayName(declarations_.at(size_t(index)));
}

std::string EffectBridge::Text(int32_t index, const standalone::UserValue& v) const {
    const HxParamDef& def = declarations_.at(size_t(index));
    switch (def.kind) {
        case HxParamFixedSlider:
        case HxParamIntSlider:
            return FormatReal(v.number);
        case HxParamPopup: {
            std::vector<std::string> items = standalone::PopupItems(def);
            size_t n = size_t(v.number);
            return n >= 1 && n <= items.size() ? items[n - 1] : FormatReal(v.number);
        }
        case HxParamCheckbox:
            return v.number != 0 ? "on" : "off";
        case HxParamColor:
            return ColorText(v.color);
        case HxParamPoint:
            return FormatReal(v.x) + "," + FormatReal(v.y);
        default:
            return {};
    }
}

PageValues EffectBridge::Texts(const standalone::UserValues& values) const {
    PageValues texts;
    for (size_t i = 1; i < declarations_.size(); ++i)
        if (standalone::HoldsValue(declarations_[i])) texts[int32_t(i)] = Text(int32_t(i), values[i]);
    return texts;
}

nlohmann::ordered_json EffectBridge::Panel() const {
    const standalone::UserValues defaults = standalone::DefaultUserValues(declarations_, width_, height_);
    const std::vector<int32_t> groups = Groups(declarations_);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (size_t i = 1; i < declarations_.size(); ++i) {
        const HxParamDef& def = declarations_[i];
        nlohmann::ordered_json o;
        o["index"] = int32_t(i);
        o["kind"] = standalone::KindName(def.kind);
        o["name"] = DeclaredName(def);
        o["label"] = standalone::DisplayName(def);
        o["group"] = groups[i];
        o["animatable"] = standalone::IsAnimatable(def);
        switch (def.kind) {
            case HxParamFixedSlider: {
                const HxFixedSliderValue& s = def.u.fixedSlider;
                o["validMin"] = FixedReal(s.validMin);
                o["validMax"] = FixedReal(s.validMax);
                o["sliderMin"] = FixedReal(s.sliderMin);
                o["sliderMax"] = FixedReal(s.sliderMax);
                o["precision"] = s.precision;
                o["percent"] = (s.displayFlags & HxFixedDisplayPercent) != 0;
                break;
            }
            case HxParamIntSlider: {
                const HxIntSliderValue& s = def.u.intSlider;
                o["validMin"] = s.validMin;
                o["validMax"] = s.validMax;
                o["sliderMin"] = s.sliderMin;
                o["sliderMax"] = s.sliderMax;
                o["precision"] = 0;
                break;
            }
            case HxParamPopup: {
                nlohmann::ordered_json items = nlohmann::ordered_json::array();
                for (const std::string& item : standalone::PopupItems(def)) {
                    // "(-" declares a separator line, not a choice.
                    items.push_back({{"text", item}, {"separator", item.rfind("(-", 0) == 0}});
                }
                o["items"] = items;
                break;
            }
            default:
                break;
        }
        if (standalone::HoldsValue(def)) o["default"] = Text(int32_t(i), defaults[i]);
        list.push_back(o);
    }
    return list;
}

Look EffectBridge::Parse(const PageValues& values, const std::vector<PageKey>& keys,
                         std::vector<Refusal>& refusals) const {
    Look look;
    look.values = standalone::DefaultUserValues(declarations_, width_, height_);
    for (const auto& [index, text] : values) {
        if (index < 1 || index >= ParamCount() || !standalone::HoldsValue(declarations_[size_t(index)])) {
            refusals.push_back({index, "no parameter " + std::to_string(index) + " holds a value"});
            continue;
        }
        try {
            look.values[size_t(index)] = standalone::ParseValue(declarations_[size_t(index)], text);
        } catch (const standalone::ValueError& e) {
            refusals.push_back({index, e.what()});
        }
    }
    std::vector<std::string> accepted;
    for (const PageKey& key : keys) {
        if (key.index < 1 || key.index >= ParamCount()) {
            refusals.push_back({key.index, "no parameter " + std::to_string(key.index) + " to key"});
            continue;
        }
        std::string text = KeyText(key);
        try {
            cli::ParseKeys(declarations_, {text}, "");
            accepted.push_back(text);
        } catch (const std::exception& e) {
            refusals.push_back({key.index, e.what()});
        }
    }
    look.tracks = cli::ParseKeys(declarations_, accepted, "");
    return look;
}

std::vector<cli::Track> EffectBridge::TracksOf(const std::vector<std::string>& texts,
                                               const standalone::UserValues& values) const {
    return cli::ParseKeys(declarations_, texts, States(values)[standalone::kSecondPointIndex].label);
}

std::string EffectBridge::KeyText(const PageKey& key) const {
    // The declared name of the second point is valid whatever the type.
    return DeclaredName(declarations_.at(size_t(key.index))) + "@" + std::to_string(key.frame) + "=" +
           key.text;
}

PageValues EffectBridge::Apply(const std::vector<standalone::Assignment>& assignments) const {
    standalone::UserValues values = standalone::DefaultUserValues(declarations_, width_, height_);
    auto label = [this](const standalone::UserValues& v) {
        return States(v)[standalone::kSecondPointIndex].label;
    };
    standalone::ApplyAssignments(declarations_, assignments, label, values);
    return Texts(values);
}

std::vector<ParamState> EffectBridge::States(const standalone::UserValues& values) const {
    std::lock_guard<std::mutex> lock(labelsMutex_);
    labels_->UpdateParamsUI(standalone::ToHostValues(template_, values, 1));
    std::vector<ParamState> states(declarations_.size());
    for (size_t i = 1; i < declarations_.size(); ++i) {
        const standalone::DisplayedParam& shown = labels_->displayed(int32_t(i));
        const bool updated = shown.updates > 0;
        states[i].label =
            updated && !shown.name.empty() ? shown.name : standalone::DisplayName(declarations_[i]);
        int32_t flags = updated ? shown.uiFlags : declarations_[i].uiFlags;
        states[i].enabled = (flags & HxParamUiFlagDisabled) == 0;
    }
    return states;
}

standalone::UserValues EffectBridge::ValuesAt(const Look& look, int frame) const {
    return cli::ValuesAt(declarations_, look.values, look.tracks, frame);
}

std::string EffectBridge::PresetJson(const standalone::UserValues& values, bool percent) const {
    nlohmann::ordered_json preset = nlohmann::ordered_json::object();
    for (size_t i = 1; i < declarations_.size(); ++i) {
        const HxParamDef& def = declarations_[i];
        if (!standalone::HoldsValue(def)) continue;
        const std::string name =
            def.kind == HxParamCheckbox ? standalone::DisplayName(def) : DeclaredName(def);
        const standalone::UserValue& v = values[i];
        switch (def.kind) {
            case HxParamFixedSlider:
            case HxParamIntSlider:
            case HxParamPopup:
                if (def.kind == HxParamPopup)
                    preset[name] = Text(int32_t(i), v);
                else
                    preset[name] = v.number;
                break;
            case HxParamCheckbox:
                preset[name] = v.number != 0;
                break;
            case HxParamColor:
                preset[name] = ColorText(v.color);
                break;
            case HxParamPoint:
                if (percent)
                    preset[name] = {FormatReal(v.x * 100.0 / width_) + "%",
                                    FormatReal(v.y * 100.0 / height_) + "%"};
                else
                    preset[name] = {v.x, v.y};
                break;
            default:
                break;
        }
    }
    return preset.dump(2) + "\n";
}

std::unique_ptr<FrameSession> EffectBridge::OpenSession() const {
    return std::make_unique<FrameSession>(*this);
}

FrameSession::FrameSession(const EffectBridge& bridge)
    : bridge_(bridge), session_(cli::OpenSession(*bridge.plugin_, bridge.catalogue_)) {}

RenderOutcome FrameSession::Render(const standalone::UserValues& values, const standalone::Image& layer,
                                   int downsample, RgbaFrame& out) {
    HxErr code = session_->Render(standalone::ToHostValues(bridge_.template_, values, downsample), layer,
                                  downsample, output_);
    if (code != 0 && session_->cancelRequested()) return RenderOutcome::Cancelled;
    if (code != 0) throw standalone::HostError(cli::EffectMessage(*session_, code));
    out.width = output_.width;
    out.height = output_.height;
    out.rgba = cli::ToRgba(output_);
    return RenderOutcome::Done;
}

}  // namespace skyfork::preview
