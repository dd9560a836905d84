#include <cstdio>
#include <iostream>

#include "commands.h"
#include "errors.h"
#include "listing.h"
#include "plugin_loader.h"
#include "skyfork/standalone/ffmpeg_params.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/preset_file.h"
#include "skyfork/standalone/render_line.h"
#include "skyfork/standalone/text.h"

namespace skyfork::cli {

namespace {

void PrintFrei0rParams(const std::shared_ptr<const standalone::Effect>& effect, const ParamsArgs& args) {
    const standalone::Size size = args.size.empty() ? standalone::Size{} : standalone::ParseSize(args.size);
    const standalone::ValueSet defaults = standalone::StartingValues(effect, standalone::Placement::OverClip);
    standalone::ValueSet base = defaults;
    try {
        if (!args.preset.empty()) {
            const standalone::Preset preset = standalone::ReadPreset(args.preset);
            base.Apply(preset.values);
            // The editor keys its own parameters; a list of values holds no animation.
            if (preset.animated())
                std::fprintf(
                    stderr,
                    "skyfork params: %s: its keys and crawl are not part of the filter's values; key "
                    "the parameters in the editor\n",
                    args.preset.c_str());
        }
        standalone::ValueSet values = base;
        std::vector<standalone::Assignment> sets;
        for (const std::string& text : args.sets)
            sets.push_back(standalone::ParseAssignment(text, "--set " + standalone::Quoted(text)));
        values.Apply(sets);
        const std::vector<standalone::frei0r::FreiParam> table =
            standalone::frei0r::BuildParamTable(effect->params());
        const std::string argument = standalone::frei0r::FfmpegFilterArgument(
            table, values, defaults, base, args.preset, size.width, size.height);
        std::cout << Frei0rTable(table, values, size.width, size.height) << "\n-vf "
                  << standalone::ShellQuote(argument) << "\n";
    } catch (const standalone::ValueError& e) {
        throw standalone::ValueError(e.what());
    }
}

}  // namespace

void RunParamsCommand(const GlobalArgs& global, const ParamsArgs& args) {
    std::shared_ptr<const standalone::Effect> effect = LoadEffect(global.plugin, global.catalogue);
    if (!args.frei0r && (!args.preset.empty() || !args.sets.empty() || !args.size.empty()))
        throw standalone::ValueError(
            "--preset, --set and --size go with --frei0r (see skyfork params --help)");
    if (args.frei0r) return PrintFrei0rParams(effect, args);
    const bool json = args.json;
    if (json)
        std::cout << ParamsJson(effect->params(), Relabellings(effect))
                         .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                  << "\n";
    else
        std::cout << ParamsTable(effect->params(), Relabellings(effect));
}

void RunAboutCommand(const GlobalArgs& global) {
    std::shared_ptr<const standalone::Effect> effect = LoadEffect(global.plugin, global.catalogue);
    try {
        std::cout << effect->AboutShown() << "\n";
    } catch (const standalone::HostError& e) {
        throw standalone::HostError(e.what());
    }
}

}  // namespace skyfork::cli
