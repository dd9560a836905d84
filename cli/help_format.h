// Help laid out for the width it is read at: the terminal's, or the manual
// page's when written to a file or a pipe (help2man reads it from one).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace skyfork::cli {

// Columns when standard output is no terminal and $COLUMNS says nothing.
constexpr int kDefaultHelpWidth = 80;
// Narrower, and descriptions would have no room beside the option names.
constexpr int kMinHelpWidth = 40;
// Wider lines of prose read badly, however wide the terminal.
constexpr int kMaxHelpWidth = 100;

// The width for help: columnsVariable ($COLUMNS) when it is a number, else
// terminalColumns when standard output is a terminal (0: it is not), else
// kDefaultHelpWidth; always within kMinHelpWidth..kMaxHelpWidth.
int HelpWidthFor(const char* columnsVariable, int terminalColumns);
// HelpWidthFor this process's $COLUMNS and standard output.
int HelpWidth();

// text laid out in width columns. Lines that start with a space are laid
// out by hand (tables, lists, examples) and kept as written where they fit;
// one too wide is filled, its later lines two columns further in than its
// first (so lay examples out to fit 72 columns, the manual's). The other
// lines run together into paragraphs, each ended by a blank line or a line
// laid out by hand, and are filled to the width; a word longer than the
// width stands on a line of its own.
std::string FillText(std::string_view text, size_t width);

// lines, each indented as an item of a list, which help keeps a line apiece.
std::string ListLines(const std::string& lines);

// CLI11's help with every description and footer filled to width, option
// descriptions beside the names as long as they fit.
std::shared_ptr<CLI::Formatter> MakeHelpFormatter(int width);

}  // namespace skyfork::cli
