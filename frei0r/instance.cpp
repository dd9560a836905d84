/*
 * Holds what a host sets for one effect instance and renders its frames with it. SetParam converts
 * each value to the effect's units and files it in overrides_, or hands it to the preset or the
 * crawl. Update and GetParam both start from EffectiveValues, which lays the overrides over
 * presetBase_; Update then adds the crawl to its own copy and renders. While instance_ is null or
 * a preset stands refused, frames are copied through unchanged. Once the instance is built,
 * problems are reported through reporter_ instead of being thrown at the host.
 */
#include "instance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "filter_limits.h"
#include "frei0r_api.h"
#include "host_kind.h"
#include "host_text.h"
#include "skyfork/standalone/ffmpeg_params.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset_file.h"

namespace skyfork::frei0r {

Instance::Instance(const EffectLibrary& library, unsigned width, unsigned height)
    : textsOnly_(DetectedHost() == HostKind::Ffmpeg),
      firstRound_(DetectedHost() == HostKind::GStreamer ? 0 : -1),
      library_(library),
      frameBytes_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4),
      width_(width <= static_cast<unsigned>(kMaxImageSide) ? static_cast<int32_t>(width) : -1),
      height_(height <= static_cast<unsigned>(kMaxImageSide) ? static_cast<int32_t>(height) : -1),
      texts_(library.params.size()) {
    if (library_.effect == nullptr) return;  // said once when loading
    // Catches both ends: a zero side arrives as 0, and one beyond kMaxImageSide was stored as -1.
    // frameBytes_ keeps the host's real size, so PassThrough still copies the whole frame.
    if (width_ < 1 || height_ < 1) {
        reporter_.Say("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is outside 1 to " + std::to_string(kMaxImageSide) +
                      " per side; frames pass through unchanged");
        return;
    }
    try {
        SetUp();
    } catch (const std::bad_alloc&) {
        // Running out of memory is the one failure the constructor lets through; the handler below
        // would otherwise swallow it, as bad_alloc is a std::exception too.
        throw;
    } catch (const std::exception& e) {
        instance_.reset();
        reporter_.Say(std::string("cannot set up the effect: ") + e.what() +
                      "; frames pass through unchanged");
    }
}

Instance::~Instance() = default;

// Prepares everything that needs a working effect. The new instance stays in a local until the
// end, so a throw on the way leaves instance_ null.
void Instance::SetUp() {
    std::unique_ptr<standalone::Instance> instance = library_.effect->Open();
    defaults_.emplace(standalone::StartingValues(library_.effect, standalone::Placement::OverClip));
    defaults_->ConvertPoints(standalone::PointUnit::Pixels, width_, height_);
    // Until a preset is read, the base under the host's values is the defaults themselves.
    presetBase_ = defaults_;
    // One slot per effect parameter, indexed by the effect's own index and not by the frei0r
    // index, since several frei0r parameters can feed one slot.
    overrides_.assign(defaults_->size(), Override{});
    stateIndex_ = library_.effect->IndexOf(standalone::params::kConductivityState);
    // Assigned last: a non-null instance_ promises that defaults_, presetBase_ and overrides_ are
    // filled, and the other methods dereference them on the strength of that.
    instance_ = std::move(instance);
}

// The gate before any use of defaults_ or overrides_: a result of 0 or more means both exist and
// the index is within them. instance_ is tested first because defaults_ is empty without it.
int32_t Instance::EffectIndex(const FreiParam& info) const {
    if (instance_ == nullptr || info.effectIndex < 0 ||
        static_cast<size_t>(info.effectIndex) >= defaults_->size())
        return -1;
    return info.effectIndex;
}

// Tells how the coming text is handed over, and advances the count of GStreamer's first round, so
// it must run exactly once per set. With three parameters, sets of 0, 1 and 2 move firstRound_
// from 0 to 1, 2 and then -1, all read as pointers to text; a later set of 1 is read as the text
// itself.
TextForm Instance::FormOfText(int index) {
    if (DetectedHost() != HostKind::GStreamer) return TextForm::PointerToText;
    if (firstRound_ >= 0 && index == firstRound_) {
        if (static_cast<size_t>(++firstRound_) == library_.params.size()) firstRound_ = -1;
        return TextForm::PointerToText;
    }
    // A set out of order also ends the round for good: had it gone on counting, a later index that
    // happened to match would be dereferenced once too often.
    firstRound_ = -1;
    return TextForm::Text;
}

