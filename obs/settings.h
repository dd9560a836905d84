// The filter's settings as OBS keeps them in a scene collection: an obs_data
// keyed by the parameters' stable ids ("core_opacity", a point's "origin_x"
// and "origin_y" in percent of the frame), and the properties view OBS
// builds its dialog from, both made from the effect's declarations. Called
// on OBS's UI thread; no state of their own.
#pragma once

#include <obs-module.h>

#include <memory>
#include <optional>
#include <string>

#include "skyfork/standalone/effect.h"

namespace skyfork::obs {

// The filter's own settings beside the effect's parameters.
constexpr const char* kPresetKey = "preset";  // a JSON preset file
constexpr const char* kCrawlKey = "crawl";    // states per second of the source's time

// The values the filter starts from over a source ("Composite on Original"
// on, as wherever the effect is applied to footage), as OBS's defaults.
void SetDefaults(const standalone::Effect& effect, obs_data_t* settings);

// The dialog: groups as the effect declares them, popups as lists of their
// items, sliders over the ranges the effect takes (where that range is many
// times the effect's own slider's, a box for any value and a slider over
// the useful span, "<id>_slider"), colours with alpha, each
// point as X and Y in percent, the preset as a file and the crawl; the
// second point named and enabled as the lightning type in settings has it,
// and again whenever the type changes. effect must outlive the view.
obs_properties_t* MakeProperties(const std::shared_ptr<const standalone::Effect>& effect,
                                 obs_data_t* settings);

// The values settings stand for: a parameter the user set wins, every other
// takes the preset's value (base), else the starting one. A point of the
// preset in pixels of which the user set one coordinate needs the frame's
// size (0 before there is a frame). A value outside what the effect takes
// throws ValueError naming it.
standalone::ValueSet ValuesOf(const standalone::ValueSet& base, obs_data_t* settings, int32_t width = 0,
                              int32_t height = 0);

// The starting values with a preset's over them ("" for none), its crawl,
// and whether it holds keys, which a live source has no frames for.
struct PresetBase {
    standalone::ValueSet values;
    std::optional<double> crawl;
    bool keyed = false;
};
// Throws ValueError naming the file.
PresetBase ReadPresetBase(const std::shared_ptr<const standalone::Effect>& effect,
                          const std::string& presetPath);

}  // namespace skyfork::obs
