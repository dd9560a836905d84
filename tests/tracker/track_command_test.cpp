// skyfork track on footage ffmpeg makes here: a white square on a known
// path over noise, followed forwards and backwards; the bolt of a render
// keyed from the track starting on the square in every frame; and the
// refusals of what cannot be tracked.
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/support/footage.h"
#include "cli/support/run_cli.h"
#include "support/square_clip.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// Skips its tests when ffmpeg is missing, since every clip here is made with it. Clip gives an
// empty string when ffmpeg fails, so each test asserts on the path before using it.
class TrackCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    }
    // The clip of a path, in this test's own folder (tests run at once).
    static std::string Clip(const SquarePath& path) {
        // The path's name goes into the folder's name, so the linear and the curved clip made by
        // one test do not overwrite each other.
        const std::string clip = TestDir(std::string("square_") + path.name) + "/clip.mkv";
        return MakeSquareClip(clip, path) ? clip : "";
    }
};

// Writes a point as --point takes it, X,Y@FRAME. The linear square starts with its corner at
// 20,40, so its centre at frame 0 becomes "28.000,48.000@0".
std::string PointText(const Centre& c, int frame) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f,%.3f@%d", c.x, c.y, frame);
    return text;
}

// Measures the square in the decoded clip, gives the command one true centre as its point, and
// compares every tracked position with the measured one. Starting at frame 0 leaves only frames
// ahead, and starting at frame 99 only frames behind, so each direction is tested by itself on
// both paths.
TEST_F(TrackCommand, FollowsTheSquareWithin3PixelsForwardsAndBackwards) {
    for (const SquarePath* path : {&kLinearPath, &kCurvedPath}) {
        const std::string clip = Clip(*path);
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the " << path->name << " clip";
        const std::vector<Centre> truth = SquareCentres(clip);
        // Must stop the test here: SquareCentres returns an empty list on failure, and truth is
        // indexed by frame number below.
        ASSERT_EQ(truth.size(), static_cast<size_t>(kClipFrames)) << path->name;
        // From the first frame forwards, and from the last backwards.
        for (int from : {0, kClipFrames - 1}) {
            SCOPED_TRACE(std::string(path->name) + " from frame " + std::to_string(from));
            const std::string out = clip + "." + std::to_string(from) + ".json";
            CliResult result =
                RunCli({"track", "--input", clip, "--point",
                        PointText(truth[static_cast<size_t>(from)], from), "--out", out, "-y"});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const nlohmann::json track = nlohmann::json::parse(ReadFile(out));
            // The track has to begin at frame 0 even when the point was given on frame 99. The
            // loop below relies on it, taking points[f] as the position in frame f.
            EXPECT_EQ(track["first"], 0);
            EXPECT_EQ(track["width"], kClipWidth);
            EXPECT_TRUE(track["lost"].empty()) << track["lost"];
            ASSERT_EQ(track["points"].size(), truth.size());
            double worst = 0;
            for (size_t f = 0; f < truth.size(); ++f) {
                const double error = std::hypot(track["points"][f][0].get<double>() - truth[f].x,
                                                track["points"][f][1].get<double>() - truth[f].y);
                EXPECT_LE(error, 3.0) << "frame " << f;
                worst = std::max(worst, error);
            }
            // Keeps the largest error in the test report even when the test passes, under a name
            // of its own for each path and start, such as curve_from_99_worst_px.
            RecordProperty(std::string(path->name) + "_from_" + std::to_string(from) + "_worst_px",
                           std::to_string(worst));
        }
    }
}

