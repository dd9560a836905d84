#include "instance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "frei0r_api.h"
#include "pixels.h"

#include "skyfork/standalone/preset.h"

namespace skyfork::frei0r {
namespace {

constexpr const char* kStateName = "Conductivity State";

std::string MessageText(const HxOutData& out) {
    return std::string(out.message, strnlen(out.message, sizeof out.message));
}

}  // namespace

Instance::Instance(const EffectLibrary& library, unsigned width, unsigned height)
    : library_(library),
      frameBytes_(size_t(width) * size_t(height) * 4),
      width_(width <= unsigned(standalone::kMaxImageSide) ? int32_t(width) : -1),
      height_(height <= unsigned(standalone::kMaxImageSide) ? int32_t(height) : -1),
      texts_(library.params.size()) {
    if (library_.plugin == nullptr) return;  // said once when loading
    if (width_ < 1 || height_ < 1) {
        reporter_.Say("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is outside 1 to " + std::to_string(standalone::kMaxImageSide) +
                      " per side; frames pass through unchanged");
        return;
    }
    try {
        SetUp();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        session_.reset();
        reporter_.Say(std::string("cannot set up the effect: ") + e.what() +
                      "; frames pass through unchanged");
    }
}

Instance::~Instance() = default;

void Instance::SetUp() {
    auto session = std::make_unique<standalone::Session>(*library_.plugin);
    HxErr err = session->GlobalSetup();
    if (err != 0) throw standalone::HostError("global set-up failed with code " + std::to_string(err));
    err = session->ParamsSetup();
    if (err != 0) throw standalone::HostError("parameter set-up failed with code " + std::to_string(err));
    const std::vector<HxParamDef>& declared = session->declarations();
    // The frei0r indices were fixed from a probe of the same library; a
    // session that declares otherwise cannot be driven through them.
    for (const FreiParam& p : library_.params) {
        if (p.effectIndex < 0) continue;
        bool same = size_t(p.effectIndex) < declared.size();
        if (same) {
            const HxParamDef& def = declared[size_t(p.effectIndex)];
            same = p.part == Part::Whole
                       ? FreiType(def.kind) == p.type && standalone::DisplayName(def) == p.name
                   : p.part == Part::Scaled ? NeedsScaledTwin(def)
                                            : def.kind == HxParamPoint;
        }
        if (!same)
            throw standalone::HostError(
                "the effect declared its parameters differently from its first session");
    }
    template_ = session->Defaults();
    defaults_ = standalone::DefaultUserValues(declared, width_, height_);
    presetBase_ = defaults_;
    overrides_.assign(declared.size(), Override{});
    stateIndex_ = standalone::FindParam(declared, kStateName, "");
    if (stateIndex_ > 0 && declared[size_t(stateIndex_)].kind != HxParamFixedSlider) stateIndex_ = -1;
    session_ = std::move(session);
}

const HxParamDef* Instance::Declaration(const FreiParam& info) const {
    if (session_ == nullptr || info.effectIndex < 0) return nullptr;
    const std::vector<HxParamDef>& declared = session_->declarations();
    if (size_t(info.effectIndex) >= declared.size()) return nullptr;
    return &declared[size_t(info.effectIndex)];
}

void Instance::SetParam(const void* param, int index) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
        if (index < 0 || size_t(index) >= library_.params.size()) {
            reporter_.Say("there is no parameter " + std::to_string(index) + "; the indices run from 0 to " +
                          std::to_string(library_.params.size() - 1));
            return;
        }
        if (param == nullptr) {
            reporter_.Say("no value given for \"" + library_.params[size_t(index)].name + "\"");
            return;
        }
        SetValue(param, library_.params[size_t(index)]);
    } catch (const standalone::ValueError& e) {
        reporter_.Say(std::string(e.what()) + "; keeping the previous value");
    } catch (const std::exception& e) {
        reporter_.Say(std::string("cannot set \"") + library_.params[size_t(index)].name + "\": " + e.what());
    }
}

