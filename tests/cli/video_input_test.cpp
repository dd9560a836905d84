// Footage as the layer: a video or a sequence of any numbering through the
// ffmpeg on PATH, compared frame for frame with the PNG route.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/output.h"
#include "support/footage.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// A bolt over the plate whose state crawls, so every frame differs and a
// frame read at the wrong number shows.
const std::vector<std::string> kLit = {
    "--set", "Composite on Original=on",  "--set", "Glow Radius=6", "--key", "Conductivity State@0=0",
    "--key", "Conductivity State@47=2.4", "-q"};

// "render" goes in front of the head and the tail behind it. A caller's own tail replaces kLit as
// a whole, its -q included, which is why the tests that pass one give -q again.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail = kLit) {
    head.insert(head.begin(), "render");
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class VideoInput : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so a machine without the
        // tools reports a skip and not a failure.
        if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    }
};

// Renders the same 48 pictures by two routes, straight from the clip and from PNG files ffmpeg
// extracted from it, and wants equal pixels. Two seconds at 24 frames a second give frames 0 to
// 47, just the span between the two state keys in kLit.
TEST_F(VideoInput, AClipEqualsItsPngSequenceFrameForFrame) {
    std::string dir = TestDir("clip");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=64x36:rate=24:duration=2 -c:v libx264 -pix_fmt yuv420p '" +
                       dir + "/clip.mp4'"));
    // ffmpeg numbers image files from 1 unless told otherwise. Starting at 0 makes plate number
    // and clip frame agree; a shift by one would pair each picture with its neighbour's keyed
    // state and fail the comparison.
    ASSERT_TRUE(
        Ffmpeg("-i '" + dir + "/clip.mp4' -pix_fmt rgba -start_number 0 '" + dir + "/plate_%04d.png'"));
    // The job count goes into the file prefix, so the v1_ and v3_ runs stay apart in one folder
    // and a result that depends on the number of jobs shows up.
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        CliResult video = RunCli(Args({"--input", dir + "/clip.mp4", "-j", std::to_string(jobs), "--out",
                                       dir + "/v" + std::to_string(jobs) + "_%04d.png"}));
        ASSERT_EQ(video.exitCode, 0) << video.err;
    }
    CliResult pngs = RunCli(Args({"--input", dir + "/plate_%04d.png", "--out", dir + "/p_%04d.png"}));
    ASSERT_EQ(pngs.exitCode, 0) << pngs.err;
    for (int f = 0; f < 48; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "_%04d.png", f);
        std::vector<uint8_t> expected = PngRgba(dir + "/p" + name);
        ASSERT_EQ(PngRgba(dir + "/v1" + name), expected) << "frame " << f;
        ASSERT_EQ(PngRgba(dir + "/v3" + name), expected) << "frame " << f;
    }
    // Nothing past the clip's 48 frames, and a later range starts at its own frame.
    EXPECT_EQ(ListDir(dir).size(), 1 + 4 * 48u);
    // Must come after the folder count above, which expects 193 entries: the clip and four sets of
    // 48 (plates, v1, v3, p). Output keeps the source's numbering, so the second frame of this
    // range is t_0041 and must carry the state keyed for frame 41, not for frame 1.
    CliResult tail =
        RunCli(Args({"--input", dir + "/clip.mp4", "--frames", "40-41", "--out", dir + "/t_%04d.png"}));
    ASSERT_EQ(tail.exitCode, 0) << tail.err;
    EXPECT_EQ(PngRgba(dir + "/t_0041.png"), PngRgba(dir + "/p_0041.png"));
}

