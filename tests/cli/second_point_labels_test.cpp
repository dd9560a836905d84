// The command names the second point as the loaded effect labels it: with a
// test build of the plug-in whose labels differ, a preset and --set take that
// build's labels and render the same frame as the real effect.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

TEST(CommandLabels, FollowThePluginThatIsLoaded) {
    const std::string dir = FreshDir("second_point_labels");
    WriteFile(dir + "/omni.json", R"({"Lightning Type": "Omni", "Direction": [40, 30]})");
    const std::vector<std::string> common = {"render", "--size", "96x54", "-q"};
    auto run = [&](const std::string& plugin, std::vector<std::string> args) {
        std::vector<std::string> all = {"--plugin", plugin};
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), args.begin(), args.end());
        return RunCli(all);
    };
    // The relabelled build's "Direction" is the radial types' label: valid for
    // the preset's Omni, and still after --set turns the type to Strike.
    CliResult relabelled =
        run(SKYFORK_RELABEL_PLUGIN_PATH,
            {"--preset", dir + "/omni.json", "--set", "Lightning Type=Strike", "--out", dir + "/a.png"});
    ASSERT_EQ(relabelled.exitCode, 0) << relabelled.err;
    CliResult real = run(SKYFORK_PLUGIN_PATH, {"--set", "Lightning Type=Strike", "--set", "Direction=40,30",
                                               "--out", dir + "/b.png"});
    ASSERT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(ReadFile(dir + "/a.png"), ReadFile(dir + "/b.png"));

    CliResult refused = run(SKYFORK_RELABEL_PLUGIN_PATH, {"--set", "Lightning Type=Strike", "--set",
                                                          "Direction=1,1", "--out", dir + "/c.png"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("the second point is \"Outer Radius\""));
}

}  // namespace
}  // namespace skyfork::testing