void Instance::SetParam(const void* param, int index) {
    // SetValue, Unset, SetPreset and EffectiveValues run under the lock taken by the public
    // methods and must not take it themselves, as std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(lock_);
    // Done before any check can refuse the set, so that a null or bad value still counts as one
    // step of GStreamer's first round.
    textForm_ = FormOfText(index);
    try {
        if (index < 0 || static_cast<size_t>(index) >= library_.params.size()) {
            reporter_.Say("there is no parameter " + std::to_string(index) + "; the indices run from 0 to " +
                          std::to_string(library_.params.size() - 1));
            return;
        }
        if (param == nullptr) {
            reporter_.Say("no value given for \"" + library_.params[static_cast<size_t>(index)].name + "\"");
            return;
        }
        SetValue(param, library_.params[static_cast<size_t>(index)]);
    } catch (const standalone::ValueError& e) {
        reporter_.Say(std::string(e.what()) + "; keeping the previous value");
    } catch (const std::exception& e) {
        reporter_.Say(std::string("cannot set \"") + library_.params[static_cast<size_t>(index)].name +
                      "\": " + e.what());
    }
}

// First stage of a set. For ffmpeg it turns the position's text into the frei0r type that the
// parameter really has, then passes a pointer to that local to the second stage with fromHost
// false, so both kinds of host share one conversion. String parameters skip this, as their text is
// already what the second stage reads.
void Instance::SetValue(const void* param, const FreiParam& info) {
    if (textsOnly_ && info.type != F0R_PARAM_STRING) {
        // ffmpeg's own text for the position, which it hands over as a string.
        const HostTextRead given = HostText(param, textForm_);
        if (!given.text) throw standalone::ValueError("\"" + info.name + "\" " + given.refusal);
        const std::optional<FreiValue> parsed = ParseFfmpegText(info, *given.text, HostColourByName);
        // No parsed value means an empty position, which also drops whatever was set before.
        if (!parsed) return Unset(info);
        switch (info.type) {
            case F0R_PARAM_COLOR: {
                const f0r_param_color_t colour = ToHost(parsed->color);
                return SetValue(&colour, info, false);
            }
            case F0R_PARAM_POSITION: {
                const f0r_param_position_t position = ToHost(parsed->position);
                return SetValue(&position, info, false);
            }
            // Numbers and switches both travel as a double in frei0r.
            default:
                return SetValue(&parsed->number, info, false);
        }
    }
    SetValue(param, info, true);
}

// Clears just the slot that this parameter writes, so unsetting a point's X leaves its Y and its
// whole position in force.
void Instance::Unset(const FreiParam& info) {
    const int32_t index = EffectIndex(info);
    if (index < 0) return;
    Override& held = overrides_[static_cast<size_t>(index)];
    switch (info.part) {
        case Part::Scaled:
        case Part::Shown:
            held.scaled.reset();
            break;
        case Part::X:
        case Part::XPercent:
            held.x.reset();
            break;
        case Part::Y:
        case Part::YPercent:
            held.y.reset();
            break;
        case Part::Whole:
            held.whole.reset();
            break;
    }
}

// Second stage of a set: param now has the type that info.type names. The value is converted
// against the effect's declaration, compared with the default, and stored in the slot for
// info.part. A conversion that throws does so before the slot is touched, which is how a refused
// value keeps the previous one.
void Instance::SetValue(const void* param, const FreiParam& info, bool fromHost) {
    std::string text;
    if (info.type == F0R_PARAM_STRING) {
        HostTextRead given = HostText(param, textForm_);
        if (!given.text) throw standalone::ValueError("\"" + info.name + "\" " + given.refusal);
        text = std::move(*given.text);
        const std::string& value = text;
        // A position ffmpeg leaves empty keeps the default.
        if (fromHost && textsOnly_ && info.effectIndex >= 0 && !ParseFfmpegText(info, value))
            return Unset(info);
        // The test on effectIndex keeps an effect parameter that happened to bear the same name
        // from being taken for the adapter's own.
        if (info.name == kPresetName && info.effectIndex < 0) return SetPreset(value);
        if (info.name == kCrawlName && info.effectIndex < 0) {
            if (value == crawlText_) return;
            // Parsed before the text is remembered: if ParseCrawl throws, crawl_ and crawlText_
            // still belong together, and the same bad text is tried and reported again next time.
            crawl_ = ParseCrawl(value);
            crawlText_ = value;
            return;
        }
    }
    const int32_t index = EffectIndex(info);
    if (index < 0) return;  // no effect: nothing to hold the value for
    const standalone::ValueSet& values = *defaults_;
    Override& held = overrides_[static_cast<size_t>(index)];
    if (info.part == Part::Scaled || info.part == Part::Shown) {
        const double given = *static_cast<const double*>(param);
        standalone::Value value = info.part == Part::Scaled ? FromFreiScaled(values, index, given)
                                                            : FromFreiShown(values, index, given);
        held.scaled = IsDefault(info, value) ? std::nullopt : std::optional<standalone::Value>(value);
        return;
    }
    if (info.part != Part::Whole) {
        const bool isX = AxisOf(info.part) == Part::X;
        // Starts from the default point so that only one coordinate can differ in the comparison
        // below; the other one is not stored and later comes from the whole position or the
        // preset.
        standalone::Value value = values.Get(index);
        double& axis = isX ? value.x : value.y;
        axis = FromFreiAxis(values, index, info.part, *static_cast<const double*>(param),
                            isX ? width_ : height_);
        std::optional<double>& slot = isX ? held.x : held.y;
        slot = IsDefault(info, value) ? std::nullopt : std::optional<double>(axis);
        return;
    }
    standalone::Value value;
    switch (info.type) {
        case F0R_PARAM_DOUBLE:
            value = FromFreiDouble(values, index, *static_cast<const double*>(param));
            break;
        case F0R_PARAM_BOOL:
            value = FromFreiBool(values, index, *static_cast<const double*>(param));
            break;
        case F0R_PARAM_COLOR:
            value = FromFreiColor(values, index, FromHost(*static_cast<const f0r_param_color_t*>(param)));
            break;
        case F0R_PARAM_POSITION:
            value = FromFreiPosition(
                values, index, FromHost(*static_cast<const f0r_param_position_t*>(param)), width_, height_);
            break;
        case F0R_PARAM_STRING:
            value = FromFreiString(values, index, text);
            break;
        default:
            return;
    }
    // Unset when equal to the default, even if the preset says otherwise: with a default of 10 and
    // a preset of 40, a host value of 25 gives 25, but a host value of 10 gives 40.
    held.whole = IsDefault(info, value) ? std::nullopt : std::optional<standalone::Value>(value);
}

