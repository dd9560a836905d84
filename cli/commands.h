// The subcommands of the skyfork command. Each declares its own options on
// the app, bound to its own fields, and runs once they are parsed: it throws
// the host library's exceptions (ValueError, HostError, Interrupted), which
// RunApp turns into exit codes, and prints its result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace skyfork::cli {

struct GlobalArgs {
    std::string plugin;              // --plugin
    std::string catalogue;           // --lang
    std::vector<std::string> words;  // the command line as given, the program's name first
};

class Subcommand {
public:
    virtual ~Subcommand() = default;
    // Adds the subcommand and its options to app.
    virtual CLI::App* Add(CLI::App& app) = 0;
    virtual void Run(const GlobalArgs& global) = 0;
    // A terminating signal stops it as an interruption, its files cleaned
    // up, from the start (one that serves until a signal sets that up itself).
    virtual bool stopsOnSignal() const { return false; }
};

std::unique_ptr<Subcommand> RenderCommand();
std::unique_ptr<Subcommand> DemoCommand();
std::unique_ptr<Subcommand> PreviewCommand();
std::unique_ptr<Subcommand> ParamsCommand();
std::unique_ptr<Subcommand> AboutCommand();
// Built with the tracker alone (SKYFORK_TRACKING); null without it.
std::unique_ptr<Subcommand> TrackCommand();

// Every subcommand, in the order --help lists them.
std::vector<std::unique_ptr<Subcommand>> Subcommands();

}  // namespace skyfork::cli
