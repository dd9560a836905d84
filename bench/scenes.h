// The frames the benchmarks measure, set up as a user would set them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"

namespace skyfork::bench {

struct Scene {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<standalone::Assignment> settings;
};

// "Defaults1080p", "Heavy2160p" (wide glow, many forks, spline paths),
// "Worst1080p" and "Worst2160p" (the extremes' worst case).
const Scene& FindScene(const std::string& name);
std::vector<std::string> SceneNames();

// The scene's values for effect.
standalone::ValueSet SceneValues(const std::shared_ptr<const standalone::Effect>& effect, const Scene& scene);

}  // namespace skyfork::bench