void Instance::SetValue(const void* param, const FreiParam& info) {
    if (info.type == F0R_PARAM_STRING) {
        const char* text = *static_cast<const char* const*>(param);
        std::string value = text != nullptr ? text : "";
        if (info.name == kPresetName && info.effectIndex < 0) return SetPreset(value);
        if (info.name == kCrawlName && info.effectIndex < 0) {
            if (value == crawlText_) return;
            crawl_ = ParseCrawl(value);
            crawlText_ = value;
            return;
        }
    }
    const HxParamDef* def = Declaration(info);
    if (def == nullptr) return;  // no effect: nothing to hold the value for
    Override& held = overrides_[size_t(info.effectIndex)];
    if (info.part == Part::Scaled) {
        standalone::UserValue value = FromFreiScaled(*def, *static_cast<const double*>(param));
        held.scaled = IsDefault(info, value) ? std::nullopt : std::optional<standalone::UserValue>(value);
        return;
    }
    if (info.part != Part::Whole) {
        standalone::UserValue value = defaults_[size_t(info.effectIndex)];
        double& axis = info.part == Part::X ? value.x : value.y;
        axis = FromFreiAxis(*def, info.part, *static_cast<const double*>(param),
                            info.part == Part::X ? width_ : height_);
        std::optional<double>& slot = info.part == Part::X ? held.x : held.y;
        slot = IsDefault(info, value) ? std::nullopt : std::optional<double>(axis);
        return;
    }
    standalone::UserValue value;
    switch (info.type) {
        case F0R_PARAM_DOUBLE:
            value = FromFreiDouble(*def, *static_cast<const double*>(param));
            break;
        case F0R_PARAM_BOOL:
            value = FromFreiBool(*def, *static_cast<const double*>(param));
            break;
        case F0R_PARAM_COLOR:
            value = FromFreiColor(*def, *static_cast<const f0r_param_color_t*>(param));
            break;
        case F0R_PARAM_POSITION:
            value = FromFreiPosition(*def, *static_cast<const f0r_param_position_t*>(param), width_, height_);
            break;
        case F0R_PARAM_STRING: {
            const char* text = *static_cast<const char* const*>(param);
            value = FromFreiString(*def, text != nullptr ? text : "");
            break;
        }
        default:
            return;
    }
    held.whole = IsDefault(info, value) ? std::nullopt : std::optional<standalone::UserValue>(value);
}

bool Instance::IsDefault(const FreiParam& info, const standalone::UserValue& value) const {
    const HxParamDef& def = session_->declarations()[size_t(info.effectIndex)];
    const standalone::UserValue& d = defaults_[size_t(info.effectIndex)];
    switch (def.kind) {
        case HxParamFixedSlider:
            return standalone::FixedWord(value.number) == standalone::FixedWord(d.number);
        case HxParamIntSlider:
        case HxParamPopup:
            return std::llround(value.number) == std::llround(d.number);
        case HxParamCheckbox:
            return (value.number != 0) == (d.number != 0);
        case HxParamColor:
            return value.color.red == d.color.red && value.color.green == d.color.green &&
                   value.color.blue == d.color.blue;
        case HxParamPoint: {
            bool x = standalone::PointWord(value.x, 1) == standalone::PointWord(d.x, 1);
            bool y = standalone::PointWord(value.y, 1) == standalone::PointWord(d.y, 1);
            return info.part == Part::X ? x : info.part == Part::Y ? y : x && y;
        }
        default:
            return false;
    }
}

void Instance::SetPreset(const std::string& path) {
    // Hosts such as MLT set every parameter again for every frame.
    if (path == presetPath_) return;
    presetPath_ = path;
    presetError_.clear();
    if (session_ == nullptr) return;
    const std::vector<HxParamDef>& declared = session_->declarations();
    standalone::UserValues base = standalone::DefaultUserValues(declared, width_, height_);
    if (!path.empty()) {
        try {
            std::vector<standalone::Assignment> list = standalone::ReadPreset(path);
            standalone::Session& session = *session_;
            standalone::ApplyAssignments(
                declared, list,
                [&session](const standalone::UserValues& v) {
                    return standalone::SecondPointLabel(session, v);
                },
                base);
        } catch (const std::exception& e) {
            presetError_ = std::string("preset refused: ") + e.what() + "; frames pass through unchanged";
            reporter_.Say(presetError_);
            return;
        }
    }
    presetBase_ = std::move(base);
}

standalone::UserValues Instance::EffectiveValues() const {
    standalone::UserValues values = presetBase_;
    for (size_t i = 0; i < overrides_.size() && i < values.size(); ++i) {
        const Override& held = overrides_[i];
        if (held.whole) values[i] = *held.whole;
        if (held.scaled) values[i] = *held.scaled;
        if (held.x) values[i].x = *held.x;
        if (held.y) values[i].y = *held.y;
    }
    return values;
}

