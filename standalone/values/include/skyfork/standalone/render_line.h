// The `skyfork render` line that renders what a page shows: the input the
// page was given, every value that differs from its default as --set, and
// every key as --key. The preview's "Copy command" prints it and its Render
// runs the same job in-process (TextsOfLook); the playground downloads it.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/page_model.h"

namespace skyfork::standalone {

// What the page renders onto, the same in every render line: the input
// the command line gave (or the size of a transparent layer) and what it
// fixed beside it.
struct RenderInput {
    std::string program;              // the skyfork binary as a shell finds it
    std::vector<std::string> global;  // --plugin, --lang
    std::string input;                // --input FILE; "" for a transparent layer
    std::string size;                 // --size WxH of that layer
    std::string matte;                // --matte FILE; "" for none
    std::string matteChannel;         // --matte-channel; "" for its default
    std::string motionBlur;           // --motion-blur N[:SHUTTER]; "" for none
    double fps = 25;
};

// A page's look over frames first..last in the renderer's own texts: what
// RenderArguments spells out, and what a front-end that runs the job itself
// puts in its request, so that both render the same frames.
struct LookTexts {
    std::vector<std::string> sets;  // "Name=value", each value that differs from the defaults
    std::vector<std::string> keys;  // "Name@frame=value"
    std::string frames;             // "N" or "FIRST-LAST"
    double fps = 0;                 // a range's rate; 0 for one frame
};
// values must have passed PageModel::Parse.
LookTexts TextsOfLook(const PageModel& model, const RenderInput& input, const PageValues& values,
                      const std::vector<PageKey>& keys, int first, int last);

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
