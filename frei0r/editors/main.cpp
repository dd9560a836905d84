// skyfork-editor-files: writes the editors' descriptions of the frei0r
// adapter from the effect's own declarations, at build time, so that they
// always match the adapter built beside them.
//   skyfork-editor-files PLUGIN HELP_JS KIND=OUT...
// KIND is kdenlive (frei0r_skyfork.xml), shotcut-meta (meta.qml) or
// shotcut-params (params.js).
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "../kdenlive/effect_xml.h"
#include "../shotcut/filter_files.h"
#include "editor_params.h"
#include "skyfork/standalone/effect.h"

#ifndef SKYFORK_VERSION_MAJOR
#error "SKYFORK_VERSION_MAJOR and SKYFORK_VERSION_MINOR come from the build"
#endif

namespace {

using namespace skyfork;

// Written beside and renamed over, so that a failed run leaves no half file.
void WriteFile(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) throw std::runtime_error("cannot write " + part);
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace " + path);
}

int Run(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: skyfork-editor-files PLUGIN HELP_JS KIND=OUT...\n"
                     "  HELP_JS: the preview page's explanations (preview/web/help.js)\n"
                     "  KIND: kdenlive, shotcut-meta or shotcut-params\n");
        return 2;
    }
    const std::shared_ptr<const standalone::Effect> effect = standalone::Effect::Load(argv[1]);
    std::ifstream help(argv[2], std::ios::binary);
    const std::string helpText((std::istreambuf_iterator<char>(help)), std::istreambuf_iterator<char>());
    if (!help) throw std::runtime_error(std::string("cannot read ") + argv[2]);
    const std::vector<frei0r::FreiParam> table = frei0r::BuildParamTable(effect->params(), true);
    const frei0r::Explanations explanations = frei0r::ParseExplanations(helpText);
    // Kdenlive shows a stored value times a factor; Shotcut shows it as it is.
    const std::vector<frei0r::EditorParam> kdenlive =
        frei0r::EditorParams(table, effect, explanations, frei0r::Units::Scaled);
    const std::vector<frei0r::EditorParam> shotcut =
        frei0r::EditorParams(table, effect, explanations, frei0r::Units::Shown);
    const std::string version =
        std::to_string(SKYFORK_VERSION_MAJOR) + "." + std::to_string(SKYFORK_VERSION_MINOR);
    const std::map<std::string, std::function<std::string()>> writers = {
        {"kdenlive", [&] { return frei0r::KdenliveEffectXml(kdenlive, version); }},
        {"shotcut-meta", [&] { return frei0r::ShotcutMetaQml(shotcut, version); }},
        {"shotcut-params", [&] { return frei0r::ShotcutParamsJs(shotcut); }},
    };
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        auto writer = eq == std::string::npos ? writers.end() : writers.find(arg.substr(0, eq));
        if (writer == writers.end() || eq + 1 == arg.size()) {
            std::fprintf(
                stderr,
                "skyfork-editor-files: \"%s\" is not KIND=OUT (kdenlive, shotcut-meta, shotcut-params)\n",
                arg.c_str());
            return 2;
        }
        WriteFile(arg.substr(eq + 1), writer->second());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skyfork-editor-files: %s\n", e.what());
        return 1;
    }
}
