// Video out: every container and codec decodes to the rendered frames, ProRes
// 4444 keeps the alpha, a stream on standard output feeds ffmpeg, the sound
// of the input comes along on request, and every bad choice is refused first.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/footage.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;

// Four frames of a crawling bolt with a wide glow on a transparent 64x64 layer.
std::vector<std::string> Bolt(const std::string& out, std::vector<std::string> more = {}) {
    // Conductivity State runs from 0 at frame 0 to 3 at frame 3, so frames differ and a swapped or
    // repeated one is noticed.
    std::vector<std::string> args = {"render",
                                     "--size",
                                     "64x64",
                                     "--frames",
                                     "0-3",
                                     "--set",
                                     "Glow Radius=8",
                                     "--key",
                                     "Conductivity State@0=0",
                                     "--key",
                                     "Conductivity State@3=3",
                                     "-q"};
    // Extra options go after the scene and before --out, for every caller alike.
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--out", out});
    return args;
}

// Renders the bolt to PNG before each test and keeps the decoded frames as the reference for the
// video routes. A missing ffmpeg skips the test, and a failed reference render stops it before its
// body.
class VideoOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
        dir_ = TestDir("vout");
        ASSERT_EQ(RunCli(Bolt(dir_ + "/ref_%04d.png")).exitCode, 0);
        for (int f = 0; f < 4; ++f)
            ref_.push_back(PngRgba(dir_ + "/ref_000" + std::to_string(f) + ".png"));
    }
    std::string dir_;
    // Straight RGBA bytes of frame f at index f, 16384 bytes each for the 64x64 layer.
    std::vector<std::vector<uint8_t>> ref_;
};

// Largest difference of alpha, and of colour weighted by alpha (what shows
// once composited), between two RGBA frames.
struct Difference {
    int alpha = 0;
    int shown = 0;
    // Averaged over every colour byte; this catches an overall shift that a loose limit on the
    // largest difference lets through.
    double meanShown = 0;
};
// Compares two RGBA frames pixel by pixel. Weighting by alpha makes the colour of a fully
// transparent pixel count as 0, so a codec may change it unseen. The loop stops at the shorter
// frame, while the mean divides by the size of a, which must not be empty.
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        d.alpha = std::max(d.alpha, std::abs(a[i + 3] - b[i + 3]));
        for (int k = 0; k < 3; ++k) {
            // Adding 127 rounds the division to the nearest value: colour 200 at alpha 128 is
            // 25600, and (25600 + 127) / 255 gives 100.
            int shownA = (a[i + k] * a[i + 3] + 127) / 255, shownB = (b[i + k] * b[i + 3] + 127) / 255;
            d.shown = std::max(d.shown, std::abs(shownA - shownB));
            d.meanShown += std::abs(shownA - shownB);
        }
    }
    // Three of each four bytes are colour, so a 64x64 frame divides by 16384 * 0.75 = 12288.
    d.meanShown /= static_cast<double>(a.size()) * 0.75;
    return d;
}

