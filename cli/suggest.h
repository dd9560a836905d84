// Answers to a mistyped subcommand or option: the closest one the command
// knows ("skyfork rendr" -> did you mean "render"?).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace skyfork::cli {

// One line about the first word of the command line that app does not know
// (a subcommand or a long option of the subcommand given), naming the closest
// known one where there is one; "" when every word is known.
std::string DescribeUnknownWord(CLI::App& app, int argc, const char* const* argv);

}  // namespace skyfork::cli