// Tracks the curved clip from frame 40, so one track holds frames found in both directions, then
// feeds it to a render as the bolt's Origin. The bolt's start is read from the alpha of each
// written picture and compared with the square's measured centre in the same frame.
TEST_F(TrackCommand, ARenderKeyedFromTheTrackStartsItsBoltOnTheSquare) {
    const std::string clip = Clip(kCurvedPath);
    ASSERT_FALSE(clip.empty());
    const std::vector<Centre> truth = SquareCentres(clip);
    ASSERT_EQ(truth.size(), static_cast<size_t>(kClipFrames));
    const std::string dir = TestDir("track_render");
    CliResult tracked =
        RunCli({"track", "-i", clip, "--point", PointText(truth[40], 40), "--out", dir + "/t.json", "-q"});
    ASSERT_EQ(tracked.exitCode, 0) << tracked.err;
    // A straight core alone, heading far up: the core's first pixels are its
    // lowest.
    CliResult render = RunCli({"render",
                               "-i",
                               clip,
                               "--track",
                               "Origin=" + dir + "/t.json",
                               "--set",
                               "Composite on Original=off",
                               "--set",
                               "Lightning Type=Direction",
                               "--set",
                               "Contextual Control=160,-5000",
                               "--set",
                               "Turbulence=0",
                               "--set",
                               "Forking=0",
                               "--set",
                               "Glow Opacity=0",
                               "--out",
                               dir + "/f_%03d.png",
                               "-q"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    // The pictures are numbered from 0, so f_000.png belongs to truth[0] and f_099.png to
    // truth[99].
    for (int f = 0; f < kClipFrames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/f_%03d.png", f);
        const std::vector<uint8_t> rgba = PngRgba(dir + name);
        ASSERT_EQ(rgba.size(), static_cast<size_t>(kClipWidth) * kClipHeight * 4);
        // Stays at -1 when no pixel reaches half opacity, which the assertion after the scan
        // reports as a missing core.
        double lowest = -1, atX = 0;
        for (int y = 0; y < kClipHeight; ++y)
            for (int x = 0; x < kClipWidth; ++x)
                if (rgba[(static_cast<size_t>(y) * kClipWidth + x) * 4 + 3] >= 128 && y + 0.5 > lowest) {
                    // Rows are scanned downwards and the comparison is strict, so the result is
                    // the leftmost opaque pixel of the lowest row. It lies on the core's edge and
                    // not its middle, which the 4 pixel limit has to allow for.
                    lowest = y + 0.5;
                    atX = x + 0.5;
                }
        ASSERT_GE(lowest, 0) << "no core in frame " << f;
        EXPECT_LE(std::hypot(atX - truth[static_cast<size_t>(f)].x, lowest - truth[static_cast<size_t>(f)].y),
                  4.0)
            << "frame " << f << ": the core starts at " << atX << "," << lowest;
    }
}

// Runs the command with one bad argument at a time and checks the message of each refusal. The
// clip lies in a folder of its own, so the folder listed at the end holds only the two files
// prepared here and whatever a refused run might have left.
TEST_F(TrackCommand, RefusesWhatCannotBeTrackedWritingNothing) {
    const std::string clip = Clip(kLinearPath);
    ASSERT_FALSE(clip.empty());
    const std::string dir = TestDir("track_refusals");
    // Put there beforehand so that the last run, which has no -y, meets an output that already
    // exists.
    WriteFile(dir + "/taken.json", "{}");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=red:s=64x48 -frames:v 1 '" + dir + "/still.png'"));
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string out = dir + "/t.json";
    // Each row breaks one rule. Frame 100 is one past the last of 0-99. The point 10,10 is inside
    // the picture, but a 31x31 patch reaches 15 pixels to each side and would start at -5. Rows
    // about size or range leave out @FRAME, so a point without a frame has to be accepted for
    // their own message to appear.
    const Row rows[] = {
        {{"--point", "400,50@0"}, "400,50 lies outside the 320x240 frame; give a point on the picture"},
        {{"--point", "-1,50@0"}, "lies outside the 320x240 frame"},
        {{"--point", "50,50@100"}, "frame 100 is not among the tracked frames 0-99"},
        {{"--point", "50,50@20", "--frames", "30-40"}, "frame 20 is not among the tracked frames 30-40"},
        {{"--point", "10,10"}, "the 31x31 patch around it leaves the frame"},
        {{"--point", "60,60", "--size", "300,300"}, "--size 300,300 is out of range"},
        {{"--point", "60,60", "--size", "big"}, "bad --size \"big\""},
        {{"--point", "here"}, "expected X,Y@FRAME"},
        {{"--point", "60,60", "--frames", "0-500"}, "holds 100 frames (frames 0-99), not frames 0-500"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"track", "--input", clip, "--out", out};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(row.message);
        ExpectRefused(RunCli(args), row.message);
    }
    // At 10,10 the patch would leave this 64x48 picture too, so the expected message also requires
    // the still picture to be refused before the patch is checked.
    ExpectRefused(RunCli({"track", "-i", dir + "/still.png", "--point", "10,10", "--out", out}),
                  "is a still picture; a point is followed through a video or a numbered sequence");
    ExpectRefused(RunCli({"track", "-i", clip, "--point", "60,60", "--out", dir + "/taken.json"}),
                  "exists; add -y to replace it");
    // Every row shares the output t.json, so one listing after all the runs is enough to show that
    // none of them created it.
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"still.png", "taken.json"})) << "nothing written";
}

}  // namespace
}  // namespace skyfork::testing
