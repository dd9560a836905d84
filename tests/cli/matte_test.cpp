// --matte: the bolts steered as by a layer whose alpha was merged by hand (by
// ffmpeg's alphamerge), painted on the plate exactly as without a matte, and
// the warning for an obstacle with nothing to steer by.
#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/footage.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A strike across a wall: the obstacle bends it, so a matte that is not
// applied shows.
const std::vector<std::string> kStrike = {
    "--set", "Lightning Type=Strike", "--set", "Origin=4,18",   "--set", "Contextual Control=92,18",
    "--set", "Alpha Obstacle=60",     "--set", "Glow Radius=5", "-q"};

// Gives each test a plate, as video and as still, and a wall to use as its matte, all made with
// ffmpeg in the test's folder. Render then runs the shared strike over whatever layer and matte a
// test names.
class Matte : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-empty reason means ffmpeg cannot be used. GTEST_SKIP leaves SetUp at once, and
        // GoogleTest then does not run the test's body.
        if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
        dir_ = TestDir("matte");
        // Opaque footage, and a matte that is white (solid) right of x = 40.
        ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=96x36:rate=10:duration=0.4 -c:v libx264 '" +
                           D("plate.mp4") + "'"));
        // The video lasts 0.4 seconds at 10 frames a second, so it holds four frames. The still is
        // the first frame of the encoded video, not of the generator, so it carries the same
        // compression losses as the footage.
        ASSERT_TRUE(Ffmpeg("-i '" + D("plate.mp4") + "' -frames:v 1 -pix_fmt rgba '" + D("plate.png") + "'"));
        // The box starts at 40 and is 56 wide, reaching the right edge at 96. The gray format has
        // no alpha channel, which is what lets the automatic choice fall on luma for this matte.
        ASSERT_TRUE(
            Ffmpeg("-f lavfi -i color=black:size=96x36 -vf drawbox=x=40:y=0:w=56:h=36:color=white:t=fill "
                   "-frames:v 1 -pix_fmt gray '" +
                   D("wall.png") + "'"));
    }
    std::string D(const std::string& name) const { return dir_ + "/" + name; }
    // Puts a test's arguments between "render" and the strike's settings, with out as a bare name
    // in the test's folder. The strike sets "Alpha Obstacle" to 60 and passes -q, which quiets
    // progress but not warnings, as the opaque-layer test relies on.
    CliResult Render(std::vector<std::string> args, const std::string& out) {
        args.insert(args.begin(), "render");
        args.insert(args.end(), kStrike.begin(), kStrike.end());
        args.insert(args.end(), {"--out", D(out)});
        return RunCli(args);
    }
    std::string dir_;
};

// Bolts alone ("Composite on Original" off): the blend never sees the
// layer, so only the steering can differ.
const std::vector<std::string> kBoltsAlone = {"--set", "Composite on Original=off"};

TEST_F(Matte, SteersAsALayerMergedByHand) {
    // By hand: the plate's colours, the matte's luma as alpha.
    ASSERT_TRUE(Ffmpeg("-i '" + D("plate.png") + "' -i '" + D("wall.png") +
                       "' -filter_complex '[0][1]alphamerge,format=rgba' '" + D("merged.png") + "'"));
    // The same matte as an alpha channel, for --matte-channel alpha and auto.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=black@0:size=96x36,format=rgba -i '" + D("wall.png") +
                       "' -filter_complex '[0][1]alphamerge,format=rgba' -frames:v 1 '" + D("cutout.png") +
                       "'"));
    ASSERT_EQ(Render({"--input", D("merged.png"), kBoltsAlone[0], kBoltsAlone[1]}, "by_hand.png").exitCode,
              0);
    ASSERT_EQ(Render({"--input", D("plate.png"), kBoltsAlone[0], kBoltsAlone[1]}, "unmatted.png").exitCode,
              0);
    const std::vector<uint8_t> expected = PngRgba(D("by_hand.png"));
    ASSERT_NE(PngRgba(D("unmatted.png")), expected) << "the wall must change the bolt";
    struct Case {
        const char* what;
        const char* matte;
        const char* channel;
    };
    const Case cases[] = {
        {"grey matte, luma chosen", "wall.png", "auto"},
        {"grey matte, luma asked", "wall.png", "luma"},
        {"cut-out matte, alpha chosen", "cutout.png", "auto"},
        {"cut-out matte, alpha asked", "cutout.png", "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliResult r = Render({"--input", D("plate.png"), "--matte", D(c.matte), "--matte-channel", c.channel,
                              kBoltsAlone[0], kBoltsAlone[1]},
                             "matted.png");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(PngRgba(D("matted.png")), expected);
        std::remove(D("matted.png").c_str());
    }
}

