/*
 * Prints what the loaded effect says of itself: its parameters, as a table, as JSON or as ffmpeg's
 * frei0r arguments, and its about text. Each command's Run loads the effect with the global
 * plug-in and catalogue, then writes to std::cout, which RunApp flushes and checks afterwards.
 * Neither command overrides stopsOnSignal, so RunApp installs no signal handlers for them. Only
 * the frei0r listing reads a preset or values; the other forms show the effect's parameters alone.
 */
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "errors.h"
#include "listing.h"
#include "plugin_loader.h"
#include "skyfork/standalone/ffmpeg_params.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/param_listing.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/preset_file.h"
#include "skyfork/standalone/render_line.h"
#include "skyfork/standalone/text.h"

namespace skyfork::cli {
namespace {

// Shown through the help formatter, which refills lines that start at the margin and keeps the
// indented ones where they fit. Text added right below "Examples:" without an indent would be
// joined to it.
constexpr const char* kParamsHelp = R"(With --frei0r: the frei0r filter's parameters as ffmpeg takes them, by
position, and the last line the -vf argument that gives the filter the
values of --preset and --set, positions left empty where it keeps its own
(applied to a clip it starts with "Composite on Original" on).

Examples:
  skyfork params
  skyfork params --frei0r --set "Lightning Type=Strike" \
      --set "Glow Radius=30"
  skyfork params --frei0r --preset storm.json --size 1920x1080)";

struct ParamsArgs {
    bool json = false;
    bool frei0r = false;  // ffmpeg's positional list of the frei0r filter, and -vf for these values
    std::string preset;
    std::vector<std::string> sets;
    std::string size;  // the video's WxH, for points given in pixels
};

// Builds three layers of values: defaults, the filter's starting values over a clip; base, those
// with the preset applied; and values, base with each --set on top. The filter argument is made
// from all three, so they must stay separate.
void PrintFrei0rParams(const std::shared_ptr<const standalone::Effect>& effect, const ParamsArgs& args) {
    const standalone::Size size = args.size.empty() ? standalone::Size{} : standalone::ParseSize(args.size);
    const standalone::ValueSet defaults = standalone::StartingValues(effect, standalone::Placement::OverClip);
    standalone::ValueSet base = defaults;
    try {
        if (!args.preset.empty()) {
            const standalone::Preset preset = standalone::ReadPreset(args.preset);
            // Only the preset's plain values are taken. Its animation is reported on stderr, which
            // keeps the listing on standard output free of the notice.
            base.Apply(preset.values);
            // The editor keys its own parameters; a list of values holds no animation.
            if (preset.animated())
                std::fprintf(
                    stderr,
                    "skyfork params: %s: its keys and crawl are not part of the filter's values; key "
                    "the parameters in the editor\n",
                    args.preset.c_str());
        }
        // A copy, so that base still holds the preset's values alone when the argument is built.
        standalone::ValueSet values = base;
        std::vector<standalone::Assignment> sets;
        // The second argument carries the option as it was typed. All texts are parsed before any
        // is applied.
        for (const std::string& text : args.sets)
            sets.push_back(standalone::ParseAssignment(text, "--set " + standalone::Quoted(text)));
        values.Apply(sets);
        const std::vector<standalone::frei0r::FreiParam> table =
            standalone::frei0r::BuildParamTable(effect->params());
        // Built before anything is printed, so a value refused here leaves standard output without
        // half a listing.
        const std::string argument = standalone::frei0r::FfmpegFilterArgument(
            table, values, defaults, base, args.preset, size.width, size.height);
        // The argument is quoted for the shell, so the last line can be pasted into an ffmpeg
        // command.
        std::cout << Frei0rTable(table, values, size.width, size.height) << "\n-vf "
                  << standalone::ShellQuote(argument) << "\n";
    } catch (const standalone::ValueError& e) {
        throw standalone::ValueError(e.what());
    }
}

class Params : public Subcommand {
public:
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand("params", "list the effect's parameters");
        command->footer(kParamsHelp);
        // Global options such as --plugin and --lang may then follow the word params.
        command->fallthrough();
        CLI::Option* jsonFlag =
            command->add_flag("--json", args_.json, "print a JSON array instead of a table");
        // The exclusion makes CLI11 refuse --json with --frei0r while parsing, so Run never has to
        // choose between them.
        command
            ->add_flag("--frei0r", args_.frei0r,
                       "the frei0r filter's parameters in ffmpeg's order, and the -vf argument that\n"
                       "gives it these values (--preset, --set)")
            ->excludes(jsonFlag);
        command->add_option("--preset", args_.preset, "with --frei0r: the preset the filter is given");
        command->add_option("--set", args_.sets,
                            "with --frei0r: \"Name=value\", after the preset; repeatable");
        command->add_option("--size", args_.size,
                            "with --frei0r: the video's WxH, which points given in pixels need");
        return command;
    }
    void Run(const GlobalArgs& global) override;

private:
    ParamsArgs args_;
};

class About : public Subcommand {
public:
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand("about", "print the effect's about text");
        command->fallthrough();
        return command;
    }
    void Run(const GlobalArgs& global) override;
};

void Params::Run(const GlobalArgs& global) {
    std::shared_ptr<const standalone::Effect> effect = LoadEffect(global.plugin, global.catalogue);
    // Refused, not ignored: "skyfork params --size 1920x1080" alone would otherwise print the
    // plain table as if the size had counted. The ValueError ends the command with exit code 2.
    if (!args_.frei0r && (!args_.preset.empty() || !args_.sets.empty() || !args_.size.empty()))
        throw standalone::ValueError(
            "--preset, --set and --size go with --frei0r (see skyfork params --help)");
    if (args_.frei0r) return PrintFrei0rParams(effect, args_);
    const bool json = args_.json;
    // The JSON is indented by two spaces and keeps non-ASCII text as UTF-8. The replace handler
    // puts U+FFFD in place of invalid bytes, where the library's default is to throw.
    if (json)
        std::cout << standalone::ParamsJson(effect->params(), standalone::Relabellings(effect))
                         .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                  << "\n";
    else
        std::cout << ParamsTable(effect->params(), standalone::Relabellings(effect));
}

void About::Run(const GlobalArgs& global) {
    // The catalogue given with --lang goes into the load, so it has to be known before the text is
    // asked for.
    std::shared_ptr<const standalone::Effect> effect = LoadEffect(global.plugin, global.catalogue);
    try {
        std::cout << effect->AboutShown() << "\n";
    } catch (const standalone::HostError& e) {
        throw standalone::HostError(e.what());
    }
}

}  // namespace

std::unique_ptr<Subcommand> ParamsCommand() {
    return std::make_unique<Params>();
}

std::unique_ptr<Subcommand> AboutCommand() {
    return std::make_unique<About>();
}

}  // namespace skyfork::cli
