// What the built skyfork command writes, and what it never overwrites:
// files that appear while it renders, names at the folder's limit, folders
// whose names ffmpeg could read as protocols, an encoder that writes nothing.
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/output.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// Adds the running test's name to the base, so two tests that pass the same base still get folders
// of their own. Call it only from a test body: current_test_info() is null when no test is
// running.
std::string Name(const char* base) {
    return std::string(base) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A failing stat of whatever kind counts as absent. Since stat follows symbolic links, a link to
// nothing is absent too.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(Outputs, AFileThatAppearsWhileRenderingIsKeptAndTheClashReported) {
    const std::string dir = FreshDir(Name("clash"));
    // Another program writes the last frame once this render has begun
    // writing, long before the render gets there.
    bool planted = false;
    // Two workers render 1000 frames. The callback acts only as a watcher here, waiting for the
    // first frame and then planting the last one.
    CliResult r = RunCliSignalled(
        {"render", "--size", "64x48", "--frames", "0-999", "--jobs", "2", "-q", "--set", "Glow Radius=6",
         "--out", dir + "/n_%04d.png"},
        [&] {
            // The flag lets the file be planted once only. Without it a later call could put
            // "theirs" back over a frame the render had wrongly written, and hide the loss.
            if (!planted && Exists(dir + "/n_0000.png")) {
                WriteFile(dir + "/n_0999.png", "theirs");
                planted = true;
            }
            // The callback gives false on every call, and the run is expected to end by itself
            // with 1, not with the 130 of an interrupted render.
            return false;
        },
        60000, 0);
    // If frame 0 was never seen, no clash was set up and the checks below would prove nothing, so
    // the test stops here.
    ASSERT_TRUE(planted) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("n_0999.png\" appeared while rendering"));
    EXPECT_THAT(r.err, HasSubstr("kept the 999 finished frames"));
    EXPECT_EQ(ReadFile(dir + "/n_0999.png"), "theirs");
    const std::vector<std::string> names = ListDir(dir);
    // Frames 0 to 998 make 999 files, and the planted frame 999 is the thousandth. A leftover
    // temporary file would raise the count.
    EXPECT_EQ(names.size(), 1000u);
    for (const std::string& name : names)
        EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
    // With -y the same render replaces it.
    CliResult forced =
        RunCli({"render", "--size", "48x32", "--frames", "999", "-q", "-y", "--out", dir + "/n_%04d.png"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(ReadFile(dir + "/n_0999.png"), "theirs");
}

TEST(Outputs, NamesAtTheLimitAreWrittenAndLongerOnesRefusedBeforeRendering) {
    const std::string dir = FreshDir(Name("long"));
    const struct {
        std::string name;
        int exitCode;
    } cases[] = {
        {std::string(250, 'a') + ".png", 0},       // 254 bytes: its temporary name is longer still
        {std::string(251, 'b') + ".png", 0},       // 255 bytes, the limit
        {std::string(252, 'c') + ".png", 2},       // one past it
        {std::string(247, 'd') + "_%04d.png", 2},  // frame 10000's name is 257 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        CliResult r = RunCli(
            {"render", "--size", "16x16", "--frames", "9999-10000", "-q", "--out", dir + "/" + c.name});
        // A name without a pattern cannot take the two frames asked for above, so that result is
        // replaced by the result of a single-frame run.
        if (c.name.find('%') == std::string::npos)
            r = RunCli({"render", "--size", "16x16", "-q", "--out", dir + "/" + c.name});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            EXPECT_TRUE(Exists(dir + "/" + c.name));
        } else {
            // The refusal must name the limit itself, so that exit code 2 for some other reason
            // does not pass.
            EXPECT_THAT(r.err, HasSubstr("bytes long; the folder takes names of at most 255 bytes"));
        }
    }
    for (const std::string& name : ListDir(dir))
        EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
}

TEST(Outputs, VideosGoIntoFoldersNamedLikeFfmpegProtocols) {
    if (standalone::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = FreshDir(Name("protocols"));
    // ffmpeg takes the text before a colon as a protocol. "pipe" and "file" are protocols it has,
    // while "take1" is not one.
    for (const char* folder : {"take1:final", "pipe:1", "file:x"}) {
        for (const char* file : {"clip.mp4", "clip.gif", "clip.webm"}) {
            // The folder is made again for each of the three files. The second and third mkdir
            // fail because it exists, and that result is ignored on purpose of the loop's shape.
            const std::string out = dir + "/" + folder;
            ::mkdir(out.c_str(), 0755);
            SCOPED_TRACE(std::string(folder) + "/" + file);
            CliResult r =
                RunCli({"render", "--size", "32x24", "--frames", "0-2", "-q", "--out", out + "/" + file});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_GT(ReadFile(out + "/" + file).size(), 100u) << "an empty or missing video";
        }
    }
}

TEST(Outputs, AnEncoderThatEndsWellHavingWrittenNothingIsAFailure) {
    const std::string dir = FreshDir(Name("nothing"));
    const std::string bin = dir + "/bin";
    ::mkdir(bin.c_str(), 0755);
    // The stub reads all its input before it exits with 0, so the render meets no broken pipe and
    // no error code. The missing output is the one sign of failure.
    WriteFile(bin + "/ffmpeg", "#!/bin/sh\ncat > /dev/null\nexit 0\n");
    ::chmod((bin + "/ffmpeg").c_str(), 0755);
    // The output has a folder apart from the stub's, so an empty listing at the end rules out both
    // the clip and a temporary file.
    const std::string out = dir + "/out";
    ::mkdir(out.c_str(), 0755);
    // The stub's folder comes first on PATH and hides an installed ffmpeg. The old PATH stays
    // behind it because the stub's script needs cat.
    CliResult r =
        RunCliSignalled({"render", "--size", "32x24", "--frames", "0-2", "-q", "--out", out + "/clip.gif"},
                        [] { return false; }, 60000, 0, {"PATH=" + bin + ":" + std::getenv("PATH")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("ffmpeg wrote nothing to"));
    EXPECT_EQ(ListDir(out), std::vector<std::string>{});
}

}  // namespace
}  // namespace skyfork::testing