TEST_F(VideoOutput, EveryCodecDecodesToTheRenderedFrames) {
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* codec;  // as ffprobe names it
        int alpha, shown;   // largest differences allowed; alpha -1: the codec drops it
        double mean;        // mean difference of what shows allowed (lossy codecs)
    };
    // A limit of 255 accepts any single difference and leaves the mean as the real check, as for
    // the lossy codecs with subsampled colour. Limits of 0 demand exact alpha and exact visible
    // colour. An empty option list tests the default codec for that extension.
    const Case cases[] = {
        {"prores.mov", {}, "prores", 2, 3, 1},
        {"qtrle.mov", {"--codec", "qtrle"}, "qtrle", 0, 0, 0},
        {"ffv1.mkv", {"--codec", "ffv1"}, "ffv1", 0, 0, 0},
        {"h264.mp4", {"--crf", "0", "--pix-fmt", "yuv444p"}, "h264", -1, 3, 1},
        {"h264.mkv", {}, "h264", -1, 255, 2},
        {"vp9.webm", {"--crf", "10"}, "vp9", 255, 255, 2},
        {"h265.mp4", {"--codec", "h265"}, "hevc", -1, 255, 2},
        {"av1.mp4", {"--codec", "av1"}, "av1", -1, 255, 3},
        {"raw.nut", {}, "rawvideo", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CliResult r = RunCli(Bolt(dir_ + "/" + c.file, c.options));
        // An encoder absent from the installed ffmpeg passes over this case alone. Any other
        // refusal still fails at the assertion below.
        if (r.exitCode == 2 && r.err.find("this ffmpeg has no") != std::string::npos)
            continue;  // not in this build
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ProbeField(dir_ + "/" + c.file, "codec_name"), c.codec);
        // VP9's alpha lives beside the picture; only libvpx's decoder reads it.
        std::string decoder = std::string(c.codec) == "vp9" ? "-c:v libvpx-vp9" : "";
        // The decoder choice is handed over as extraInput, which places it before the input file.
        std::vector<std::vector<uint8_t>> frames = DecodeRgba(dir_ + "/" + c.file, 64, 64, decoder);
        ASSERT_EQ(frames.size(), 4u);
        for (int f = 0; f < 4; ++f) {
            Difference d = Compare(frames[static_cast<size_t>(f)], ref_[static_cast<size_t>(f)]);
            if (c.alpha >= 0) {
                EXPECT_LE(d.alpha, c.alpha) << "frame " << f;
            }
            // Without alpha the frame is laid over black: what shows is the weighted colour.
            if (c.alpha < 0) {
                // Builds what an opaque codec should hold: colour 200 at alpha 128 becomes 100 at
                // alpha 255, and a transparent pixel becomes black.
                std::vector<uint8_t> overBlack = ref_[static_cast<size_t>(f)];
                for (size_t i = 0; i < overBlack.size(); i += 4) {
                    for (int k = 0; k < 3; ++k)
                        overBlack[i + static_cast<size_t>(k)] = static_cast<uint8_t>(
                            (overBlack[i + static_cast<size_t>(k)] * overBlack[i + 3] + 127) / 255);
                    // Alpha is set after the three colours, because they are computed from its old
                    // value. At 255, Compare's own weighting leaves the colours as they are.
                    overBlack[i + 3] = 255;
                }
                // Replaces the first comparison, so the two limits below apply to the frame laid
                // over black.
                d = Compare(frames[static_cast<size_t>(f)], overBlack);
            }
            EXPECT_LE(d.shown, c.shown) << "frame " << f;
            EXPECT_LE(d.meanShown, c.mean) << "frame " << f;
        }
    }
}

TEST_F(VideoOutput, StillsOfOtherTypesGoThroughFfmpeg) {
    ASSERT_EQ(RunCli(Bolt(dir_ + "/t_%04d.tif")).exitCode, 0);
    ASSERT_EQ(RunCli(Bolt(dir_ + "/j_%04d.jpg")).exitCode, 0);
    for (int f = 0; f < 4; ++f) {
        std::string n = "_000" + std::to_string(f);
        std::vector<std::vector<uint8_t>> tiff = DecodeRgba(dir_ + "/t" + n + ".tif", 64, 64);
        ASSERT_EQ(tiff.size(), 1u);
        // Exact equality covers even the colour of fully transparent pixels, which Compare would
        // ignore.
        EXPECT_EQ(tiff[0], ref_[static_cast<size_t>(f)]) << "TIFF is lossless with alpha";
        // JPEG is lossy and has no alpha, so the file is checked by its codec name and not by its
        // pixels.
        EXPECT_EQ(ProbeField(dir_ + "/j" + n + ".jpg", "codec_name"), "mjpeg");
    }
}

TEST_F(VideoOutput, StandardOutputFeedsFfmpegAndFfplay) {
    std::string env = "SKYFORK_PLUGIN='" + std::string(SKYFORK_PLUGIN_PATH) + "' '" + SKYFORK_CLI_PATH + "' ";
    std::string args;
    // Bolt puts "render" first; it is left out here because the commands below write it
    // themselves. Each argument is quoted, since values such as "Glow Radius=8" contain a space.
    for (const std::string& a : Bolt("-"))
        if (a != "render") args += "'" + a + "' ";
    // NUT describes its own frame size and pixel format, so ffmpeg needs nothing beyond the
    // container name. The shell reports the status of the last program in the pipe, so the
    // renderer's part is covered by the byte comparison below.
    ASSERT_TRUE(Shell(env + "render " + args +
                      "| ffmpeg -hide_banner -loglevel error -f nut -i - -f rawvideo "
                      "-pix_fmt rgba -y '" +
                      dir_ + "/nut.rgba'"));
    // Bare frames have no header, so the file itself must equal the reference bytes.
    ASSERT_TRUE(Shell(env + "render " + args + "--codec raw > '" + dir_ + "/bare.rgba'"));
    // The four frames in order with nothing between them, 4 * 16384 = 65536 bytes.
    std::string expected;
    for (const auto& frame : ref_)
        expected.append(frame.begin(), frame.end());
    // Comparing inside EXPECT_TRUE prints the message alone on a mismatch, where EXPECT_EQ would
    // print both buffers.
    EXPECT_TRUE(ReadFile(dir_ + "/nut.rgba") == expected) << "NUT stream differs from the PNG frames";
    EXPECT_TRUE(ReadFile(dir_ + "/bare.rgba") == expected) << "raw stream differs from the PNG frames";
}