// For a point's X or Y, value is the default with that coordinate replaced,
// so the whole point's words tell.
bool Instance::IsDefault(const FreiParam& info, const standalone::Value& value) const {
    return defaults_->SameWord(info.effectIndex, value, defaults_->Get(info.effectIndex), width_, height_);
}

void Instance::SetPreset(const std::string& path) {
    // Hosts such as MLT set every parameter again for every frame.
    if (path == presetPath_) return;
    // Remembered before the file is read, so that a bad path sent with every frame is read and
    // reported once. It also means that a file changed under the same path is read again only
    // after another path was set in between.
    presetPath_ = path;
    presetError_.clear();
    // Without an effect the path is still kept, for GetParam to give back.
    if (instance_ == nullptr) return;
    // Built afresh from the starting values, not from presetBase_, so nothing of an earlier preset
    // lingers; an empty path thus returns to the defaults.
    standalone::ValueSet base = standalone::StartingValues(library_.effect, standalone::Placement::OverClip);
    if (!path.empty()) {
        try {
            const standalone::Preset preset = standalone::ReadPreset(path);
            base.Apply(preset.values);
            // The host keys its own parameters and its clock drives "crawl".
            if (preset.animated())
                reporter_.Say("preset " + path +
                              ": its keys and crawl are not used here; key the parameters in the editor and "
                              "give the crawl in the \"crawl\" parameter");
        } catch (const std::exception& e) {
            presetError_ = std::string("preset refused: ") + e.what() + "; frames pass through unchanged";
            reporter_.Say(presetError_);
            // presetBase_ still holds the earlier base here, but Update does not render from it
            // while presetError_ is set. The next different path clears the error.
            return;
        }
    }
    // A point's X or Y from the host replaces one coordinate, in pixels.
    base.ConvertPoints(standalone::PointUnit::Pixels, width_, height_);
    presetBase_ = std::move(base);
}

// Needs presetBase_, so callers first make sure that there is an instance. For each parameter,
// scaled wins over whole, whole over the preset, and x and y then replace single coordinates: a
// preset point at 100, 50 with the host's X at 300 pixels gives 300, 50.
standalone::ValueSet Instance::EffectiveValues() const {
    standalone::ValueSet values = *presetBase_;
    for (size_t i = 0; i < overrides_.size(); ++i) {
        const Override& held = overrides_[i];
        // Nothing set by the host: the preset's or default value stands.
        if (!held.whole && !held.scaled && !held.x && !held.y) continue;
        standalone::Value v = held.scaled  ? *held.scaled
                              : held.whole ? *held.whole
                                           : values.Get(static_cast<int32_t>(i));
        if (held.x) v.x = *held.x;
        if (held.y) v.y = *held.y;
        values.Set(static_cast<int32_t>(i), v);
    }
    return values;
}