TEST_F(Matte, AMovingMatteFollowsItsFramesInEveryForm) {
    // A wall that moves 8 pixels a frame, as a video.
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i color=black:size=96x36:rate=10:duration=0.4 -vf "
               "drawbox=x=20+80*t:y=0:w=30:h=36:color=white:t=fill -c:v ffv1 -pix_fmt gray '" +
               D("moving.mkv") + "'"));
    ASSERT_TRUE(Ffmpeg("-i '" + D("plate.mp4") + "' -i '" + D("moving.mkv") +
                       "' -filter_complex '[0][1]alphamerge,format=rgba' -start_number 0 '" +
                       D("merged_%d.png") + "'"));
    ASSERT_EQ(Render({"--input", D("merged_%d.png"), kBoltsAlone[0], kBoltsAlone[1]}, "hand_%d.png").exitCode,
              0);
    // The same wall as numbered stills, whose channel is chosen from the
    // first frame (an EXR's values read as EXR, not as a PNG).
    ASSERT_TRUE(Ffmpeg("-i '" + D("moving.mkv") + "' -start_number 0 '" + D("wall_%d.png") + "'"));
    ASSERT_TRUE(Ffmpeg("-i '" + D("moving.mkv") + "' -vf format=gbrpf32le -c:v exr -start_number 0 '" +
                       D("wall_%d.exr") + "'"));
    for (const char* matte : {"moving.mkv", "wall_%d.png", "wall_%d.exr"}) {
        SCOPED_TRACE(matte);
        CliResult r = Render({"--input", D("plate.mp4"), "--matte", D(matte), kBoltsAlone[0], kBoltsAlone[1]},
                             "matted_%d.png");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int f = 0; f < 4; ++f) {
            const std::string frame = D("matted_" + std::to_string(f) + ".png");
            EXPECT_EQ(PngRgba(frame), PngRgba(D("hand_" + std::to_string(f) + ".png"))) << "frame " << f;
            std::remove(frame.c_str());
        }
    }
}

TEST_F(Matte, ChangesOnlyWhereTheBoltsGoNeverHowTheyBlend) {
    // No obstacle anywhere: the frame painted over the plate without a matte.
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i color=black:size=96x36 -frames:v 1 -pix_fmt gray '" + D("black.png") + "'"));
    ASSERT_EQ(Render({"--input", D("plate.png")}, "plain.png").exitCode, 0);
    ASSERT_EQ(Render({"--input", D("plate.png"), "--matte", D("black.png")}, "black_matte.png").exitCode, 0);
    const std::vector<uint8_t> plain = PngRgba(D("plain.png")), plate = PngRgba(D("plate.png"));
    EXPECT_EQ(PngRgba(D("black_matte.png")), plain);
    ASSERT_NE(plain, plate) << "the bolts must show";
    // The wall bends the bolts; they still add their light to the plate,
    // which stays as it was wherever no bolt is painted.
    ASSERT_TRUE(Ffmpeg("-i '" + D("plate.png") + "' -i '" + D("wall.png") +
                       "' -filter_complex '[0][1]alphamerge,format=rgba' '" + D("merged.png") + "'"));
    ASSERT_EQ(Render({"--input", D("merged.png"), kBoltsAlone[0], kBoltsAlone[1]}, "bolts.png").exitCode, 0);
    ASSERT_EQ(Render({"--input", D("plate.png"), "--matte", D("wall.png")}, "lit.png").exitCode, 0);
    const std::vector<uint8_t> lit = PngRgba(D("lit.png")), bolts = PngRgba(D("bolts.png"));
    EXPECT_NE(lit, plain) << "the wall must steer the bolts";
    int painted = 0;
    for (size_t i = 0; i < lit.size(); i += 4) {
        ASSERT_EQ(lit[i + 3], 255) << "pixel " << i / 4;
        if (bolts[i + 3] == 0) {
            EXPECT_TRUE(std::equal(&lit[i], &lit[i + 3], &plate[i])) << "pixel " << i / 4;
        } else {
            ++painted;
            for (size_t c = 0; c < 3; ++c)
                EXPECT_GE(lit[i + c], plate[i + c]) << "light is added, pixel " << i / 4;
        }
    }
    EXPECT_GT(painted, 0);
}

