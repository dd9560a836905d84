// One OpenFX instance of the effect: its parameters as the host holds them,
// one effect session, and the render that converts between the two.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"
#include "host_quirks.h"
#include "host_threads.h"
#include "ofxsImageEffect.h"
#include "param_map.h"
#include "skyfork/standalone/effect.h"

namespace skyfork::openfx {

class SkyforkEffect : public OFX::ImageEffect {
public:
    SkyforkEffect(OfxImageEffectHandle handle, OFX::ContextEnum context,
                  std::shared_ptr<const standalone::Effect> effect);

    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip,
                    double& identityTime) override;
    bool getRegionOfDefinition(const OFX::RegionOfDefinitionArguments& args, OfxRectD& rod) override;
    void getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args,
                              OFX::RegionOfInterestSetter& rois) override;
    void getClipPreferences(OFX::ClipPreferencesSetter& prefs) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override;

private:
    OFX::Param* FetchParam(const MappedParam& m);
    // The layer's frame at a time: the source's extent, or the project's
    // for a generator.
    Frame FrameAt(double time);
    // Every parameter at a time, points converted to the frame's pixels. A
    // value the effect refuses (out of range, not a number, a choice that is
    // none of the options) is said in refused and the parameter's last good
    // value used instead, the default before it had one. The values a frame
    // is rendered with (rendering) become the last good ones.
    standalone::ValueSet ValuesAt(double time, const Frame& frame, std::vector<std::string>& refused,
                                  bool rendering);
    // The label held for a choice parameter by a host that keeps choices as
    // labels (HostQuirks::choiceLabelProperty), or "".
    std::string HostChoiceLabel(const MappedParam& m) const;
    // Says refusals in the host's messages (a persistent warning where the
    // host has them), each distinct text once; an empty list clears it.
    void Report(const std::vector<std::string>& refused);
    // Fails the frame with message as the host's persistent error.
    [[noreturn]] void FailFrame(const std::string& message);
    // Labels and enabled states as the effect gives them for these values.
    void ApplyStates(double time);

    std::shared_ptr<const standalone::Effect> effect_;
    std::vector<MappedParam> mapped_;
    std::vector<OFX::Param*> params_;  // by mapped_ entry
    OFX::Clip* source_ = nullptr;      // null in the generator context
    OFX::Clip* output_ = nullptr;
    HostQuirks quirks_;
    // The host's suites, for the parameter properties a quirk keeps values in.
    const OfxImageEffectSuiteV1* effectSuite_ = nullptr;
    const OfxParameterSuiteV1* paramSuite_ = nullptr;
    const OfxPropertySuiteV1* propertySuite_ = nullptr;

    std::mutex heldLock_;                                 // held_ and shown_: render and panel threads
    std::vector<std::optional<standalone::Value>> held_;  // by mapped_ entry: the last good value
    // The persistent message the host shows from this instance: "" none,
    // kShowsFailure a failed frame's error, else the refusals said.
    static constexpr const char* kShowsFailure = "\n";
    std::string shown_;

    std::mutex renderLock_;  // one render at a time through the session
    HostThreads threads_;    // before session_, which borrows it
    std::unique_ptr<standalone::Instance> session_;
    standalone::RgbaImage layer_, rendered_;
    // What rendered_ was made from: a host asking for the same frame window
    // by window (tiles) gets it painted once.
    bool cached_ = false;
    standalone::RgbaImage cachedLayer_;
    std::vector<standalone::Value> cachedValues_;
    int cachedDownsample_ = 0;
};

}  // namespace skyfork::openfx