// A viewer scrubs: frames asked in any order, some again, by seeking or by
// decoding on, are the frames the decoder gives from the start; a clip with
// dropped frames (a variable rate) keeps each frame's own time.
TEST_F(VideoInput, FramesAskedInAnyOrderAreTheFramesInOrder) {
    std::string dir = TestDir("scrub");
    // Keyframes every 12 frames: seeks land between them.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=64x36:rate=25:duration=2 -c:v libx264 -g 12 '" + dir +
                       "/cfr.mp4'"));
    // Drops source frames 10 to 19 and leaves 40 of 50. Passthrough keeps the gap in the
    // timestamps; a constant rate would fill it with repeats. Frames are then counted as kept:
    // number 10 is the picture that was number 20.
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=size=64x36:rate=25:duration=2 -vf \"select='not(between(n,10,19))'\" "
               "-fps_mode passthrough -c:v libx264 -g 12 '" +
               dir + "/vfr.mp4'"));
    for (const char* clip : {"cfr.mp4", "vfr.mp4"}) {
        SCOPED_TRACE(clip);
        standalone::InputSource source = standalone::InputSource::Open(dir + "/" + clip, "input", "--input");
        source.Prepare(source.available);
        std::vector<std::vector<uint8_t>> inOrder;
        // This pass in rising order is the reference for the jumps below. They index it by frame
        // number, which works because the range starts at 0.
        for (int f = source.available.first; f <= source.available.last; ++f)
            inOrder.push_back(source.Frame(f).argb);
        ASSERT_EQ(inOrder.size(), std::string(clip) == "vfr.mp4" ? 40u : 50u);
        // Where a seek decodes nothing it throws away: every 12th frame.
        const std::vector<int> keyframes = std::string(clip) == "vfr.mp4"
                                               ? std::vector<int>{0, 12, 24, 36}
                                               : std::vector<int>{0, 12, 24, 36, 48};
        EXPECT_EQ(source.videoInfo().keyframes, keyframes);
        // Mixes long jumps back (37 to 5), steps onward (38, 39), a step back onto a keyframe (25
        // to 24), a crossing into one (11 to 12) and the last frame followed by a return. In the
        // 40-frame clip the last is 39, so that one is asked twice.
        for (int f : {37, 5, 38, 39, 6, 0, 25, 24, 11, 12, static_cast<int>(inOrder.size()) - 1, 13})
            EXPECT_EQ(source.FrameAt(f).argb, inOrder[static_cast<size_t>(f)]) << "frame " << f;
    }
}

