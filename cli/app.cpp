#include "app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#include "help_format.h"
#include "interrupt.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/stop.h"
#include "suggest.h"

namespace skyfork::cli {
namespace {

constexpr const char* kFooter = R"(Examples:
  skyfork demo
  skyfork render --size 1280x720 --set "Lightning Type=Strike" \
      --out strike.png
  skyfork render --input plate.png --preset storm.json --out lit.png
  skyfork render --frames 0-47 --key "Conductivity State@0=0" \
      --key "Conductivity State@47=2.4" --out bolt.mov
  skyfork render --input sky.mp4 --matte tower.png \
      --set "Alpha Obstacle=40" --out lit.mov
  skyfork preview --input plate.png --out renders --open
  skyfork params --json)";

// Goes to standard error because standard output may be carrying the video stream of "--out -".
void PrintError(const std::string& message) {
    std::fprintf(stderr, "skyfork: %s\n", message.c_str());
}

// Prints a failed command's message and gives its exit code. After a
// terminating signal, whatever failed failed because of it (a child it
// stopped, a wait it cut short): the command was interrupted.
int Outcome(int code, const std::string& message) {
    if (!standalone::StopRequested()) {
        PrintError(message);
        return code;
    }
    PrintError(code == kExitInterrupted ? message : "interrupted; no output was written");
    return SignalExitCode();
}

// code, once standard output is flushed; a failure if it cannot be: a
// listing, help or statistics cut short by a full disk or a closed
// descriptor must not end as a success with half a file.
int FinishStandardOutput(int code) {
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return code;
    const int error = errno;
    PrintError(std::string("cannot write standard output: ") +
               (error != 0 ? std::strerror(error) : "a write failed") + "; what it holds is incomplete");
    return code == kExitOk ? kExitFailure : code;
}

// The name of an option given an empty value, or "". Left unchecked, an
// empty value reads as an option not given: "--chunk \"$TASK\"" with TASK
// unset would render every frame in every task.
std::string OptionGivenEmpty(const CLI::App& app) {
    std::vector<const CLI::App*> commands = {&app};
    for (const CLI::App* command : app.get_subcommands())
        commands.push_back(command);
    for (const CLI::App* command : commands)
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_type_size_max() == 0) continue;  // a flag
            for (const std::string& value : option->results())
                if (value.empty()) return option->get_name();
        }
    return "";
}

}  // namespace

#ifndef SKYFORK_WITH_TRACKING
// Built without the tracker: no track command.
std::unique_ptr<Subcommand> TrackCommand() {
    return nullptr;
}
#endif

std::vector<std::unique_ptr<Subcommand>> Subcommands() {
    std::vector<std::unique_ptr<Subcommand>> list;
    list.push_back(RenderCommand());
    list.push_back(DemoCommand());
    list.push_back(PreviewCommand());
    list.push_back(ParamsCommand());
    if (auto track = TrackCommand()) list.push_back(std::move(track));
    list.push_back(AboutCommand());
    return list;
}

int RunApp(int argc, char** argv) {
    CLI::App app{"skyfork: animated branching lightning, rendered through the Skyfork plug-in", "skyfork"};
    // Before the subcommands, which take their parent's formatter when made.
    app.formatter(MakeHelpFormatter(HelpWidth()));
    app.set_version_flag("--version", std::string("skyfork ") + SKYFORK_VERSION);
    app.require_subcommand(1);
    GlobalArgs global;
    global.words.assign(argv, argv + argc);
    app.add_option(
        "--plugin", global.plugin,
        "plug-in library (default: $SKYFORK_PLUGIN, else ../lib/libskyfork.so beside the command, else the "
        "installed one)");
    app.add_option("--lang", global.catalogue,
                   "translation catalogue: a JSON object of string keys to texts");

    std::vector<std::unique_ptr<Subcommand>> commands = Subcommands();
    std::vector<CLI::App*> parsedBy;
    for (const auto& command : commands)
        parsedBy.push_back(command->Add(app));
    // After the subcommands, which would each take it as their own when made.
    app.footer(kFooter);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::ParseError& e) {
        // A mistyped word explains most refusals better than what it led to ("--out is required").
        std::string message = DescribeUnknownWord(app, argc, argv);
        if (message.empty()) message = e.what();
        if (message.empty()) message = "bad arguments";
        PrintError(message + " (see skyfork --help)");
        return kExitUsage;
    }

    if (std::string name = OptionGivenEmpty(app); !name.empty()) {
        PrintError(name + " was given an empty value: give it one, or leave the option out (see skyfork " +
                   "--help)");
        return kExitUsage;
    }

    const int code = [&] {
        try {
            for (size_t i = 0; i < commands.size(); ++i) {
                if (!parsedBy[i]->parsed()) continue;
                if (commands[i]->stopsOnSignal()) InstallSignalHandlers();
                commands[i]->Run(global);
            }
            return kExitOk;
        } catch (const standalone::ValueError& e) {
            return Outcome(kExitUsage, e.what());
        } catch (const standalone::Interrupted& e) {
            return Outcome(kExitInterrupted, e.what());
        } catch (const standalone::HostError& e) {
            return Outcome(kExitFailure, e.what());
        } catch (const std::bad_alloc&) {
            return Outcome(kExitFailure,
                           "out of memory; try a smaller --size, a --downsample or fewer --jobs");
        } catch (const std::exception& e) {
            return Outcome(kExitFailure, e.what());
        } catch (...) {
            return Outcome(kExitFailure, "unexpected failure");
        }
    }();
    return FinishStandardOutput(code);
}

}  // namespace skyfork::cli
