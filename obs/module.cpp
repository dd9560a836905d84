// The OBS Studio module: loads the effect once and registers the filter.
#include <obs-module.h>

#include "filter.h"
#include "skyfork/standalone/effect.h"

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_name(void) {
    return "Skyfork";
}

MODULE_EXPORT const char* obs_module_description(void) {
    return "Animated, branching, glowing lightning painted into video sources";
}

bool obs_module_load(void) {
    namespace sa = skyfork::standalone;
    try {
        // OBS hands a filter one frame at a time: each gets the CPUs.
        skyfork::obs::SetFilterEffect(
            sa::Effect::Locate("", sa::Effect::ModuleFolder(), "", sa::RenderThreads::ForCores(1)));
    } catch (const std::exception& e) {
        blog(LOG_ERROR,
             "[skyfork] cannot load the effect library libskyfork.so: %s; set SKYFORK_PLUGIN to its path",
             e.what());
        return false;
    }
    static const obs_source_info info = skyfork::obs::FilterInfo();
    obs_register_source(&info);
    return true;
}

void obs_module_unload(void) {
    skyfork::obs::SetFilterEffect(nullptr);
}
