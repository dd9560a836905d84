/*
 * Turns host calls into renders of one effect session and keeps the host's parameter panel in step
 * with the effect. A render describes the host's images, reads the source into a layer, collects
 * the parameter values, paints unless the cached picture still matches, and then writes the
 * requested window. Refused values are collected along the way and shown as one warning, while
 * failures become a persistent error and a failed status. One mutex serialises renders, and a
 * second guards the last good values and the message on show, which panel calls also touch. A
 * helper thread carries the host's abort to the session during painting.
 */
#include "instance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <utility>

#include "effect_library.h"
#include "factory.h"
#include "host_quirks.h"
#include "pixels.h"
#include "plugin_limits.h"
#include "skyfork/standalone/errors.h"

namespace skyfork::openfx {
namespace {

using standalone::ParamKind;

// Parameters whose changes the effect asks to hear of: they relabel others.
constexpr int32_t kReportsChange = HxParamFlagReportChange;

// The message suites take a printf format, not a text: a '%' in a message
// (a value or label from the user) must reach the host as "%%".
std::string AsFormat(const std::string& text) {
    // Doubling each '%' makes "50% grey" travel as "50%% grey", which the host's formatter prints
    // as the original text.
    std::string format;
    for (char c : text) {
        format += c;
        if (c == '%') format += '%';
    }
    return format;
}

// The message is set before the throw because the exception itself carries only a status code.
// Callers may rely on this never returning, so no code after a call needs to handle the failed
// case.
[[noreturn]] void Fail(OFX::ImageEffect& effect, const std::string& message) {
    try {
        effect.setPersistentMessage(OFX::Message::eMessageError, "", AsFormat("Skyfork: " + message));
    } catch (...) {
        // A host without persistent messages still gets the failed status.
    }
    throw OFX::Exception::Suite(kOfxStatFailed);
}

// Byte and float are the two depths taken; a short or half image ends the action with a format
// error before its pixels are read.
Depth DepthOf(OFX::BitDepthEnum depth) {
    if (depth == OFX::eBitDepthUByte) return Depth::Byte;
    if (depth == OFX::eBitDepthFloat) return Depth::Float;
    throw OFX::Exception::Suite(kOfxStatErrFormat);
}

// The result borrows the image's pixel pointer, so the OFX::Image must outlive every use of it.
// Components and depth are checked here, so a HostImage made from a clip is RGBA in one of the two
// known depths.
HostImage Describe(OFX::Image& image) {
    if (image.getPixelComponents() != OFX::ePixelComponentRGBA)
        OFX::throwSuiteStatusException(kOfxStatErrFormat);
    HostImage h;
    h.data = image.getPixelData();
    const OfxRectI b = image.getBounds();
    h.bounds = {b.x1, b.y1, b.x2, b.y2};
    h.rowBytes = image.getRowBytes();
    h.depth = DepthOf(image.getPixelDepth());
    h.premultiplied = image.getPreMultiplication() == OFX::eImagePreMultiplied;
    return h;
}

// Asks the host every few milliseconds, while a frame is painted, whether to
// stop, and cancels the session when it says so: OpenFX's abort is polled by
// the plug-in and the effect polls its own host, so this thread joins the two.
class AbortWatch {
public:
    // The thread keeps references to both arguments, so the effect and the session must outlive
    // this object.
    AbortWatch(const OFX::ImageEffect& effect, standalone::Instance& session)
        : thread_([this, &effect, &session] { Watch(effect, session); }) {}
    ~AbortWatch() {
        {
            // Setting done_ under the lock closes the gap between Watch testing it and going to
            // sleep; without it the wake-up could be missed and the join would last until the next
            // timeout.
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    AbortWatch(const AbortWatch&) = delete;
    AbortWatch& operator=(const AbortWatch&) = delete;

private:
    void Watch(const OFX::ImageEffect& effect, standalone::Instance& session) {
        std::unique_lock<std::mutex> guard(lock_);
        // wait_for gives false when 10 ms pass with done_ still unset, which is when the host is
        // asked; it gives true as soon as the destructor sets done_, which ends the loop.
        while (!wake_.wait_for(guard, std::chrono::milliseconds(10), [this] { return done_; })) {
            // The host is called without the lock, so a slow answer does not keep the destructor
            // from setting done_.
            guard.unlock();
            bool stop = false;
            try {
                stop = effect.abort();
            } catch (...) {
                return;  // a host that cannot answer here is not asked again
            }
            if (stop) {
                session.Cancel();
                // One cancel is enough for the frame, so the thread ends here and the destructor
                // merely joins it.
                return;
            }
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace

// The effect must not be null: mapped_ is built from effect_->params() in the initialiser list.
// That reads the member, since the argument has already been moved from, and so depends on effect_
// being declared before mapped_.
SkyforkEffect::SkyforkEffect(OfxImageEffectHandle handle, OFX::ContextEnum context,
                             std::shared_ptr<const standalone::Effect> effect)
    : OFX::ImageEffect(handle), effect_(std::move(effect)), mapped_(MapParams(effect_->params())) {
    if (context != OFX::eContextGenerator) source_ = fetchClip(kOfxImageEffectSimpleSourceClipName);
    output_ = fetchClip(kOfxImageEffectOutputClipName);
    // Filled in the order of mapped_, so one index k serves mapped_, params_ and held_ throughout.
    for (const MappedParam& m : mapped_)
        params_.push_back(FetchParam(m));
    quirks_ = QuirksOf(OFX::getImageEffectHostDescription()->hostName);
    held_.resize(mapped_.size());
    if (quirks_.choiceLabelProperty != nullptr) {
        // The last argument marks the suite as optional: a host without it leaves a null pointer,
        // which HostChoiceLabel tests, instead of failing the instance.
        effectSuite_ =
            static_cast<const OfxImageEffectSuiteV1*>(OFX::fetchSuite(kOfxImageEffectSuite, 1, true));
        paramSuite_ = static_cast<const OfxParameterSuiteV1*>(OFX::fetchSuite(kOfxParameterSuite, 1, true));
        propertySuite_ = static_cast<const OfxPropertySuiteV1*>(OFX::fetchSuite(kOfxPropertySuite, 1, true));
    }
    try {
        session_ = effect_->Open();
        // The session borrows threads_, which is declared earlier and therefore destroyed later.
        session_->LendThreads(&threads_);
    } catch (const std::exception& e) {
        Fail(*this, std::string("cannot open an effect session: ") + e.what());
    }
    try {
        ApplyStates(0);
    } catch (...) {
        // A host that cannot answer yet shows the declared labels until the next change.
    }
}

// The support library's parameter set owns the returned objects, so params_ holds plain pointers
// that are not deleted here. Kinds without a case of their own are fetched as groups.
OFX::Param* SkyforkEffect::FetchParam(const MappedParam& m) {
    // Fetched by the kind declared: a host that made it another kind is refused here.
    switch (m.kind) {
        case ParamKind::Popup:
            return fetchChoiceParam(m.id);
        case ParamKind::Point:
            return fetchDouble2DParam(m.id);
        case ParamKind::Fixed:
            return fetchDoubleParam(m.id);
        case ParamKind::Integer:
            return fetchIntParam(m.id);
        case ParamKind::Checkbox:
            return fetchBooleanParam(m.id);
        case ParamKind::Color:
            return fetchRGBParam(m.id);
        default:
            return fetchGroupParam(m.id);
    }
}

// With a connected source the frame follows the clip at that time, otherwise the project: an
// offset of 0, 0 and a size of 1920 x 1080 give an extent from 0, 0 to 1920, 1080. Render, region
// of definition and panel updates all use it, so they agree on where points lie.
Frame SkyforkEffect::FrameAt(double time) {
    if (source_ != nullptr && source_->isConnected()) {
        const OfxRectD r = source_->getRegionOfDefinition(time);
        return MakeFrame({r.x1, r.y1, r.x2, r.y2}, source_->getPixelAspectRatio());
    }
    const OfxPointD offset = getProjectOffset();
    const OfxPointD size = getProjectSize();
    return MakeFrame({offset.x, offset.y, offset.x + size.x, offset.y + size.y},
                     getProjectPixelAspectRatio());
}

std::string SkyforkEffect::HostChoiceLabel(const MappedParam& m) const {
    if (effectSuite_ == nullptr || paramSuite_ == nullptr || propertySuite_ == nullptr) return "";
    OfxParamSetHandle set = nullptr;
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle properties = nullptr;
    char* label = nullptr;
    // The order of the tests matters: each call supplies the handle that the next one uses, and
    // the first failure stops the chain.
    if (effectSuite_->getParamSet(getHandle(), &set) != kOfxStatOK ||
        paramSuite_->paramGetHandle(set, m.id.c_str(), &handle, &properties) != kOfxStatOK ||
        properties == nullptr ||
        propertySuite_->propGetString(properties, quirks_.choiceLabelProperty, 0, &label) != kOfxStatOK ||
        label == nullptr)
        return "";
    // Copied into a string at once, since the characters belong to the host's property set.
    return label;
}

// Starts from the effect's defaults and overwrites each entry the host has a usable value for.
// heldLock_ is held for the whole loop and is not recursive, so a caller must not already hold it.
standalone::ValueSet SkyforkEffect::ValuesAt(double time, const Frame& frame,
                                             std::vector<std::string>& refused, bool rendering) {
    standalone::ValueSet values(effect_);
    std::lock_guard<std::mutex> guard(heldLock_);
    for (size_t k = 0; k < mapped_.size(); ++k) {
        const MappedParam& m = mapped_[k];
        const standalone::ParamInfo& info = effect_->params()[static_cast<size_t>(m.index)];
        // A copy of the default, so a case that breaks early without touching v leaves the default
        // to be set.
        standalone::Value v = values.Get(m.index);
        std::string bad;  // why the host's value cannot be taken
        switch (m.kind) {
            case ParamKind::Popup: {
                int choice = 0;
                static_cast<OFX::ChoiceParam*>(params_[k])->getValueAtTime(time, choice);
                const int32_t item = ItemOfChoice(m, choice);
                const std::string label = HostChoiceLabel(m);
                auto options = [&m] {
                    std::string list;
                    for (const std::string& o : m.options)
                        list += (list.empty() ? "" : ", ") + o;
                    return list;
                };
                // Item 0 stands for a choice outside the options. With three options, choice 5
                // gives the text "has no choice 5: use 0 to 2, one of ..." followed by their
                // labels.
                if (item == 0) {
                    bad = "has no choice " + std::to_string(choice) + ": use 0 to " +
                          std::to_string(static_cast<int>(m.options.size()) - 1) + ", one of " + options();
                } else if (!label.empty() &&
                           std::find(m.options.begin(), m.options.end(), label) == m.options.end()) {
                    bad = "has no choice \"" + label + "\": use one of " + options();
                }
                v.number = item;
                break;
            }
            case ParamKind::Point: {
                double x = 0, y = 0;
                // A coordinate that is not a number is refused below with
                // the range a point takes.
                static_cast<OFX::Double2DParam*>(params_[k])->getValueAtTime(time, x, y);
                // Defaults are percentages from the top left, the declared pair is a fraction from
                // the bottom left. A default of 25, 25 therefore compares as 0.25, 0.75.
                const double defaultX = info.defaultValue.x / 100.0,
                             defaultY = 1.0 - info.defaultValue.y / 100.0;
                if (quirks_.rawNormalisedDefaults && x == defaultX && y == defaultY)
                    break;  // the declared default
                const Pixels px = ToFramePixels(frame, x, y);
                v.x = px.x;
                v.y = px.y;
                v.unit = standalone::PointUnit::Pixels;
                break;
            }
            case ParamKind::Fixed:
                // nan and inf are refused below with the slider's range.
                static_cast<OFX::DoubleParam*>(params_[k])->getValueAtTime(time, v.number);
                break;
            case ParamKind::Integer: {
                int i = 0;
                static_cast<OFX::IntParam*>(params_[k])->getValueAtTime(time, i);
                v.number = i;
                break;
            }
            case ParamKind::Checkbox: {
                bool on = false;
                static_cast<OFX::BooleanParam*>(params_[k])->getValueAtTime(time, on);
                v.number = on ? 1 : 0;
                break;
            }
            case ParamKind::Color: {
                double r = 0, g = 0, b = 0;
                static_cast<OFX::RGBParam*>(params_[k])->getValueAtTime(time, r, g, b);
                // Tested before ColorByte, the last place in this case where the raw components
                // are seen.
                if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) {
                    bad = "was given a colour that is not a number: use red, green and blue from 0 to 1";
                    break;
                }
                v.color.red = ColorByte(r);
                v.color.green = ColorByte(g);
                v.color.blue = ColorByte(b);
                break;
            }
            default:
                // Goes on to the next parameter: groups hold no value, so nothing is set or
                // refused for them.
                continue;
        }
        if (bad.empty()) {
            try {
                values.Set(m.index, v);
                // Reached only when Set has accepted the value. Panel updates pass rendering as
                // false, so a value merely passed over in the panel does not become the fallback
                // for later frames.
                if (rendering) held_[k] = v;
                continue;
            } catch (const standalone::ValueError& e) {
                bad = std::string(": ") + e.what();
            }
        } else {
            bad = " " + bad;
        }
        // bad now begins with its own separator, so the label joins either form: "Size": reason,
        // or "Mode" has no choice 5.
        refused.push_back("\"" + m.label + "\"" + bad + "; " +
                          (held_[k] ? "keeping its last good value" : "keeping its default"));
        if (held_[k]) values.Set(m.index, *held_[k]);
    }
    return values;
}

// Marks the failure as the message on show before raising it. The marker "\n" can equal no text
// Report builds, since those are empty or begin with "Skyfork: ", so the next frame that succeeds
// replaces or clears the error. The lock is released before the host is called.
void SkyforkEffect::FailFrame(const std::string& message) {
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        shown_ = kShowsFailure;
    }
    Fail(*this, message);
}

// Joins the refusals into one text, such as "Skyfork: first; second", and compares it with what is
// on show, so a run of frames with the same refusals sends one message.
void SkyforkEffect::Report(const std::vector<std::string>& refused) {
    std::string text;
    for (const std::string& r : refused)
        text += (text.empty() ? "Skyfork: " : "; ") + r;
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        if (text == shown_) return;
        // Recorded before sending and released before the host is called, so a host that re-enters
        // the plug-in from its message call does not meet a held lock.
        shown_ = text;
    }
    // Persistent messages (the message suite's second version) show in a
    // host's panel until cleared; a host without them hears the message once.
    try {
        if (text.empty())
            clearPersistentMessage();
        else
            setPersistentMessage(OFX::Message::eMessageWarning, "", AsFormat(text));
        return;
    } catch (...) {}
    try {
        if (!text.empty()) sendMessage(OFX::Message::eMessageWarning, "", AsFormat(text));
    } catch (...) {
        // No message suite at all: nothing to tell the user with.
    }
}

// Works on the values at the given time but leaves the last good ones alone, and drops the
// refusals.
void SkyforkEffect::ApplyStates(double time) {
    std::vector<std::string> refused;  // said when a frame is rendered with them
    const standalone::ValueSet values = ValuesAt(time, FrameAt(time), refused, false);
    const std::vector<standalone::ParamState> states = effect_->States(values);
    for (size_t k = 0; k < mapped_.size(); ++k) {
        const size_t index = static_cast<size_t>(mapped_[k].index);
        if (index >= states.size() || mapped_[k].kind == ParamKind::GroupStart) continue;
        const standalone::ParamState& state = states[index];
        std::string label;
        params_[k]->getLabel(label);
        // Labels and enabled states are written only where they differ, so a panel that is already
        // right gets no calls.
        if (!state.label.empty() && label != state.label)
            params_[k]->setLabels(state.label, state.label, state.label);
        if (params_[k]->getIsEnable() != state.enabled) params_[k]->setEnabled(state.enabled);
    }
}

void SkyforkEffect::changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) {
    for (size_t k = 0; k < mapped_.size(); ++k) {
        if (mapped_[k].id != name) continue;
        // Most edits end here without work: only a parameter flagged as relabelling others leads
        // to a new round of states, taken at the time of the edit.
        if ((effect_->params()[static_cast<size_t>(mapped_[k].index)].flags & kReportsChange) != 0)
            ApplyStates(args.time);
        return;
    }
}

// No setting is treated as a pass-through, so the host calls render for every frame it needs.
bool SkyforkEffect::isIdentity(const OFX::IsIdentityArguments&, OFX::Clip*&, double&) {
    return false;
}

// The output covers the whole frame whatever the parameters are, the same extent that render
// paints.
bool SkyforkEffect::getRegionOfDefinition(const OFX::RegionOfDefinitionArguments& args, OfxRectD& rod) {
    const Frame frame = FrameAt(args.time);
    rod = {frame.extent.x1, frame.extent.y1, frame.extent.x2, frame.extent.y2};
    return true;
}

void SkyforkEffect::getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args,
                                         OFX::RegionOfInterestSetter& rois) {
    // The bolt reads the layer anywhere: whatever the window, all of it.
    if (source_ == nullptr || !source_->isConnected()) return;
    rois.setRegionOfInterest(*source_, source_->getRegionOfDefinition(args.time));
}

void SkyforkEffect::getClipPreferences(OFX::ClipPreferencesSetter& prefs) {
    // Tells the host that colours in the output are not multiplied by alpha, so that it composites
    // them accordingly.
    prefs.setOutputPremultiplication(OFX::eImageUnPreMultiplied);
}

void SkyforkEffect::render(const OFX::RenderArguments& args) {
    // Held to the end, because session_, layer_, rendered_ and the cache fields are shared by all
    // renders of this instance.
    std::lock_guard<std::mutex> guard(renderLock_);
    std::unique_ptr<OFX::Image> dest(output_->fetchImage(args.time));
    if (!dest) OFX::throwSuiteStatusException(kOfxStatFailed);
    // Borrows dest's pixels, so dest has to live until WriteWindow is done.
    const HostImage out = Describe(*dest);

    const Frame frame = FrameAt(args.time);
    // Checked before any image is sized from the frame, so an empty or oversized extent ends as a
    // message naming the limits.
    if (frame.width < 1 || frame.height < 1 || frame.width > kMaxImageSide || frame.height > kMaxImageSide)
        FailFrame("a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                  " pixels is outside 1 to " + std::to_string(kMaxImageSide) + " per side");
    // One downsample for both axes: the x scale's (hosts scale both alike).
    const Downsample ds = DownsampleFor(args.renderScale.x, kMaxDownsample);
    const Grid grid{ScaledBounds(frame, args.renderScale.x, args.renderScale.y), args.renderScale.x,
                    args.renderScale.y};

    std::unique_ptr<OFX::Image> src;
    if (source_ != nullptr && source_->isConnected()) src.reset(source_->fetchImage(args.time));
    if (src) {
        if (src->getPixelDepth() != dest->getPixelDepth())
            OFX::throwSuiteStatusException(kOfxStatErrImageFormat);
        // A connected source may still yield no image at this time; that case takes the other
        // branch and paints on a transparent layer.
        ReadLayer(Describe(*src), frame, grid, layer_);
    } else {
        ReadLayer(HostImage{}, frame, grid, layer_);  // a generator paints on a transparent frame
    }

    std::vector<std::string> refused;
    const standalone::ValueSet values = ValuesAt(args.time, frame, refused, true);
    // The layer is read again on every call, so changed source pixels are noticed even when no
    // parameter moved; the full pixel comparison comes last, after the cheap tests. The render
    // scale is not part of the match: two scales with the same n share one picture. A host asking
    // for four tiles of a frame gets one paint and four window writes.
    const bool painted = cached_ && ds.n == cachedDownsample_ && values.values() == cachedValues_ &&
                         layer_.width == cachedLayer_.width && layer_.height == cachedLayer_.height &&
                         layer_.rgba == cachedLayer_.rgba;
    if (!painted) {
        // Cleared before rendered_ is touched, so a cancelled or failed paint cannot leave a
        // half-made picture that a later call takes for a match.
        cached_ = false;
        if (abort()) return;
        standalone::RenderResult result;
        // A cancel may be left over from an earlier frame. It is cleared before the watch starts;
        // done afterwards, it could wipe out a stop meant for this frame.
        session_->ClearCancel();
        try {
            // Lives only inside the try block, so its thread is joined before the result is
            // examined or an exception is handled.
            AbortWatch watch(*this, *session_);
            // Both in the effect's own order: at full resolution it paints
            // straight into rendered_, with no copy on either side.
            standalone::ConstRgbaView layer = std::as_const(layer_).view();
            layer.order = standalone::PixelOrder::Argb;
            // Rounded up, so a partial last column or row still gets a pixel: at n = 2 a width of
            // 1921 gives 961, and 1920 gives 960.
            const int32_t width = (frame.width + ds.n - 1) / ds.n, height = (frame.height + ds.n - 1) / ds.n;
            rendered_.Resize(width, height);
            standalone::RgbaView out = rendered_.view();
            out.order = standalone::PixelOrder::Argb;
            result = session_->Render(values, layer, ds.n, out);
        } catch (const std::exception& e) {
            FailFrame(e.what());
        }
        // Tested before ok(), so a stopped frame returns quietly and does not put up an error.
        if (result.cancelled) return;  // the host stopped the frame: nothing to write
        if (!result.ok()) FailFrame(result.Describe());
        // Swapping keeps the layer just painted as the cache key without copying it; layer_ takes
        // the old buffer, which the next ReadLayer fills again.
        std::swap(layer_, cachedLayer_);
        cachedValues_ = values.values();
        cachedDownsample_ = ds.n;
        cached_ = true;
    }
    // Runs for cached pictures too, so the warning follows the current values; a cancelled or
    // failed frame never gets here.
    Report(refused);
    WriteWindow(std::as_const(rendered_).view(), ds.n, grid,
                {args.renderWindow.x1, args.renderWindow.y1, args.renderWindow.x2, args.renderWindow.y2},
                out);
}

OFX::ImageEffect* SkyforkFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) {
    std::shared_ptr<const standalone::Effect> effect = SharedEffect();
    // Checked here because the constructor dereferences the effect in its initialiser list. The
    // new instance passes to the support library, which deletes it when the host destroys the
    // instance.
    if (effect == nullptr) OFX::throwSuiteStatusException(kOfxStatFailed);
    return new SkyforkEffect(handle, context, std::move(effect));
}

}  // namespace skyfork::openfx
