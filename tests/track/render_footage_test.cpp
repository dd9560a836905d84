// skyfork render driven by footage: points keyed from tracks made
// elsewhere, sliders and new bolts from the input's sound (sine bursts
// ffmpeg makes here at known times), and the refusals of tracks and sound
// that do not fit the render.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/support/footage.h"
#include "cli/support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// Each test here is a TEST_F on this fixture, because the rendering tests make or read clips with
// ffmpeg.
class RenderFootage : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-empty text is the reason ffmpeg cannot be used. Skipping in SetUp keeps the test's
        // body from running at all, and the reason is shown in place of a failure.
        if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    }
};

// Gives the path that the pattern "f_%03d.png" writes, so the two must change together: frame 7 in
// "/tmp/a" is "/tmp/a/f_007.png".
std::string FrameName(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/f_%03d.png", frame);
    return dir + name;
}

// A track from elsewhere keys the point to the pixel's fraction: each frame
// equals the frame rendered with the point set to that position.
TEST_F(RenderFootage, TracksFromElsewhereKeyThePointExactly) {
    const std::string dir = TestDir("tracks_elsewhere");
    // Positions that no rounding to a pixel or to a percent would keep.
    const double xs[] = {40.125, 41.3, 57.77};
    const double ys[] = {30.5, 29.0625, 18.4};
    std::string csv = "frame,x,y\n";
    nlohmann::json markers = nlohmann::json::array();
    for (int f = 0; f < 3; ++f) {
        // The JSON dump writes the shortest digits that read back as the same double. The frames
        // run from 4, not 0, so a reader that numbered the rows by their order would miss the
        // frames rendered below.
        csv += std::to_string(f + 4) + "," + nlohmann::json(xs[f]).dump() + "," +
               nlohmann::json(ys[f]).dump() + "\n";
        // Blender's form: a fraction of the frame from its bottom-left corner.
        markers.push_back({{"frame", f + 4}, {"co", {xs[f] / 96.0, 1.0 - ys[f] / 54.0}}, {"mute", false}});
    }
    WriteFile(dir + "/t.csv", csv);
    WriteFile(dir + "/b.json", nlohmann::json{{"format", "blender-markers"},
                                              {"version", 1},
                                              {"width", 96},
                                              {"height", 54},
                                              {"markers", markers}}
                                   .dump());
    // Both the tracked render and the renders it is compared with take these options, so a
    // difference in pixels can come only from where the point lies.
    const std::vector<std::string> look = {"--size", "96x54", "--set", "Glow Radius=8", "-q"};
    for (const char* file : {"t.csv", "b.json"}) {
        SCOPED_TRACE(file);
        std::vector<std::string> args = {"render",
                                         "--frames",
                                         "4-6",
                                         "--track",
                                         std::string("Origin=") + dir + "/" + file,
                                         "--out",
                                         dir + "/" + file + "_%d.png"};
        args.insert(args.end(), look.begin(), look.end());
        CliResult tracked = RunCli(args);
        ASSERT_EQ(tracked.exitCode, 0) << tracked.err;
        for (int f = 0; f < 3; ++f) {
            // The three stills have the same names for both track files, so the second round
            // writes over the first, which needs the -y below.
            const std::string set = dir + "/set" + std::to_string(f) + ".png";
            std::vector<std::string> one = {
                "render",
                "--set",
                "Origin=" + nlohmann::json(xs[f]).dump() + "," + nlohmann::json(ys[f]).dump(),
                "--out",
                set,
                "-y"};
            one.insert(one.end(), look.begin(), look.end());
            ASSERT_EQ(RunCli(one).exitCode, 0);
            // Pixels are compared, not positions, because turning y into a fraction from the
            // bottom and back may change its last bits. Frame f of the arrays is frame f + 4 of
            // the render.
            EXPECT_EQ(PngRgba(dir + "/" + file + "_" + std::to_string(f + 4) + ".png"), PngRgba(set)) << f;
        }
    }
    // A gap in a track is a lost frame: held, and named.
    WriteFile(dir + "/gap.csv", "0,20,20\n2,30,30\n");
    // Rows for frames 0 and 2 leave frame 1 lost. This render goes without -q, as the notice about
    // the lost frame is read from its error output.
    CliResult gap = RunCli({"render", "--size", "96x54", "--frames", "0-2", "--track",
                            "Origin=" + dir + "/gap.csv", "--out", dir + "/gap_%d.png"});
    ASSERT_EQ(gap.exitCode, 0) << gap.err;
    EXPECT_THAT(gap.err,
                HasSubstr("the track lost its point on frame 1; there the point holds the last position"));
    // Frame 1 holds 20,20 from frame 0. A point moved evenly between the rows would stand at 25,25
    // and paint another picture.
    EXPECT_EQ(PngRgba(dir + "/gap_1.png"), PngRgba(dir + "/gap_0.png"));
}

