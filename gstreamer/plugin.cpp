// The GStreamer plug-in: its description and the one element it registers.
#include <gst/gst.h>

#include <string>
#include <vector>

#include "element.h"
#include "skyfork/standalone/effect.h"

namespace {

// The registry keeps what it learnt of a plug-in until the plug-in changes;
// it must look again when the effect library, or the variable that names
// it, does.
void DependOnTheEffect(GstPlugin* plugin) {
    std::vector<std::string> folders;
    for (const std::string& path :
         skyfork::standalone::Effect::PluginCandidates("", skyfork::standalone::Effect::ModuleFolder())) {
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) folders.push_back(path.substr(0, slash));
    }
    std::vector<const gchar*> paths;
    for (const std::string& folder : folders)
        paths.push_back(folder.c_str());
    paths.push_back(nullptr);
    const gchar* variables[] = {"SKYFORK_PLUGIN", nullptr};
    const gchar* names[] = {"libskyfork.so", nullptr};
    gst_plugin_add_dependency(plugin, variables, paths.data(), names, GST_PLUGIN_DEPENDENCY_FLAG_NONE);
}

gboolean PluginInit(GstPlugin* plugin) {
    try {
        DependOnTheEffect(plugin);
    } catch (const std::exception&) {
        // Without it the registry only looks again when this file changes.
    }
    return skyfork::gst::RegisterElement(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, skyfork,
                  "Skyfork: animated, branching, glowing lightning painted into video", PluginInit,
                  SKYFORK_VERSION, "GPL", "Skyfork", "file:///usr/share/doc/skyfork/")