// Three renders separate the conditions of the warning: obstacle set on an opaque layer, obstacle
// set with a matte that supplies transparency, and obstacle at 0. The first alone warns, and it
// still exits 0.
TEST_F(Matte, AnObstacleOnAnOpaqueLayerIsWarnedAbout) {
    CliResult opaque = Render({"--input", D("plate.png")}, "a.png");
    ASSERT_EQ(opaque.exitCode, 0) << opaque.err;
    EXPECT_THAT(opaque.err,
                HasSubstr("warning: \"Alpha Obstacle\" is set but the layer has no transparency"));
    CliResult matted = Render({"--input", D("plate.png"), "--matte", D("wall.png")}, "b.png");
    ASSERT_EQ(matted.exitCode, 0) << matted.err;
    EXPECT_THAT(matted.err, Not(HasSubstr("warning")));
    // Calls RunCli directly because Render would add the strike's own "Alpha Obstacle=60".
    CliResult off =
        RunCli({"render", "--input", D("plate.png"), "--set", "Alpha Obstacle=0", "-q", "--out", D("c.png")});
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_THAT(off.err, Not(HasSubstr("warning")));
}

// The matte that is too short lasts 0.2 seconds at 10 frames a second, which makes 2 frames
// against the plate's 4.
TEST_F(Matte, BadMattesExitTwoWithOneLineAndWriteNothing) {
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=white:size=48x36 -frames:v 1 '" + D("small.png") + "'"));
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i color=white:size=96x36:rate=10:duration=0.2 -c:v ffv1 '" + D("short.mkv") + "'"));
    // Listed once the extra mattes exist, so that any name a refused run leaves behind shows up as
    // a difference.
    const std::vector<std::string> fixtures = ListDir(dir_);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"another size",
         {"--input", D("plate.png"), "--matte", D("small.png")},
         "is 48x36 but the layer is 96x36"},
        {"shorter than the footage",
         {"--input", D("plate.mp4"), "--matte", D("short.mkv")},
         "holds 2 frames"},
        {"missing", {"--input", D("plate.png"), "--matte", D("none.png")}, "does not exist"},
        {"unknown channel",
         {"--input", D("plate.png"), "--matte", D("wall.png"), "--matte-channel", "red"},
         "use alpha, luma, or auto"},
        {"channel without a matte",
         {"--input", D("plate.png"), "--matte-channel", "luma"},
         "needs a --matte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A frame pattern, because the footage case renders a sequence: with a plain name it could
        // be refused for that instead of for its matte.
        args.insert(args.end(), {"--out", D("out_%04d.png")});
        CliResult r = RunCli(args);
        ExpectRefused(r, c.message);
        EXPECT_EQ(ListDir(dir_), fixtures);
    }
}

// A file that cannot be read is named by the option that gave it, so that
// the message says which of the two to fix.
TEST_F(Matte, RefusalsNameTheOptionThatGaveTheFile) {
    ASSERT_EQ(::mkdir(D("folder.png").c_str(), 0700), 0);
    WriteFile(D("text.mp4"), "not a video at all");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=duration=0.4 '" + D("sound.wav") + "'"));
    // A sequence whose second frame is spoilt: found as that frame is read.
    ASSERT_TRUE(Shell("cp '" + D("plate.png") + "' '" + D("seq_0.png") + "'"));
    WriteFile(D("seq_1.png"), "not a PNG");
    struct Case {
        const char* file;
        const char* says;  // after ROLE "PATH", or after "ROLE: " where it starts with ':'
    };
    const Case cases[] = {
        {"gone.png", " does not exist; check OPTION"},
        {"gone.exr", " does not exist; check OPTION"},
        {"gone.mov", " does not exist; check OPTION"},
        {"folder.png", " is a folder; give a PNG file"},
        {"text.mp4", " cannot be read by ffmpeg"},
        {"sound.wav", " holds no video stream; give a video or image"},
        {"seq_%d.png", ": cannot read PNG " /* the frame's name */},
    };
    int run = 0;
    for (const Case& c : cases) {
        for (const std::string option : {"--input", "--matte"}) {
            SCOPED_TRACE(option + " " + c.file);
            const std::string role = option.substr(2);
            std::vector<std::string> args = {"render", "--frames", "0-1"};
            if (option == "--matte") args.insert(args.end(), {"--input", D("plate.mp4")});
            args.insert(args.end(),
                        {option, D(c.file), "--out", D("out" + std::to_string(run++) + "_%d.png")});
            std::string says = c.says;
            if (const size_t at = says.find("OPTION"); at != std::string::npos) says.replace(at, 6, option);
            const std::string message =
                says[0] == ':' ? role + says + D("seq_1.png") : role + " \"" + D(c.file) + "\"" + says;
            CliResult r = RunCli(args);
            ExpectRefused(r, message);
            const std::string other = option == "--input" ? "matte" : "input";
            EXPECT_THAT(r.err, Not(HasSubstr(other + " \""))) << "names the other file";
            EXPECT_THAT(r.err, Not(HasSubstr(other + ":"))) << "names the other file";
        }
    }
}

}  // namespace
}  // namespace skyfork::testing
