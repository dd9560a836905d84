// The `skyfork render` line that renders what a page shows: the input the
// page was given, every value that differs from its default as --set, and
// every key as --key. The preview's "Copy command" prints it and its Render
// runs it; the playground downloads it.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/page_model.h"

namespace skyfork::standalone {

// What the page renders onto, repeated in every render line.
struct RenderInput {
    std::string program;              // the skyfork binary as a shell finds it
    std::string executable;           // its absolute path, for running it
    std::vector<std::string> global;  // --plugin, --lang
    std::vector<std::string> input;   // --input FILE or --size WxH
    // What the command line fixed beside the input: --matte FILE,
    // --matte-channel, --motion-blur.
    std::vector<std::string> footage;
    double fps = 25;
};

// The arguments after the program: render, the input, the values and keys,
// --frames first-last and --out. values must have passed PageModel::Parse.
std::vector<std::string> RenderArguments(const PageModel& model, const RenderInput& input,
                                         const PageValues& values, const std::vector<PageKey>& keys,
                                         int first, int last, const std::string& out);

// One argument quoted for a POSIX shell; plain words stay as they are.
std::string ShellQuote(const std::string& word);
// The program and its arguments as one line a shell runs.
std::string ShellLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace skyfork::standalone
