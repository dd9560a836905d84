// The built skyfork command stopped by a signal at each stage that waits on
// something outside it: every terminating signal cleans up as Ctrl-C does,
// stops the encoder or decoder it started, and ends the command promptly
// with 128 + the signal's number.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "skyfork/standalone/output.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// Generous: the bound is "promptly", not a speed, on a loaded 2-core machine.
constexpr double kPromptSeconds = 5;

std::string Name(const char* base) {
    return std::string(base) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A program of that name first on PATH: records its pid, then runs body.
std::string FakeProgram(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string bin = dir + "/bin";
    ::mkdir(bin.c_str(), 0755);
    WriteFile(bin + "/" + name, "#!/bin/sh\necho $$ > '" + dir + "/" + name + ".pid'\n" + body + "\n");
    ::chmod((bin + "/" + name).c_str(), 0755);
    return "PATH=" + bin + ":" + std::getenv("PATH");
}

// The recorded program has ended (and been reaped).
bool Gone(const std::string& pidFile) {
    const std::string text = ReadFile(pidFile);
    if (text.empty()) return true;
    return ::kill(pid_t(std::atoi(text.c_str())), 0) != 0;
}

TEST(Signals, EveryTerminatingSignalCleansUpAVideoAsCtrlCDoes) {
    const std::string real = standalone::FindProgram("ffmpeg");
    if (real.empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGHUP, "SIGHUP"},
                 {SIGINT, "SIGINT"},
                 {SIGQUIT, "SIGQUIT"},
                 {SIGTERM, "SIGTERM"},
                 {SIGUSR1, "SIGUSR1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = FreshDir(Name(c.name));
        const std::string out = dir + "/out", tmp = dir + "/tmp";
        ::mkdir(out.c_str(), 0755);
        ::mkdir(tmp.c_str(), 0755);
        const std::string path = FakeProgram(dir, "ffmpeg", "exec '" + real + "' \"$@\"");
        int polls = 0;
        CliResult r = RunCliSignalled({"render", "--size", "96x64", "--frames", "0-99999", "--jobs", "2",
                                       "-q", "--out", out + "/clip.mp4"},
                                      [&] { return !ListDir(out).empty() && ++polls > 20; }, 20000, c.signal,
                                      {path, "TMPDIR=" + tmp});
        EXPECT_EQ(r.exitCode, 128 + c.signal) << r.err;
        EXPECT_THAT(r.err, HasSubstr("interrupted"));
        EXPECT_LT(r.secondsAfterSignal, kPromptSeconds);
        EXPECT_EQ(ListDir(out), std::vector<std::string>{}) << "the hidden temporary video was left";
        EXPECT_EQ(ListDir(tmp), std::vector<std::string>{}) << "ffmpeg's log was left";
        EXPECT_TRUE(Gone(dir + "/ffmpeg.pid")) << "ffmpeg kept encoding";
    }
}

// Each stage, held up as a user could hold it: the signal ends the command
// promptly, whatever it was waiting on, with nothing half-written left.
TEST(Signals, InterruptionEndsEveryStageThatWaits) {
    const std::string dir = FreshDir(Name("stages"));
    WriteFile(dir + "/clip.mp4", "not probed: the fake ffprobe never answers");
    struct Stage {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the stage's folder
        const char* fakeName;           // a program that holds the stage up, or ""
        const char* fakeBody;
        int signal;
        int waitMs;  // before the signal
    };
    const Stage stages[] = {
        {"checking and rendering a billion-frame sequence",
         {"--size", "16x16", "--frames", "0-999999999", "--out", "@/f_%09d.png"},
         "",
         "",
         SIGTERM,
         800},
        {"writing to an ffmpeg that stopped reading",
         {"--size", "256x256", "--frames", "0-999", "--out", "@/stalled.mp4"},
         "ffmpeg",
         "exec sleep 1000",
         SIGINT,
         800},
        {"waiting for ffmpeg to finish",
         {"--size", "32x32", "--frames", "0-2", "--out", "@/finishing.mp4"},
         "ffmpeg",
         "cat > /dev/null; exec sleep 1000",
         SIGHUP,
         800},
        {"probing an input",
         {"--input", "@/clip.mp4", "--out", "@/probed.png"},
         "ffprobe",
         "exec sleep 1000",
         SIGTERM,
         800},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        const std::string folder = FreshDir(Name("stage") + std::to_string(&stage - stages));
        std::vector<std::string> args = {"render", "-q", "--jobs", "2"};
        for (std::string a : stage.args) {
            if (a == "@/clip.mp4")
                a = dir + a.substr(1);
            else if (a.rfind("@", 0) == 0)
                a = folder + a.substr(1);
            args.push_back(a);
        }
        std::vector<std::string> env;
        if (*stage.fakeName != '\0') env.push_back(FakeProgram(folder, stage.fakeName, stage.fakeBody));
        CliResult r = RunCliSignalled(
            args, [] { return false; }, stage.waitMs, stage.signal, env);
        EXPECT_EQ(r.exitCode, 128 + stage.signal) << r.err;
        EXPECT_THAT(r.err, HasSubstr("interrupted"));
        EXPECT_LT(r.secondsAfterSignal, kPromptSeconds);
        for (const std::string& name : ListDir(folder)) {
            EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
            EXPECT_THAT(name, ::testing::Not(HasSubstr(".mp4"))) << "an unfinished video was left";
        }
        if (*stage.fakeName != '\0') {
            EXPECT_TRUE(Gone(folder + "/" + stage.fakeName + ".pid")) << stage.fakeName << " kept running";
        }
    }
}

}  // namespace
}  // namespace skyfork::testing
