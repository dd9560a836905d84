// Help laid out for its reader: filled to the terminal's width, or to the
// manual's when written to a pipe, with hand-made tables and examples kept.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "help_format.h"

namespace skyfork::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct FillCase {
    const char* what;
    const char* text;
    size_t width;
    const char* filled;
};

const FillCase kFillCases[] = {
    {"a paragraph's lines run together and fill the width", "one two\nthree four five six", 14,
     "one two three\nfour five six"},
    {"a blank line ends a paragraph and stays", "one two\n\nthree four", 20, "one two\n\nthree four"},
    {"a line starting with a space is kept as written", "Forms:\n  a     b\n  c     d\nafter", 20,
     "Forms:\n  a     b\n  c     d\nafter"},
    {"a kept line too wide is filled, its later lines further in", "  raw: bare frames, no container", 16,
     "  raw: bare\n    frames, no\n    container"},
    {"a word wider than the width stands alone", "see averyveryverylongword here", 10,
     "see\naveryveryverylongword\nhere"},
    {"runs of spaces inside a paragraph count once", "one   two", 20, "one two"},
    {"characters, not bytes, are counted", "éé éé éé", 5, "éé éé\néé"},
    {"a text that ends with a newline keeps it", "one\n", 20, "one\n"},
    {"nothing stays nothing", "", 20, ""},
};

TEST(FillText, LaysTextOutInTheWidth) {
    for (const FillCase& c : kFillCases)
        EXPECT_EQ(FillText(c.text, c.width), c.filled) << c.what;
}

struct WidthCase {
    const char* columns;  // $COLUMNS, or null when unset
    int terminal;         // 0: standard output is no terminal
    int width;
};

TEST(HelpWidth, ComesFromColumnsThenTheTerminalWithinBounds) {
    const WidthCase cases[] = {
        {nullptr, 0, kDefaultHelpWidth},  // a pipe: the manual's width
        {nullptr, 60, 60},                // the terminal's
        {nullptr, 300, kMaxHelpWidth},    // a wide terminal: prose stays readable
        {nullptr, 20, kMinHelpWidth},     // a narrow one: descriptions keep some room
        {"72", 0, 72},                    // $COLUMNS wins over a pipe
        {"72", 200, 72},                  // and over the terminal
        {"9999999999999", 0, kMaxHelpWidth},
        {"10", 0, kMinHelpWidth},
        {"", 90, 90},  // empty, not a number, or not positive: ignored
        {"wide", 0, kDefaultHelpWidth},
        {"80x", 50, 50},
        {"-5", 0, kDefaultHelpWidth},
    };
    for (const WidthCase& c : cases)
        EXPECT_EQ(HelpWidthFor(c.columns, c.terminal), c.width)
            << (c.columns ? c.columns : "(unset)") << ", " << c.terminal;
}

// The command's help for args with $COLUMNS set, read through a pipe.
std::string Help(const std::string& args, const char* columns) {
    std::string command = std::string("COLUMNS=") + columns + " '" SKYFORK_CLI_PATH "' " + args + " --help";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    return out;
}

size_t WidestLine(const std::string& text) {
    size_t widest = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        widest = std::max(widest, end - start);
        start = end + 1;
    }
    return widest;
}

const char* const kSubcommands[] = {"", "render", "demo", "preview", "params", "about"};

TEST(Help, EveryCommandFitsTheManualsWidthAndUsesAWiderOne) {
    for (const char* sub : kSubcommands) {
        const std::string manual = Help(sub, "72");
        ASSERT_THAT(manual, HasSubstr("Usage: skyfork")) << sub;
        EXPECT_LE(WidestLine(manual), 72u) << "skyfork " << sub << " --help:\n" << manual;
        EXPECT_LE(WidestLine(Help(sub, "100")), 100u) << sub;
    }
    // Descriptions flow into the room a wide terminal gives.
    EXPECT_GT(WidestLine(Help("render", "100")), 80u);
    EXPECT_EQ(Help("render", "100").find("(numbered from\n"), std::string::npos);
}

TEST(Help, KeepsListsAndExamplesAndGivesEachCommandItsOwnFooter) {
    const std::string render = Help("render", "72");
    EXPECT_THAT(render, HasSubstr("  prores: ProRes 4444 with alpha\n"));
    EXPECT_THAT(render, Not(HasSubstr("alpha qtrle:")));
    EXPECT_THAT(render, HasSubstr("\n  checkbox  on, off, true, false    \"Composite on Original=on\"\n"));
    EXPECT_THAT(render, HasSubstr("Exit codes"));
    EXPECT_THAT(Help("", "72"), HasSubstr("\n  skyfork params --json\n"));
    // The main examples are the main help's, not repeated under each command.
    for (const char* sub : {"render", "demo", "preview", "params", "about"})
        EXPECT_THAT(Help(sub, "72"), Not(HasSubstr("skyfork render --size 1280x720"))) << sub;
}

}  // namespace
}  // namespace skyfork::cli
