// What the command says to a user finding their way: the closest subcommand
// or option to a mistyped one.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Typos, AreAnsweredWithTheClosestKnownWord) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"rendr", "--out", "x.png"}, "unknown command \"rendr\"; did you mean \"render\"?"},
        {{"parms"}, "did you mean \"params\"?"},
        {{"--plugn", "x.so", "about"}, "unknown option --plugn; did you mean \"--plugin\"?"},
        // Reported before the missing --out it caused.
        {{"render", "--ouput", "x.png"}, "unknown option --ouput for render; did you mean \"--out\"?"},
        {{"render", "--size", "8x8", "--frmes=0-3", "--out", "x_%d.png"}, "did you mean \"--frames\"?"},
        {{"render", "--lang", "x.json", "--stat", "--out", "x.png"}, "did you mean \"--stats\"?"},
        {{"demo", "--animat"}, "did you mean \"--animate\"?"},
        {{"render", "--xyzzy", "--out", "x.png"}, "unknown option --xyzzy for render (see"},
        {{"frobnicate"}, "unknown command \"frobnicate\" (see"},
    };
    const std::string dir = FreshDir("typos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        CliResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(ListDir(dir).empty());
    // Known words that merely lack something keep the parser's own message.
    CliResult missing = RunCli({"render", "--size", "8x8"});
    EXPECT_THAT(missing.err, HasSubstr("--out"));
    EXPECT_THAT(missing.err, Not(HasSubstr("did you mean")));
}

}  // namespace
}  // namespace skyfork::testing
