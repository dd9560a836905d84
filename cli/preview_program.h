// `skyfork preview` serves its page from a program of its own,
// skyfork-preview (in libexec/skyfork): only that program links the HTTP
// library, and with it TLS, crypto and compression libraries, so that a
// render never loads them. The command parses the options as always (its
// help, its refusals) and then becomes that program (exec), which parses
// the same words with the same options and serves.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace skyfork::cli {

struct PreviewArgs {
    std::string input;
    std::string size;
    std::string preset;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::string frames;  // the timeline; "" for the whole input or 100 frames
    double fps = 0;      // 0: the input's own rate, else 25
    std::string out;     // the folder Render writes into; "" turns it off
    std::string listen;  // "" for 127.0.0.1
    int port = 8190;
    bool open = false;
    int threads = 0;           // per frame; 0: all cores
    std::string matte;         // where the bolts may go, as render --matte
    std::string matteChannel;  // "" for auto
    std::string motionBlur;    // N[:SHUTTER]; "" for none
};

using PreviewServer = void (*)(const PreviewArgs& args, const GlobalArgs& global);

// Called by the preview program before RunApp: its `preview` then serves
// the page in this process. Otherwise `preview` starts that program.
void ServePreviewWith(PreviewServer serve);

// The preview program's server: serves the page until SIGINT or SIGTERM.
// Throws ValueError and HostError as a subcommand's Run does.
void ServePreview(const PreviewArgs& args, const GlobalArgs& global);

// The name the program is found under, beside the command or installed.
constexpr const char* kPreviewProgram = "skyfork-preview";

}  // namespace skyfork::cli
