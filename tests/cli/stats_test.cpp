// skyfork render --stats and --png-compression, end to end.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/png.h"
#include "support/footage.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// Runs the render command with --stats and --png-compression and checks the text it prints and the
// PNG files it writes. For --stats, standard output is split into lines and matched against two
// patterns, one for the threads line and one for a frame's timings. The taskset test starts the
// command through a shell, so that it sees fewer CPUs than this process does. The compression
// tests decode the files and compare pixels, since the bytes of a PNG change with the level while
// the picture must not.
std::string Name(const char* base) {
    return std::string(base) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline, and a final newline adds no empty line, so the size of the result
    // is the number of lines printed. Empty text gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The groups are the frame number, then the render, decode and encode times. Each time must have
// exactly two decimals, which is why tests can compare m[3] with the text "0.00".
const std::regex kFrameLine(
    R"(frame (\d+): render (\d+\.\d\d) ms, decode (\d+\.\d\d) ms, encode (\d+\.\d\d) ms)");
const std::regex kThreadsLine(R"(threads: jobs (\d+), per frame (\d+), CPUs usable (\d+))");

TEST(RenderStats, OneLinePerFrameInFrameOrderWhateverTheWorkers) {
    std::string dir = FreshDir(Name("stats"));
    // The worker count is part of the output name, so the second run does not meet the files of
    // the first.
    for (const char* jobs : {"1", "3"}) {
        CliResult r = RunCli({"render", "--size", "64x48", "--frames", "5-11", "--jobs", jobs, "--stats",
                              "-q", "--set", "Glow Radius=6", "--out", dir + "/f_" + jobs + "_%02d.png"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        // Frames 5 to 11 are seven lines, and the threads line before them makes eight.
        ASSERT_EQ(lines.size(), 8u) << r.out;
        std::smatch threads;
        ASSERT_TRUE(std::regex_match(lines[0], threads, kThreadsLine)) << lines[0];
        EXPECT_EQ(threads[1], jobs) << lines[0];
        for (size_t i = 1; i < lines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, kFrameLine)) << lines[i];
            EXPECT_EQ(std::stoi(m[1]), 4 + static_cast<int>(i)) << lines[i];
            EXPECT_EQ(m[3], "0.00") << "a transparent layer is not decoded: " << lines[i];
        }
    }
}

TEST(RenderStats, AnInputSequenceIsTimedPerFrameAndAStillOnce) {
    std::string dir = FreshDir(Name("input"));
    ASSERT_EQ(
        RunCli({"render", "--size", "40x30", "--frames", "0-2", "-q", "--out", dir + "/in_%d.png"}).exitCode,
        0);
    CliResult sequence = RunCli({"render", "--input", dir + "/in_%d.png", "--frames", "0-2", "--stats", "-q",
                                 "--out", dir + "/seq_%d.png"});
    ASSERT_EQ(sequence.exitCode, 0) << sequence.err;
    std::vector<std::string> lines = Lines(sequence.out);
    // One input line, one threads line and three frames.
    ASSERT_EQ(lines.size(), 5u) << sequence.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(input: decode \d+\.\d\d ms)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], kThreadsLine)) << lines[1];
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], kFrameLine)) << lines[i];

    CliResult still =
        RunCli({"render", "--input", dir + "/in_0.png", "--stats", "-q", "--out", dir + "/still.png"});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    lines = Lines(still.out);
    ASSERT_EQ(lines.size(), 3u) << still.out;
    EXPECT_THAT(lines[0], HasSubstr("input: decode"));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[2], m, kFrameLine)) << lines[2];
    EXPECT_EQ(m[3], "0.00") << "a still is decoded once, before the frames";
}

TEST(RenderStats, WithoutTheFlagNothingGoesToStandardOutput) {
    std::string dir = FreshDir(Name("quiet"));
    CliResult r = RunCli({"render", "--size", "32x24", "--frames", "0-1", "--out", dir + "/f_%d.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // This run has no -q, so whatever the command says about its progress must go to standard
    // error.
    EXPECT_EQ(r.out, "");
}

// The first `count` CPUs of this process's mask, as taskset -c takes them.
std::string FirstCpus(int count) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return "";
    std::string list;
    // With CPUs 0, 2 and 5 in the mask and a count of 2, the loop takes 0, then 2, and returns
    // "0,2". A mask with fewer CPUs than asked for falls through to the empty string, which the
    // caller takes as a reason to skip.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mask)) {
            list += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
            if (taken == count) return list;
        }
    return "";
}

// The --stats lines of skyfork render run under taskset -c cpus.
std::vector<std::string> StatsUnderTaskset(const std::string& cpus, const std::string& frames,
                                           const std::string& out) {
    // The two path macros are string literals that join with their neighbours at compile time, and
    // the single quotes keep a path with spaces in one piece for the shell. The -y is needed
    // because the cases below write to the same file names.
    const std::string command = "taskset -c " + cpus +
                                " '" SKYFORK_CLI_PATH "' --plugin '" SKYFORK_PLUGIN_PATH
                                "' render --size 32x24 --frames " +
                                frames + " --stats -q -y --out '" + out + "'";
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // A line longer than the buffer arrives in pieces, which appending puts back together.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return Lines(text);
}

