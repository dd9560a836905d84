// The render line of "Copy command": quoted so a POSIX shell hands the
// renderer each argument as it was, and holding only what differs from the
// defaults, keys included.
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "command_line.h"

namespace skyfork::preview {
namespace {

using ::testing::ElementsAre;

// What sh makes of the line: each argument on its own line.
std::string ShellSplit(const std::string& line) {
    std::string script = "for a in " + line + "; do printf '%s\\n' \"$a\"; done";
    std::string command = "sh -c " + ShellQuote(script);
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe) pclose(pipe);
    return out;
}

TEST(CommandLine, EveryArgumentSurvivesTheShell) {
    const char* kWords[] = {
        "plain", "Core Opacity=75", "it's", "$HOME", "`id`",          "a\"b",       "back\\slash", "*",
        "~",     "semi;colon",      "100%", "",      "Origin=960,40", "two\nlines",
    };
    for (const char* word : kWords) {
        EXPECT_EQ(ShellSplit(ShellQuote(word)), std::string(word) + "\n") << "word: " << word;
    }
}

class RenderLine : public ::testing::Test {
protected:
    void SetUp() override {
        bridge_ = std::make_unique<EffectBridge>(standalone::Effect::Load(SKYFORK_PLUGIN_PATH), 320, 180);
        input_.size = "320x180";
        input_.fps = 24;
    }
    std::unique_ptr<EffectBridge> bridge_;
    RenderInput input_;
};

TEST_F(RenderLine, HoldsChangedValuesAndKeys) {
    PageValues values = bridge_->Defaults();
    values[1] = "Omni";
    values[3] = "200,90";  // named by its declared name, valid for every type
    std::vector<PageKey> keys = {{4, 0, "0"}, {4, 47, "4.8"}};
    EXPECT_THAT(
        RenderArguments(*bridge_, input_, values, keys, 0, 47, "out.mp4"),
        ElementsAre("render", "--size", "320x180", "--set", "Lightning Type=Omni", "--set",
                    "Contextual Control=200,90", "--key", "Conductivity State@0=0", "--key",
                    "Conductivity State@47=4.8", "--frames", "0-47", "--fps", "24", "--out", "out.mp4"));
}

TEST_F(RenderLine, OneFrameNeedsNoRate) {
    EXPECT_THAT(RenderArguments(*bridge_, input_, {}, {}, 12, 12, "frame.png"),
                ElementsAre("render", "--size", "320x180", "--frames", "12", "--out", "frame.png"));
}

}  // namespace
}  // namespace skyfork::preview
