// The built skyfork command under faults of the machine: a file-size limit
// and a full disk in the middle of a sequence, an encoder that dies in the
// middle of a video, Ctrl-C in the middle of a parallel video. Each must end
// with a clear message and a non-zero exit, leave no partial or temporary
// file, and keep the frames already finished.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "skyfork/standalone/output.h"
#include "skyfork/standalone/render_line.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Name(const char* base) {
    return std::string(base) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The command line that runs the built skyfork with args.
std::string CliCommand(const std::vector<std::string>& args) {
    std::string cmd = "env SKYFORK_PLUGIN=" + standalone::ShellQuote(SKYFORK_PLUGIN_PATH) + " " +
                      standalone::ShellQuote(SKYFORK_CLI_PATH);
    for (const std::string& a : args)
        cmd += " " + standalone::ShellQuote(a);
    return cmd;
}

// Runs a shell script; its exit code, or -1 when it did not exit.
int Shell(const std::string& script) {
    int status = std::system(("/bin/sh -c " + standalone::ShellQuote(script)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FrameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%02d.png", frame);
    return name;
}

std::vector<std::string> FirstFrames(int count) {
    std::vector<std::string> names;
    for (int f = 0; f < count; ++f)
        names.push_back(FrameName(f));
    return names;
}

// A sequence whose PNGs grow from frame to frame: the glow fades in.
std::vector<std::string> GrowingSequence(const std::string& size, int frames, const std::string& out) {
    return {"render",
            "--size",
            size,
            "--frames",
            "0-" + std::to_string(frames - 1),
            "--jobs",
            "3",
            "-q",
            "--set",
            "Core Opacity=0",
            "--set",
            "Glow Radius=12",
            "--set",
            "Turbulence=2",
            "--key",
            "Glow Opacity@0=0",
            "--key",
            "Glow Opacity@" + std::to_string(frames - 1) + "=100",
            "--key",
            "Conductivity State@0=0",
            "--key",
            "Conductivity State@" + std::to_string(frames - 1) + "=30",
            "--out",
            out};
}

// The reference frames of an undisturbed render, for byte comparison.
std::vector<std::string> RenderReference(const std::string& dir, const std::string& size, int frames) {
    CliResult r = RunCli(GrowingSequence(size, frames, dir + "/f_%02d.png"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> bytes;
    for (int f = 0; f < frames; ++f)
        bytes.push_back(ReadFile(dir + "/" + FrameName(f)));
    return bytes;
}

// The files a stopped run left: exactly the frames 0..kept-1, each intact.
void ExpectKeptPrefix(const std::string& dir, const std::vector<std::string>& reference, size_t kept) {
    EXPECT_EQ(ListDir(dir), FirstFrames(static_cast<int>(kept)));
    for (size_t f = 0; f < kept && f < reference.size(); ++f)
        EXPECT_TRUE(ReadFile(dir + "/" + FrameName(static_cast<int>(f))) == reference[f])
            << FrameName(static_cast<int>(f)) << " differs";
}

TEST(Faults, FileSizeLimitMidSequenceKeepsTheFramesBefore) {
    if (standalone::FindProgram("prlimit").empty()) GTEST_SKIP() << "prlimit is not installed";
    const std::string dir = FreshDir(Name("fsize"));
    const int frames = 10;
    const std::vector<std::string> reference = RenderReference(FreshDir(Name("fsize_ref")), "96x64", frames);
    ASSERT_EQ(reference.size(), static_cast<size_t>(frames));
    // The limit lets the first three frames through; the first larger one fails.
    size_t limit = 0;
    for (int f = 0; f < 3; ++f)
        limit = std::max(limit, reference[static_cast<size_t>(f)].size());
    size_t failing = 3;
    while (failing < reference.size() && reference[failing].size() <= limit)
        ++failing;
    ASSERT_LT(failing, reference.size()) << "no frame is larger than the first three";

    const std::string out = dir + "/out";
    ::mkdir(out.c_str(), 0755);
    int code = Shell("prlimit --fsize=" + std::to_string(limit) + " " +
                     CliCommand(GrowingSequence("96x64", frames, out + "/f_%02d.png")) + " 2> " +
                     standalone::ShellQuote(dir + "/err.txt"));
    const std::string err = ReadFile(dir + "/err.txt");
    EXPECT_EQ(code, 1) << err;
    EXPECT_THAT(err, HasSubstr("cannot write \"" + out + "/" + FrameName(static_cast<int>(failing)) +
                               "\": File too large"));
    EXPECT_THAT(err, HasSubstr("kept the " + std::to_string(failing) + " finished frames"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ExpectKeptPrefix(out, reference, failing);
}

// Standard output on a full disk (/dev/full) or closed: what the command
// printed is incomplete, so it must not exit 0.
TEST(Faults, StandardOutputThatCannotBeWrittenFailsTheCommand) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const std::string dir = FreshDir(Name("stdout"));
    struct Case {
        std::vector<std::string> args;
        const char* redirect;
        const char* says;
    };
    const std::string still = dir + "/still.png";
    const Case kCases[] = {
        {{"params", "--json"}, "> /dev/full", "cannot write standard output"},
        {{"params"}, "> /dev/full", "cannot write standard output"},
        {{"about"}, "> /dev/full", "cannot write standard output"},
        {{"--help"}, "> /dev/full", "cannot write standard output"},
        {{"render", "--help"}, "> /dev/full", "cannot write standard output"},
        {{"--version"}, "> /dev/full", "cannot write standard output"},
        {{"params", "--json"}, ">&-", "cannot write standard output"},
        {{"render", "--size", "16x16", "--stats", "-y", "--out", still},
         "> /dev/full",
         "cannot write --stats to standard output: No space left on device"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + " " + c.redirect);
        const int code =
            Shell(CliCommand(c.args) + " " + c.redirect + " 2> " + standalone::ShellQuote(dir + "/err"));
        const std::string err = ReadFile(dir + "/err");
        EXPECT_EQ(code, 1) << err;
        EXPECT_THAT(err, HasSubstr(c.says));
    }
    // Written whole, the same listing exits 0.
    EXPECT_EQ(Shell(CliCommand({"params", "--json"}) + " > " + standalone::ShellQuote(dir + "/params.json")),
              0);
}

TEST(Faults, FullDiskMidSequenceKeepsTheFramesBefore) {
    if (Shell("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
    const std::string dir = FreshDir(Name("full"));
    const int frames = 30;
    const std::vector<std::string> reference = RenderReference(FreshDir(Name("full_ref")), "200x150", frames);
    size_t total = 0;
    for (const std::string& b : reference)
        total += b.size();
    ASSERT_GT(total, 64u * 1024) << "the sequence would fit on the small disk";

    // A 64 KiB disk of its own, in a mount namespace that ends with the shell;
    // what it holds is listed and copied out before.
    const std::string disk = dir + "/disk", kept = dir + "/kept";
    ::mkdir(disk.c_str(), 0755);
    ::mkdir(kept.c_str(), 0755);
    const std::string inner =
        "mount -t tmpfs -o size=64k tmpfs " + standalone::ShellQuote(disk) + " || exit 99\n" +
        CliCommand(GrowingSequence("200x150", frames, disk + "/f_%02d.png")) + " 2> " +
        standalone::ShellQuote(dir + "/err.txt") + "\necho $? > " +
        standalone::ShellQuote(dir + "/code.txt") + "\nfor f in " + standalone::ShellQuote(disk) +
        "/.[!.]* " + standalone::ShellQuote(disk) + "/*; do [ -e \"$f\" ] && cp \"$f\" " +
        standalone::ShellQuote(kept) + "/; done\nexit 0\n";
    int code = Shell("unshare -m /bin/sh -c " + standalone::ShellQuote(inner));
    if (code == 99) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_EQ(code, 0);
    const std::string err = ReadFile(dir + "/err.txt");
    EXPECT_EQ(ReadFile(dir + "/code.txt"), "1\n") << err;
    EXPECT_THAT(err, HasSubstr("No space left on device"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const size_t count = ListDir(kept).size();
    EXPECT_GE(count, 1u);
    EXPECT_LT(count, static_cast<size_t>(frames));
    if (count > 1) {
        EXPECT_THAT(err, HasSubstr("kept the " + std::to_string(count) + " finished frames"));
    }
    ExpectKeptPrefix(kept, reference, count);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKYFORK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKYFORK_SANITIZED 1
#endif

TEST(Faults, WorkerThreadsThatCannotStartNeverAbort) {
#ifdef SKYFORK_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    if (standalone::FindProgram("prlimit").empty()) GTEST_SKIP() << "prlimit is not installed";
    const std::string dir = FreshDir(Name("threads"));
    // Each thread's stack takes 1 GiB of a few GiB of address space: some of
    // the sixteen workers start, or none. The frames are the same either way.
    const std::vector<std::string> reference = RenderReference(FreshDir(Name("threads_ref")), "64x48", 8);
    for (int gib : {2, 3, 4}) {
        SCOPED_TRACE(std::to_string(gib) + " GiB");
        const std::string out = dir + "/" + std::to_string(gib);
        ::mkdir(out.c_str(), 0755);
        std::vector<std::string> args = GrowingSequence("64x48", 8, out + "/f_%02d.png");
        *(std::find(args.begin(), args.end(), "--jobs") + 1) = "16";
        int code =
            Shell("prlimit --stack=1073741824 --as=" + std::to_string(static_cast<int64_t>(gib) << 30) + " " +
                  CliCommand(args) + " 2> " + standalone::ShellQuote(dir + "/err.txt"));
        const std::string err = ReadFile(dir + "/err.txt");
        EXPECT_THAT(err, Not(HasSubstr("terminate")));
        if (code == 0) {
            ExpectKeptPrefix(out, reference, reference.size());
        } else {
            EXPECT_EQ(code, 1) << err;
            EXPECT_THAT(err, HasSubstr("cannot start a"));
            EXPECT_THAT(err, HasSubstr("raise the limit on processes (ulimit -u) or memory (ulimit -v)"));
            EXPECT_EQ(ListDir(out), std::vector<std::string>{});
        }
    }
}

TEST(Faults, EncoderDyingMidVideoIsReportedAndLeavesNoFile) {
    if (standalone::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = FreshDir(Name("encoder"));
    // An ffmpeg first on PATH that takes two and a half frames and is killed.
    const std::string bin = dir + "/bin";
    ::mkdir(bin.c_str(), 0755);
    WriteFile(bin + "/ffmpeg",
              "#!/bin/sh\nhead -c 30000 > /dev/null\necho 'simulated crash' >&2\nkill -KILL $$\n");
    ::chmod((bin + "/ffmpeg").c_str(), 0755);
    int code = Shell("PATH=" + standalone::ShellQuote(bin) + ":/usr/bin:/bin " +
                     CliCommand({"render", "--size", "64x48", "--frames", "0-199", "--jobs", "2", "-q",
                                 "--set", "Glow Radius=6", "--out", dir + "/clip.mp4"}) +
                     " 2> " + standalone::ShellQuote(dir + "/err.txt"));
    const std::string err = ReadFile(dir + "/err.txt");
    EXPECT_EQ(code, 1) << "a broken pipe must be reported, not end the process: " << err;
    EXPECT_THAT(err, HasSubstr("ffmpeg stopped reading frames (killed by signal 9): simulated crash"));
    EXPECT_THAT(err, Not(HasSubstr("kept")));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"bin", "err.txt"}));
}

TEST(Faults, CtrlCDuringAParallelVideoLeavesNoFile) {
    if (standalone::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = FreshDir(Name("cancelvideo"));
    // The signal comes a while after the encoder's temporary file appeared.
    int polls = 0;
    CliResult r = RunCliInterrupted(
        {"render", "--size", "160x120", "--frames", "0-99999", "--jobs", "3", "-q", "--set", "Glow Radius=8",
         "--out", dir + "/clip.mp4"},
        [&] { return !ListDir(dir).empty() && ++polls > 30; }, 20000);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_THAT(r.err, HasSubstr("interrupted"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{}) << "a partial video or its temporary file was left";
}

}  // namespace
}  // namespace skyfork::testing