TEST(RenderStats, JobsAndThreadsDefaultToTheCpusTasksetLeaves) {
    if (std::system("taskset -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "taskset (util-linux) is not installed";
    const std::string two = FirstCpus(2);
    if (two.empty() || standalone::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use fewer than two CPUs";
    const std::string dir = FreshDir(Name("taskset"));
    struct Case {
        std::string cpus, frames, threadsLine;
    };
    // Jobs times threads per frame equals the usable CPUs in these cases. Six frames on two CPUs
    // run as two jobs of one thread, while a single frame cannot be shared between jobs and gets
    // both threads.
    const Case cases[] = {
        {two, "0-5", "threads: jobs 2, per frame 1, CPUs usable 2"},
        {two, "0", "threads: jobs 1, per frame 2, CPUs usable 2"},  // a still gets both
        {FirstCpus(1), "0-5", "threads: jobs 1, per frame 1, CPUs usable 1"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = StatsUnderTaskset(c.cpus, c.frames, dir + "/f_%d.png");
        ASSERT_FALSE(lines.empty()) << c.cpus;
        EXPECT_EQ(lines[0], c.threadsLine) << "taskset -c " << c.cpus << ", frames " << c.frames;
    }
}

// A path that cannot be examined gives -1, which keeps it apart from an empty file's 0.
off_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(PngCompression, EveryLevelKeepsThePixelsAndLevelZeroStoresThem) {
    std::string dir = FreshDir(Name("levels"));
    const std::vector<std::string> scene = {"render", "--size", "200x120", "--set", "Glow Radius=30", "-q"};
    auto withOut = [&](std::vector<std::string> extra, const std::string& file) {
        std::vector<std::string> args = scene;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--out", dir + "/" + file});
        return RunCli(args);
    };
    ASSERT_EQ(withOut({}, "default.png").exitCode, 0);
    // The run without the option is the reference, and its decoded pixels are what the levels are
    // held to.
    const standalone::Image reference = standalone::ReadPng(dir + "/default.png");
    for (const char* level : {"0", "1", "6", "9"}) {
        const std::string file = std::string("level") + level + ".png";
        CliResult r = withOut({"--png-compression", level}, file);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(standalone::ReadPng(dir + "/" + file).argb, reference.argb) << "level " << level;
    }
    // Stored: at least the raw pixel bytes. Level 9 is the smallest.
    EXPECT_GE(FileSize(dir + "/level0.png"), 200 * 120 * 4);
    // The comparison with the default is strict, while level 9 may tie with level 1 below.
    EXPECT_LT(FileSize(dir + "/level9.png"), FileSize(dir + "/default.png"));
    EXPECT_LE(FileSize(dir + "/level9.png"), FileSize(dir + "/level1.png"));
}

TEST(PngCompression, FfmpegDecodesEveryLevelToTheRenderedPixels) {
    if (const std::string missing = MissingFfmpeg(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string dir = TestDir("ffmpeg");
    // The plate has the same 202x116 size as the transparent scene, so one expected byte count
    // serves both.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=202x116 -frames:v 1 '" + dir + "/plate.png'"));
    struct Scene {
        const char* what;
        std::vector<std::string> args;
    };
    const Scene scenes[] = {
        {"glows on a transparent layer", {"--size", "202x116", "--set", "Glow Radius=40"}},
        {"over a plate", {"--input", dir + "/plate.png", "--set", "Composite on Original=on"}},
    };
    for (const Scene& scene : scenes) {
        std::vector<std::string> raw = {"render", "-q", "--codec", "raw", "--out", "-"};
        // Inserting at begin() + 1 puts the scene's options right after "render", which must stay
        // first.
        raw.insert(raw.begin() + 1, scene.args.begin(), scene.args.end());
        const CliResult reference = RunCli(raw);
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        const std::vector<uint8_t> pixels(reference.out.begin(), reference.out.end());
        // The raw output is one frame without a header: 202 * 116 * 4 = 93728 bytes.
        ASSERT_EQ(pixels.size(), 202u * 116u * 4u) << scene.what;
        // -1 is accepted here, while the next test expects -2 to be refused.
        for (const char* level : {"-1", "0", "2", "9"}) {
            const std::string file = dir + "/out" + level + ".png";
            std::vector<std::string> args = {"render", "-q", "-y", "--png-compression", level, "--out", file};
            args.insert(args.begin() + 1, scene.args.begin(), scene.args.end());
            const CliResult r = RunCli(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::vector<std::vector<uint8_t>> frames = DecodeRgba(file, 202, 116);
            ASSERT_EQ(frames.size(), 1u) << scene.what << ", level " << level;
            // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel buffers.
            EXPECT_TRUE(frames[0] == pixels) << scene.what << ", level " << level;
        }
    }
}

TEST(PngCompression, LevelsOutsideZeroToNineAreRefused) {
    std::string dir = FreshDir(Name("refused"));
    // One value just above the range, one just below -1 and one that is not a number.
    for (const char* level : {"10", "-2", "x"}) {
        CliResult r =
            RunCli({"render", "--size", "32x24", "--png-compression", level, "--out", dir + "/f.png"});
        EXPECT_EQ(r.exitCode, 2) << level << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr("--png-compression")) << level;
        EXPECT_TRUE(ListDir(dir).empty()) << level;
    }
}

}  // namespace
}  // namespace skyfork::testing
