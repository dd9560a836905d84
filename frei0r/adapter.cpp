// The frei0r entry points. Nothing thrown may reach ffmpeg or MLT, so each
// ends in a catch-all; every instance pointer, index and buffer the host
// hands over is checked before use.
#include "frei0r_api.h"

#include <new>

#include "effect_library.h"
#include "host_kind.h"
#include "instance.h"
#include "report.h"

#define SKYFORK_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using skyfork::frei0r::Instance;
using skyfork::frei0r::Library;

// The project's version, which follows the effect's own.
constexpr int kVersionMajor = SKYFORK_VERSION_MAJOR;
constexpr int kVersionMinor = SKYFORK_VERSION_MINOR;

Instance* AsInstance(f0r_instance_t instance) {
    return static_cast<Instance*>(instance);
}

}  // namespace

// Loading may take a moment (the effect's set-up); it happens once per
// process, and deinit keeps it for the next init of the same process.
SKYFORK_FREI0R_EXPORT int f0r_init(void) {
    try {
        Library();
        return 1;
    } catch (...) {
        return 0;
    }
}

SKYFORK_FREI0R_EXPORT void f0r_deinit(void) {}

SKYFORK_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (info == nullptr) return;
    int count = 0;
    try {
        count = static_cast<int>(Library().params.size());
    } catch (...) {}
    info->name = "Skyfork";
    info->author = "The Skyfork developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = kVersionMajor;
    info->minor_version = kVersionMinor;
    info->num_params = count;
    info->explanation = "Animated branching lightning bolts painted over the frame";
}

SKYFORK_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    if (info == nullptr) return;
    try {
        const auto& params = Library().params;
        if (param_index < 0 || static_cast<size_t>(param_index) >= params.size()) {
            skyfork::frei0r::Report("no parameter " + std::to_string(param_index) + " to describe");
            return;
        }
        const auto& p = params[static_cast<size_t>(param_index)];
        info->name = p.name.c_str();
        // ffmpeg parses each position by its type, refusing an empty one:
        // given text, the adapter reads ffmpeg's forms itself (host_kind.h).
        info->type =
            skyfork::frei0r::DetectedHost() == skyfork::frei0r::HostKind::Ffmpeg ? F0R_PARAM_STRING : p.type;
        info->explanation = p.explanation.c_str();
    } catch (...) {}
}

SKYFORK_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    try {
        return new Instance(Library(), width, height);
    } catch (...) {
        skyfork::frei0r::Report("cannot create an instance: out of memory");
        return nullptr;
    }
}

SKYFORK_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
    try {
        delete AsInstance(instance);
    } catch (...) {}
}

SKYFORK_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    if (instance == nullptr) return;
    try {
        AsInstance(instance)->SetParam(param, param_index);
    } catch (...) {}
}

SKYFORK_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    if (instance == nullptr) return;
    try {
        AsInstance(instance)->GetParam(param, param_index);
    } catch (...) {}
}

SKYFORK_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                                      uint32_t* outframe) {
    if (instance == nullptr) return;
    try {
        AsInstance(instance)->Update(time, inframe, outframe);
    } catch (...) {}
}