// Reports the values in force, the preset's included, not just what the host set. The crawl is
// left out, since Update adds it for each frame. Texts are handed out as pointers into texts_,
// which keeps its size from construction on, so a pointer stays good until the same index is read
// again.
void Instance::GetParam(void* param, int index) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
        if (param == nullptr || index < 0 || static_cast<size_t>(index) >= library_.params.size()) return;
        const FreiParam& info = library_.params[static_cast<size_t>(index)];
        std::string& text = texts_[static_cast<size_t>(index)];
        if (info.effectIndex < 0) {
            text = info.name == kPresetName ? presetPath_ : crawlText_;
            *static_cast<const char**>(param) = text.c_str();
            return;
        }
        const int32_t effectIndex = EffectIndex(info);
        if (effectIndex < 0) {
            // Nothing to report, but a host must still get a readable value.
            if (info.type == F0R_PARAM_STRING) *static_cast<const char**>(param) = text.c_str();
            return;
        }
        const standalone::ValueSet values = EffectiveValues();
        // Comes before every cast by type: ffmpeg was told that each parameter is text, so param
        // has room for a `char*` whatever info.type says.
        if (textsOnly_) {
            text = FfmpegText(values, info, width_, height_);
            *static_cast<const char**>(param) = text.c_str();
            return;
        }
        if (info.part == Part::Scaled) {
            *static_cast<double*>(param) = ToFreiScaled(values, effectIndex);
            return;
        }
        if (info.part == Part::Shown) {
            *static_cast<double*>(param) = ToFreiShown(values, effectIndex);
            return;
        }
        if (info.part != Part::Whole) {
            *static_cast<double*>(param) = ToFreiAxis(values, effectIndex, info.part, width_, height_);
            return;
        }
        switch (info.type) {
            case F0R_PARAM_DOUBLE:
                *static_cast<double*>(param) = ToFreiDouble(values, effectIndex);
                break;
            case F0R_PARAM_BOOL:
                *static_cast<double*>(param) = ToFreiBool(values, effectIndex);
                break;
            case F0R_PARAM_COLOR:
                *static_cast<f0r_param_color_t*>(param) = ToHost(ToFreiColor(values, effectIndex));
                break;
            case F0R_PARAM_POSITION:
                *static_cast<f0r_param_position_t*>(param) =
                    ToHost(ToFreiPosition(values, effectIndex, width_, height_));
                break;
            case F0R_PARAM_STRING:
                text = ToFreiString(values, effectIndex);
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
    // memmove, because the host's two buffers might overlap without being the same.
    if (inframe != outframe) std::memmove(outframe, inframe, frameBytes_);
}

void Instance::Update(double time, const uint32_t* inframe, uint32_t* outframe) {
    std::lock_guard<std::mutex> guard(lock_);
    firstRound_ = -1;  // a frame rendered: GStreamer's first round of values is over
    if (outframe == nullptr) {
        reporter_.Say("the host gave no output frame; nothing rendered");
        return;
    }
    if (inframe == nullptr) {
        reporter_.Say("the host gave no input frame; nothing rendered");
        return;
    }
    // The pass-through must come before EffectiveValues, which would dereference an empty
    // presetBase_ without an instance.
    if (instance_ == nullptr || !presetError_.empty()) return PassThrough(inframe, outframe);
    try {
        standalone::ValueSet values = EffectiveValues();
        if (stateIndex_ > 0 && crawl_.statesPerSecond != 0) {
            const standalone::ParamInfo& state = library_.effect->params()[static_cast<size_t>(stateIndex_)];
            standalone::Value v = values.Get(stateIndex_);
            // Changes only this frame's copy, so the crawl does not pile up in overrides_ from one
            // frame to the next.
            v.number = CrawlState(v.number, crawl_, time, state.validMin, state.validMax);
            values.Set(stateIndex_, v);
        }
        // Bytes per row, without padding: a frame 1920 pixels wide has a stride of 7680.
        const ptrdiff_t stride = static_cast<ptrdiff_t>(width_) * 4;
        const standalone::RenderResult result = instance_->Render(
            values,
            standalone::ConstRgbaView{reinterpret_cast<const uint8_t*>(inframe), width_, height_, stride}, 1,
            standalone::RgbaView{reinterpret_cast<uint8_t*>(outframe), width_, height_, stride});
        if (!result.ok()) {
            reporter_.Say("the effect failed to render (code " + std::to_string(result.code) + ")" +
                          (result.message.empty() ? "" : ": " + result.message) +
                          "; the frame passes through unchanged");
            // Also overwrites whatever the effect had already written to a separate output buffer.
            return PassThrough(inframe, outframe);
        }
    } catch (const std::exception& e) {
        reporter_.Say(std::string("cannot render: ") + e.what() + "; the frame passes through unchanged");
        PassThrough(inframe, outframe);
    }
}

}  // namespace skyfork::frei0r