TEST_F(VideoInput, SequencesAreNumberedAsTheirFiles) {
    std::string dir = TestDir("seq");
    struct Case {
        const char* what;
        const char* pattern;  // written by ffmpeg, numbered from start
        int start;
    };
    // The first letter of each pattern also names the outputs, so it must differ between cases:
    // they share one folder, and the count below tells them apart by it.
    const Case cases[] = {
        {"PNG from 1, as ffmpeg numbers", "a_%04d.png", 1},
        {"PNG from 7, unpadded", "b%d.png", 7},
        {"JPEG from 1, through ffmpeg", "c_%03d.jpg", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=32x18:rate=5:duration=1 -start_number " +
                           std::to_string(c.start) + " '" + dir + "/" + c.pattern + "'"));
        std::string out = dir + "/out_" + c.pattern[0] + "_%04d.png";
        // No keys: a sequence numbered from 1 or 7 renders without a word on stderr.
        CliResult r =
            RunCli(Args({"--input", dir + "/" + c.pattern, "--out", out}, {"--set", "Glow Radius=6", "-q"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.err, ::testing::IsEmpty());
        std::vector<std::string> files = ListDir(dir);
        // rfind with position 0 can match only at the start of the name, so inputs and the other
        // cases' outputs are not counted.
        long written = std::count_if(files.begin(), files.end(), [&](const std::string& f) {
            return f.rfind(std::string("out_") + c.pattern[0], 0) == 0;
        });
        EXPECT_EQ(written, 5);
        // With five files in all, finding the first and last numbers pins the range: a start of 7
        // must give out_b_0007 to out_b_0011.
        for (int number : {c.start, c.start + 4}) {
            char name[32];
            std::snprintf(name, sizeof name, "/out_%c_%04d.png", c.pattern[0], number);
            EXPECT_FALSE(ReadFile(dir + name).empty()) << name;
        }
    }
}

// The rate is compared as ffprobe's fraction, so an output rounded to 30 or 29.97 would fail. The
// second run shows that --fps overrides the clip's own rate.
TEST_F(VideoInput, TheFrameRateComesFromTheSource) {
    std::string dir = TestDir("rate");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=32x18:rate=30000/1001:duration=0.3 -c:v libx264 '" + dir +
                       "/ntsc.mp4'"));
    CliResult r = RunCli(Args({"--input", dir + "/ntsc.mp4", "--out", dir + "/out.mp4"}, {"-q"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ProbeField(dir + "/out.mp4", "r_frame_rate"), "30000/1001");
    CliResult given =
        RunCli(Args({"--input", dir + "/ntsc.mp4", "--fps", "12", "--out", dir + "/12.mp4"}, {"-q"}));
    ASSERT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(ProbeField(dir + "/12.mp4", "r_frame_rate"), "12/1");
}

TEST_F(VideoInput, AVideoThatEndsBeforeItsCountIsReportedAndKeepsTheFinishedFrames) {
    std::string dir = TestDir("short");
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=size=32x18:rate=10:duration=1 -c:v libx264 '" + dir + "/ten.mp4'"));
    // An ffmpeg first on PATH that decodes only three of the ten frames ffprobe counts.
    const std::string bin = dir + "/bin";
    ::mkdir(bin.c_str(), 0755);
    // The script takes off the last argument, the output, and puts -frames:v 3 before it, since
    // ffmpeg applies an option to the file that follows. The real ffmpeg is looked up here, while
    // PATH is still unchanged; a bare name would find this script again.
    WriteFile(bin + "/ffmpeg", "#!/bin/bash\nlast=\"${@: -1}\"\nexec '" + standalone::FindProgram("ffmpeg") +
                                   "' \"${@:1:$#-1}\" -frames:v 3 \"$last\"\n");
    ::chmod((bin + "/ffmpeg").c_str(), 0755);
    ::mkdir((dir + "/out").c_str(), 0755);
    // PATH changes for this one command only. The folder in front holds just the ffmpeg script, so
    // ffprobe still comes from the system folders and counts all ten frames.
    const std::string cmd = "PATH='" + bin + ":/usr/bin:/bin' SKYFORK_PLUGIN='" + SKYFORK_PLUGIN_PATH +
                            "' '" + SKYFORK_CLI_PATH + "' render -j 1 -q --input '" + dir +
                            "/ten.mp4' --out '" + dir + "/out/f_%d.png' 2> '" + dir + "/err.txt'";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code itself, so the code has to be unpacked
    // first.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = ReadFile(dir + "/err.txt");
    // Frames count from 0: the three delivered are 0, 1 and 2, which makes 3 the first one
    // lacking.
    EXPECT_THAT(err, HasSubstr("input \"" + dir + "/ten.mp4\" ended after 3 frames, before frame 3"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The outputs have a folder of their own so that the whole listing can be compared; a partial
    // f_3.png or a hidden leftover would show.
    EXPECT_EQ(ListDir(dir + "/out"), (std::vector<std::string>{"f_0.png", "f_1.png", "f_2.png"}));
}

TEST_F(VideoInput, BadFootageExitsTwoWithOneLineAndWritesNothing) {
    std::string dir = TestDir("bad");
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=size=32x18:rate=10:duration=1 -c:v libx264 '" + dir + "/ten.mp4'"));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=duration=1 '" + dir + "/sound.wav'"));
    WriteFile(dir + "/text.mp4", "not a video at all");
    // Taken once the fixtures exist and before the first run, so each case can be checked for
    // having added nothing, not even a hidden file.
    const std::vector<std::string> fixtures = ListDir(dir);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@" is the folder
        const char* message;
    };
    // In the first case frames 5 to 9 do exist, yet the whole range is refused up front instead of
    // being rendered in part.
    const Case cases[] = {
        {"video that ends before the range", {"--input", "@/ten.mp4", "--frames", "5-12"}, "holds 10 frames"},
        {"range before a sequence's first file", {"--input", "@/none_%04d.png"}, "matches no file"},
        {"not a video", {"--input", "@/text.mp4"}, "cannot be read by ffmpeg"},
        {"sound only", {"--input", "@/sound.wav"}, "holds no video stream"},
        {"missing file", {"--input", "@/gone.mov"}, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // There is no -q here, so the refusal has to come before other output on stderr:
        // ExpectRefused allows one line in total.
        std::vector<std::string> args = {"render", "--out", dir + "/out_%04d.png"};
        for (std::string a : c.args)
            args.push_back(a[0] == '@' ? dir + a.substr(1) : a);
        CliResult r = RunCli(args);
        ExpectRefused(r, c.message);
        EXPECT_EQ(ListDir(dir), fixtures);
    }
}

}  // namespace
}  // namespace skyfork::testing
