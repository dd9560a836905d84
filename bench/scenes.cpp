/*
 * Holds the named benchmark frames in one table and turns a frame's textual settings into
 * parameter values for a loaded effect. A benchmark looks a scene up by name, takes its size from
 * it, and passes it on to get the values.
 */
#include "scenes.h"

#include <map>

namespace skyfork::bench {

namespace {

// The most work the extremes' combinations make.
std::vector<standalone::Assignment> Worst() {
    // Values are text, as a user would type them; "bench" fills the last field of each assignment.
    return {{"Lightning Type", "Two-Way Strike", "bench"},
            {"Forking", "1", "bench"},
            {"Fork Strength", "100", "bench"},
            {"Glow Radius", "400", "bench"},
            {"Complexity", "10", "bench"},
            {"Min. Forkdistance", "8", "bench"},
            {"Decay", "0", "bench"},
            {"Core Radius", "40", "bench"}};
}

// Built on first call, so benchmarks that register during static initialisation can list the
// scenes whichever source is initialised first.
const std::map<std::string, Scene>& Scenes() {
    static const std::map<std::string, Scene> scenes{
        {"Defaults1080p", Scene{1920, 1080, {}}},
        {"Heavy2160p", Scene{3840,
                             2160,
                             {{"Glow Radius", "200", "bench"},
                              {"Forking", "0.6", "bench"},
                              {"Complexity", "10", "bench"},
                              {"Fractal Type", "Spline", "bench"}}}},
        {"Worst1080p", Scene{1920, 1080, Worst()}},
        {"Worst2160p", Scene{3840, 2160, Worst()}},
    };
    return scenes;
}

}  // namespace

const Scene& FindScene(const std::string& name) {
    // An unknown name throws std::out_of_range.
    return Scenes().at(name);
}

std::vector<std::string> SceneNames() {
    std::vector<std::string> names;
    // The map is sorted, so names come out alphabetically, not as written above.
    for (const auto& [name, scene] : Scenes())
        names.push_back(name);
    return names;
}

standalone::ValueSet SceneValues(const std::shared_ptr<const standalone::Effect>& effect,
                                 const Scene& scene) {
    standalone::ValueSet values(effect);
    values.Apply(scene.settings);
    return values;
}

}  // namespace skyfork::bench