// Bursts of a tone at known times, in a clip with sound as a user has one.
struct Bursts {
    // Empty when ffmpeg could not make the clip, so a test must check it before rendering.
    std::string clip;
    // Seconds from the clip's start. Each burst lasts 0.2 s and ends before the next begins.
    std::vector<double> starts;
};
Bursts MakeBursts(const std::string& dir) {
    Bursts b{dir + "/beats.mp4", {0.52, 1.0, 1.73, 2.4}};
    // Becomes a sum with one term for each burst, as in
    // "between(t,0.520000,0.720000)+between(t,1.000000,1.200000)". A term is 1 inside its burst
    // and 0 outside, so the sum is non-zero just while a tone should sound.
    std::string on;
    for (double s : b.starts)
        on += (on.empty() ? "" : "+") + std::string("between(t,") + std::to_string(s) + "," +
              std::to_string(s + 0.2) + ")";
    // The picture is plain black at 25 fps for 3 s, which gives 75 frames. The single quotes
    // inside the double ones keep the commas of the sound's expression from being read as breaks
    // between filters.
    if (!Ffmpeg("-f lavfi -i color=c=black:s=96x54:r=25:d=3 -f lavfi -i \"aevalsrc='if(" + on +
                ",0.5*sin(2*PI*440*t),0)':s=48000:d=3\" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                b.clip + "'"))
        b.clip.clear();
    return b;
}

TEST_F(RenderFootage, OnsetsOfSineBurstsFallWithinAFrameAndBringNewBoltsExactlyThere) {
    const std::string dir = TestDir("beats");
    const Bursts bursts = MakeBursts(dir);
    ASSERT_FALSE(bursts.clip.empty());
    // No crawl between onsets: every frame equals the one before but at an onset.
    CliResult render = RunCli({"render", "-i", bursts.clip, "--strike-on-beats", "--crawl", "0", "--stats",
                               "--set", "Glow Radius=8", "--out", dir + "/f_%03d.png", "-q"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_THAT(render.out, HasSubstr("sound: 4 onsets; onsets and envelope in " + dir + "/f.sound.json"));
    // The file is named after the output pattern without its number: f_%03d.png gives
    // f.sound.json.
    const nlohmann::json sound = nlohmann::json::parse(ReadFile(dir + "/f.sound.json"));
    const std::vector<int> onsets = sound["onsets"].get<std::vector<int>>();
    // The counts must agree before the loop pairs each onset with its burst by index.
    ASSERT_EQ(onsets.size(), bursts.starts.size()) << sound["onsets"];
    // The bursts start in frames 13, 25, 43 and 60; 1.73 s, for one, is 1.73 * 25 = 43.25. A frame
    // either way is allowed, as the sound has been through an AAC encoder.
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_LE(std::abs(onsets[i] - static_cast<int>(std::floor(bursts.starts[i] * 25))), 1) << i;
    EXPECT_EQ(sound["envelope"]["all"].size(), 75u);
    // Collects each frame whose pixels differ from the frame before; frame 0 has none before it.
    // The set is held against the onsets the render reported, not the burst times, so no frame of
    // slack is given: each onset must change the picture, and nothing else may.
    std::set<int> changed;
    for (int f = 1; f < 75; ++f)
        if (PngRgba(FrameName(dir, f)) != PngRgba(FrameName(dir, f - 1))) changed.insert(f);
    EXPECT_EQ(changed, std::set<int>(onsets.begin(), onsets.end()));
}

TEST_F(RenderFootage, ASliderFollowsTheLoudness) {
    const std::string dir = TestDir("react");
    const Bursts bursts = MakeBursts(dir);
    ASSERT_FALSE(bursts.clip.empty());
    // Core alone, at no opacity in silence: only the loud frames show a bolt.
    CliResult render = RunCli({"render", "-i", bursts.clip, "--react", "Core Opacity=audio", "--set",
                               "Core Opacity=0", "--set", "Glow Opacity=0", "--set",
                               "Composite on Original=off", "--out", dir + "/f_%03d.png", "-q"});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    // Looks at the alpha byte alone, the fourth of each pixel. With "Composite on Original" off
    // the black input is not in the output, so a pixel that is not fully transparent belongs to
    // the bolt.
    const auto painted = [&](int frame) {
        const std::vector<uint8_t> rgba = PngRgba(FrameName(dir, frame));
        for (size_t i = 3; i < rgba.size(); i += 4)
            if (rgba[i] != 0) return true;
        return false;
    };
    // For the burst at 0.52 s, frame 13 + 2 = 15 is at 0.60 s, well inside it, and 13 - 1 = 12 is
    // at 0.48 s, before it. The gaps between bursts are long enough that the earlier frame is
    // silent for the later ones too.
    for (double s : bursts.starts) {
        EXPECT_TRUE(painted(static_cast<int>(s * 25) + 2)) << "during the burst at " << s;
        EXPECT_FALSE(painted(static_cast<int>(s * 25) - 1)) << "before the burst at " << s;
    }
    // The bursts are 440 Hz: the high band holds only their leakage, and a
    // slider told to follow it is said to barely move.
    CliResult high = RunCli({"render", "-i", bursts.clip, "--react", "Core Opacity=audio:high", "--frames",
                             "0-1", "--out", dir + "/h_%03d.png"});
    // A quiet band earns a warning, not a refusal, so the render must still succeed.
    ASSERT_EQ(high.exitCode, 0) << high.err;
    // The share between the two matched pieces is left open, as it depends on how much of the tone
    // leaks into the high band.
    EXPECT_THAT(high.err,
                HasSubstr("warning: --react \"Core Opacity=audio:high\": the high band is at most"));
    EXPECT_THAT(high.err, HasSubstr("as loud as the loudest band"));
}

TEST_F(RenderFootage, RefusesTracksAndSoundThatDoNotFitWritingNothing) {
    const std::string dir = TestDir("footage_refusals");
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=s=96x54:r=25:d=1 -c:v libx264 -pix_fmt yuv420p '" + dir + "/mute.mp4'"));
    // Two rows are enough to hold frames 0 to 9, the eight between being lost but held. So the
    // track fits a render of 0-9 and falls short of 0-19.
    WriteFile(dir + "/short.csv", "0,10,10\n9,20,20\n");
    // A well-formed track with two points for a clip of 25 frames. It fails on length as well as
    // size, so the message expected below also shows that the size is compared first.
    WriteFile(dir + "/big.json", R"({"format": "skyfork-track", "version": 1, "width": 640, "height": 480,)"
                                 R"( "first": 0, "points": [[1, 2, 1], [1, 2, 1]]})");
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    // The mute clip comes with "=loud" as well as with a proper reaction, and the messages differ:
    // the form of the text is refused before the missing sound is. The file none.csv is not made
    // here, so reading it must fail.
    const Row rows[] = {
        {{"-i", dir + "/mute.mp4", "--react", "Glow Radius=audio"},
         "--react \"Glow Radius=audio\" listens to the sound of a video --input"},
        {{"-i", dir + "/mute.mp4", "--strike-on-beats"}, "has no sound; give a clip with sound"},
        {{"--size", "96x54", "--react", "Glow Radius=audio"}, "and there is none"},
        {{"-i", dir + "/mute.mp4", "--react", "Glow Radius=loud"},
         "expected \"PARAM=audio[:low|mid|high][:GAIN]\""},
        {{"--size", "96x54", "--frames", "0-19", "--track", "Origin=" + dir + "/short.csv"},
         "holds frames 0-9 and the render is 0-19"},
        {{"-i", dir + "/mute.mp4", "--track", "Origin=" + dir + "/big.json"},
         "was tracked on 640x480 frames and the render's are 96x54"},
        {{"--size", "96x54", "--frames", "0-9", "--track", "Glow Radius=" + dir + "/short.csv"},
         "\"Glow Radius\" is a fixed, and a track moves a point"},
        {{"--size", "96x54", "--track", "Origin=" + dir + "/none.csv"}, "cannot read the track"},
        {{"--size", "96x54", "--track-offset", "3,4"},
         "--track-offset moves the points of --track, and none"},
        {{"--size", "96x54", "--frames", "0-9", "--track", "Origin=" + dir + "/short.csv", "--track-offset",
          "3"},
         "bad --track-offset \"3\""},
    };
    for (const Row& row : rows) {
        // The output pattern is the same for each row, inside the folder listed at the end.
        std::vector<std::string> args = {"render", "--out", dir + "/out_%03d.png"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(row.message);
        ExpectRefused(RunCli(args), row.message);
    }
    // Checked once after the rows, so a file left by one of them shows up here. Just the three
    // inputs made above may remain, not even a sound file beside the frames.
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"big.json", "mute.mp4", "short.csv"}))
        << "nothing written";
}

}  // namespace
}  // namespace skyfork::testing