void Instance::GetParam(void* param, int index) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
        if (param == nullptr || index < 0 || size_t(index) >= library_.params.size()) return;
        const FreiParam& info = library_.params[size_t(index)];
        std::string& text = texts_[size_t(index)];
        if (info.effectIndex < 0) {
            text = info.name == kPresetName ? presetPath_ : crawlText_;
            *static_cast<const char**>(param) = text.c_str();
            return;
        }
        const HxParamDef* def = Declaration(info);
        if (def == nullptr) {
            // Nothing to report, but a host must still get a readable value.
            if (info.type == F0R_PARAM_STRING) *static_cast<const char**>(param) = text.c_str();
            return;
        }
        standalone::UserValue value = EffectiveValues()[size_t(info.effectIndex)];
        if (info.part == Part::Scaled) {
            *static_cast<double*>(param) = ToFreiScaled(*def, value);
            return;
        }
        if (info.part != Part::Whole) {
            *static_cast<double*>(param) =
                ToFreiAxis(value, info.part, info.part == Part::X ? width_ : height_);
            return;
        }
        switch (info.type) {
            case F0R_PARAM_DOUBLE:
                *static_cast<double*>(param) = ToFreiDouble(*def, value);
                break;
            case F0R_PARAM_BOOL:
                *static_cast<double*>(param) = ToFreiBool(value);
                break;
            case F0R_PARAM_COLOR:
                *static_cast<f0r_param_color_t*>(param) = ToFreiColor(value);
                break;
            case F0R_PARAM_POSITION:
                *static_cast<f0r_param_position_t*>(param) = ToFreiPosition(value, width_, height_);
                break;
            case F0R_PARAM_STRING:
                text = ToFreiString(*def, value);
                *static_cast<const char**>(param) = text.c_str();
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        reporter_.Say(std::string("cannot read parameter ") + std::to_string(index) + ": " + e.what());
    }
}

void Instance::PassThrough(const uint32_t* inframe, uint32_t* outframe) const {
    if (inframe != outframe) std::memmove(outframe, inframe, frameBytes_);
}

void Instance::Update(double time, const uint32_t* inframe, uint32_t* outframe) {
    std::lock_guard<std::mutex> guard(lock_);
    if (outframe == nullptr) {
        reporter_.Say("the host gave no output frame; nothing rendered");
        return;
    }
    if (inframe == nullptr) {
        reporter_.Say("the host gave no input frame; nothing rendered");
        return;
    }
    if (session_ == nullptr || !presetError_.empty()) return PassThrough(inframe, outframe);
    try {
        standalone::UserValues values = EffectiveValues();
        if (stateIndex_ > 0 && crawl_.statesPerSecond != 0) {
            const HxParamDef& def = session_->declarations()[size_t(stateIndex_)];
            double lo = standalone::FixedReal(def.u.fixedSlider.validMin),
                   hi = standalone::FixedReal(def.u.fixedSlider.validMax);
            values[size_t(stateIndex_)].number =
                CrawlState(values[size_t(stateIndex_)].number, crawl_, time, lo, hi);
        }
        standalone::ParamValues hostValues = standalone::ToHostValues(template_, values, 1);
        if (input_.width != width_ || input_.height != height_)
            input_ = standalone::Image::Transparent(width_, height_);
        RgbaToImage(inframe, input_);
        HxErr err = session_->Render(hostValues, input_, 1, output_);
        if (err != 0) {
            std::string message = MessageText(session_->out());
            reporter_.Say("the effect failed to render (code " + std::to_string(err) + ")" +
                          (message.empty() ? "" : ": " + message) + "; the frame passes through unchanged");
            return PassThrough(inframe, outframe);
        }
        if (output_.width != width_ || output_.height != height_ ||
            output_.argb.size() != size_t(width_) * size_t(height_) * 4) {
            reporter_.Say("the effect's output does not match the frame; the frame passes through unchanged");
            return PassThrough(inframe, outframe);
        }
        ImageToRgba(output_, outframe);
    } catch (const std::exception& e) {
        reporter_.Say(std::string("cannot render: ") + e.what() + "; the frame passes through unchanged");
        PassThrough(inframe, outframe);
    }
}

}  // namespace skyfork::frei0r