TEST_F(VideoOutput, TheSoundOfTheInputComesAlong) {
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=size=32x18:rate=10:duration=2 -f lavfi -i sine=duration=2 "
               "-c:v libx264 -c:a aac -shortest '" +
               dir_ + "/talk.mp4'"));
    // Frames 5 to 14 are ten frames, one second at the source's 10 frames a second. The source's
    // sound lasts two seconds, so copying it untrimmed would fail the duration check.
    CliResult r = RunCli({"render", "--input", dir_ + "/talk.mp4", "--frames", "5-14", "--audio", "-q",
                          "--out", dir_ + "/lit.mov"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(
        Shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration -of csv=p=0 '" +
              dir_ + "/lit.mov' > '" + dir_ + "/sound.txt'"));
    std::string sound = ReadFile(dir_ + "/sound.txt");
    EXPECT_THAT(sound, HasSubstr("aac"));
    // The line has the form "aac,1.000000", and the number is read after the comma. Without a
    // comma the whole text is parsed, which gives 0 for a codec name and fails the check.
    double seconds = std::atof(sound.substr(sound.find(',') + 1).c_str());
    EXPECT_NEAR(seconds, 1.0, 0.1) << "ten frames at 10 fps";
}

TEST_F(VideoOutput, BadChoicesExitTwoWithOneLineAndWriteNothing) {
    // Holds the reference PNGs made in SetUp, so the folder is compared with this listing and not
    // expected to be empty.
    const std::vector<std::string> fixtures = ListDir(dir_);
    struct Case {
        const char* what;
        const char* out;
        std::vector<std::string> options;
        const char* message;
    };
    // Most cases name a file type that would work by itself, so the refusal has to come from the
    // option beside it. The AV1 case depends on the 32x18 size set in the loop.
    const Case cases[] = {
        {"unknown codec", "x.mp4", {"--codec", "h266"}, "unknown --codec \"h266\""},
        {"codec the container cannot hold", "x.mp4", {"--codec", "prores"}, "cannot be written to .mp4"},
        {"crf out of range", "x.mp4", {"--crf", "70"}, "use 0 to 51"},
        {"crf on a lossless codec", "x.mov", {"--crf", "10"}, "--crf does not apply to prores"},
        {"malformed bitrate", "x.mp4", {"--bitrate", "fast"}, "bad --bitrate"},
        {"pixel format the codec refuses", "x.mov", {"--pix-fmt", "yuv420p"}, "is not taken by prores"},
        {"codec options on PNG", "x.png", {"--codec", "h264"}, "not PNG"},
        {"sound without a video input", "x.mov", {"--audio"}, "--audio copies the sound"},
        {"statistics on the video stream", "-", {"--stats"}, "drop one of them"},
        {"unknown extension", "x.xyz", {}, "unknown type"},
        {"frames too small for the encoder", "x.mp4", {"--codec", "av1"}, "at least 64 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render", "--size", "32x18", "--frames", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // "-" is passed on as it is and means standard output; other names are placed in the
        // test's folder, where a file created by mistake shows in the listing.
        args.insert(args.end(), {"--out", c.out[0] == '-' ? "-" : dir_ + "/" + c.out});
        CliResult r = RunCli(args);
        ExpectRefused(r, c.message);
        // For the case that writes to standard output, this shows that no part of the stream was
        // sent before the refusal.
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(ListDir(dir_), fixtures);
    }
}

}  // namespace
}  // namespace skyfork::testing
