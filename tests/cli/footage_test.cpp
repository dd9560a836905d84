// Footage kept as footage: its colour tags, matrix and range come out as
// they went in, read back by ffmpeg honouring the tags; untagged footage is
// read and written by the convention; a colour space named wrongly is
// refused before anything is written.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/png.h"
#include "support/footage.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

// 720 lines: the least that untagged footage is taken as BT.709 at.
constexpr int kWidth = 640, kHeight = 720;

// A strike in the top left corner: everything below y = 300 is plate.
const std::vector<std::string> kCornerBolt = {"--set", "Lightning Type=Strike", "--set", "Origin=40,40",
                                              "--set", "Direction=300,90",      "--set", "Glow Radius=8",
                                              "-q"};

// A green bar 0,255,10 beside a magenta one, made in RGB.
const std::string kBars =
    "color=c=0x00FF0A:s=320x720:r=25:d=0.12,format=rgb24[a];"
    "color=c=0xFF00FF:s=320x720:r=25:d=0.12,format=rgb24[b];[a][b]hstack[out0]";

// The largest difference in red, green and blue over the plate's flat
// parts: below the bolt, away from the bars' edge (4:2:0 blurs chroma there).
int PlateDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (int y = 320; y < kHeight - 8; y += 3)
        for (int x = 8; x < kWidth - 8; x += 3) {
            if (x > 304 && x < 336) continue;
            const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a[i + c]) - int(b[i + c])));
        }
    return worst;
}

class Footage : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
        dir_ = TestDir("footage");
    }
    std::string D(const std::string& name) const { return dir_ + "/" + name; }
    CliResult Render(std::vector<std::string> args) {
        args.insert(args.begin(), "render");
        args.insert(args.end(), kCornerBolt.begin(), kCornerBolt.end());
        return RunCli(args);
    }
    std::string Tags(const std::string& file) {
        return ProbeField(file, "color_space") + "/" + ProbeField(file, "color_primaries") + "/" +
               ProbeField(file, "color_transfer") + "/" + ProbeField(file, "color_range");
    }
    std::string dir_;
};

TEST_F(Footage, ATaggedClipKeepsItsTagsAndItsColoursInEveryVideo) {
    // Encoded with the matrix it is tagged with: ffmpeg's -colorspace alone only tags.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i '" + kBars +
                       "' -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264 -crf 4 "
                       "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv '" +
                       D("clip.mp4") + "'"));
    ASSERT_EQ(Tags(D("clip.mp4")), "bt709/bt709/bt709/tv");
    const std::vector<std::vector<uint8_t>> source = DecodeRgba(D("clip.mp4"), kWidth, kHeight);
    ASSERT_EQ(source.size(), 3u);
    for (const char* out : {"lit.mp4", "lit.mov"}) {
        SCOPED_TRACE(out);
        CliResult r = Render({"--input", D("clip.mp4"), "--out", D(out)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Tags(D(out)), "bt709/bt709/bt709/tv");
        const std::vector<std::vector<uint8_t>> lit = DecodeRgba(D(out), kWidth, kHeight);
        ASSERT_EQ(lit.size(), source.size());
        for (size_t f = 0; f < lit.size(); ++f) {
            EXPECT_LE(PlateDifference(lit[f], source[f]), 2) << "frame " << f;
            EXPECT_NE(lit[f], source[f]) << "frame " << f << " shows no bolt";
        }
    }
}

TEST_F(Footage, UntaggedFootageIsReadAndWrittenByItsSize) {
    // Untagged, as many phones and screen recorders leave it: HD is BT.709.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i '" + kBars +
                       "' -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p " +
                       "-c:v libx264 -crf 4 '" + D("bare.mp4") + "'"));
    ASSERT_EQ(ProbeField(D("bare.mp4"), "color_space"), "unknown");
    const std::vector<std::vector<uint8_t>> byFfmpeg =
        DecodeRgba(D("bare.mp4"), kWidth, kHeight);  // ffmpeg alone reads BT.601 here
    CliResult r = Render({"--input", D("bare.mp4"), "--out", D("lit.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tags(D("lit.mp4")), "bt709/bt709/bt709/tv");
    // The renderer's frame is the plate read as BT.709: the green bar stays
    // 0,255,10, where BT.601 would make it another green.
    ASSERT_EQ(Render({"--input", D("bare.mp4"), "--frames", "2", "--out", D("seen.png")}).exitCode, 0);
    const std::vector<uint8_t> seen = PngRgba(D("seen.png"));
    const size_t below = (static_cast<size_t>(600) * kWidth + 100) * 4;  // in the green bar
    EXPECT_NEAR(seen[below + 0], 0, 2);
    EXPECT_NEAR(seen[below + 1], 255, 2);
    EXPECT_NEAR(seen[below + 2], 10, 2);
    EXPECT_GT(PlateDifference(seen, byFfmpeg[2]), 2) << "ffmpeg's own reading must differ to tell";
    // --colorspace says otherwise: read as BT.601, and tagged so.
    ASSERT_EQ(Render({"--input", D("bare.mp4"), "--colorspace", "bt601", "--out", D("sd.mp4")}).exitCode, 0);
    EXPECT_EQ(Tags(D("sd.mp4")), "smpte170m/smpte170m/smpte170m/tv");
    const std::vector<std::vector<uint8_t>> sd = DecodeRgba(D("sd.mp4"), kWidth, kHeight);
    ASSERT_FALSE(sd.empty());
    EXPECT_LE(PlateDifference(sd[2], byFfmpeg[2]), 2) << "BT.601 in, BT.601 out: ffmpeg's own reading";
    // A render without footage is tagged as a reader takes its size.
    ASSERT_EQ(
        RunCli({"render", "--size", "320x180", "--frames", "0-1", "-q", "--out", D("small.mp4")}).exitCode,
        0);
    EXPECT_EQ(Tags(D("small.mp4")), "smpte170m/smpte170m/smpte170m/tv");
}

// Each line of ffprobe's CSV for the entries of one stream ("v:0", "a:0"),
// as numbers, sorted (presentation order).
std::vector<double> Probed(const std::string& file, const std::string& stream, const std::string& entries) {
    const std::string text = file + ".times";
    if (!Shell("ffprobe -v error -select_streams " + stream + " -show_entries " + entries + " -of csv=p=0 '" +
               file + "' > '" + text + "'"))
        return {};
    std::vector<double> values;
    std::istringstream lines(ReadFile(text));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) values.push_back(std::atof(line.c_str()));
    std::sort(values.begin(), values.end());
    return values;
}

TEST_F(Footage, AVariableRateClipKeepsItsTimesAndItsSound) {
    // A phone's clip: 25 fps with ten frames dropped after 0.36 s, and sound.
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=s=160x90:r=25:d=2 -f lavfi -i sine=f=440:d=2 -vf "
               "\"select='not(between(n,10,19))'\" -fps_mode passthrough -c:v libx264 -c:a aac -shortest '" +
               D("phone.mp4") + "'"));
    const std::vector<double> source = Probed(D("phone.mp4"), "v:0", "packet=pts_time");
    ASSERT_EQ(source.size(), 40u);
    ASSERT_NEAR(source[10] - source[9], 0.44, 1e-6) << "the fixture has its gap";
    for (const char* out : {"lit.mp4", "lit.mov"}) {
        SCOPED_TRACE(out);
        CliResult r = Render({"--input", D("phone.mp4"), "--audio", "--out", D(out)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<double> lit = Probed(D(out), "v:0", "packet=pts_time");
        ASSERT_EQ(lit.size(), source.size()) << "every frame once, none repeated to fill the gap";
        for (size_t i = 0; i < lit.size(); ++i)
            EXPECT_NEAR(lit[i], source[i] - source[0], 1e-3) << "frame " << i;
        // The sound starts with the pictures and lasts as long, within a frame.
        for (const char* entry : {"stream=start_time", "stream=duration"}) {
            const std::vector<double> video = Probed(D(out), "v:0", entry),
                                      audio = Probed(D(out), "a:0", entry);
            ASSERT_EQ(video.size(), 1u);
            ASSERT_EQ(audio.size(), 1u);
            EXPECT_NEAR(audio[0], video[0], 0.04) << entry;
        }
    }
    // Part of the clip: its frames' times from the first rendered, its sound from there.
    ASSERT_EQ(
        Render({"--input", D("phone.mp4"), "--audio", "--frames", "12-30", "--out", D("part.mp4")}).exitCode,
        0);
    const std::vector<double> part = Probed(D("part.mp4"), "v:0", "packet=pts_time");
    ASSERT_EQ(part.size(), 19u);
    for (size_t i = 0; i < part.size(); ++i)
        EXPECT_NEAR(part[i], source[12 + i] - source[12], 1e-3) << "frame " << 12 + i;
}

TEST_F(Footage, RetimingThePicturesAwayFromTheirSoundIsRefused) {
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i testsrc2=s=160x90:r=25:d=0.4 -f lavfi -i sine=d=0.4 -c:v libx264 -c:a aac "
               "-shortest '" +
               D("clip.mp4") + "'"));
    const std::vector<std::string> fixtures = ListDir(dir_);
    CliResult r = RunCli({"render", "--input", D("clip.mp4"), "--fps", "24", "--audio", "--out", D("o.mp4")});
    ExpectRefused(r, "--fps 24 retimes the pictures of");
    EXPECT_THAT(r.err, ::testing::HasSubstr("(25 fps) but not its sound"));
    EXPECT_EQ(ListDir(dir_), fixtures);
    // At the clip's own rate nothing moves: allowed.
    EXPECT_EQ(
        RunCli({"render", "--input", D("clip.mp4"), "--fps", "25", "--audio", "-q", "--out", D("o.mp4")})
            .exitCode,
        0);
}

// Raw frames of a file decoded by ffmpeg in a pixel format ("rgba64le",
// "yuv422p10le"), its first frame.
std::string DecodedFirst(const std::string& file, const std::string& pixFmt) {
    const std::string raw = file + "." + pixFmt;
    if (!Ffmpeg("-i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt " + pixFmt + " '" + raw + "'")) return {};
    return ReadFile(raw);
}

// The 16-bit little-endian samples of a row of a plane w samples wide.
std::vector<int> Samples(const std::string& plane, int w, int y) {
    std::vector<int> row;
    for (int x = 0; x < w; ++x) {
        const size_t at = (static_cast<size_t>(y) * w + x) * 2;
        row.push_back(static_cast<uint8_t>(plane[at]) | static_cast<uint8_t>(plane[at + 1]) << 8);
    }
    return row;
}

TEST_F(Footage, DeepFootageKeepsItsDepth) {
    // Luma ramps of two codes a step, which 8 bits would halve: 10-bit
    // ProRes 422 HQ, and ProRes 4444 as cameras write it, read at 12 bits.
    struct Ramp {
        const char* what;
        const char* file;
        const char* made;    // ffmpeg's lavfi source and encoder
        const char* pixFmt;  // as the decoder gives it
    };
    const Ramp ramps[] = {
        {"10-bit ProRes 422 HQ", "ramp10.mov",
         "\"nullsrc=s=600x64:r=25:d=0.08,format=yuv422p10le,geq=lum='400+floor(X/30)*2':cb=512:cr=512\""
         " -c:v prores_ks -profile:v 3",
         "yuv422p10le"},
        {"12-bit ProRes 4444", "ramp12.mov",
         "\"nullsrc=s=600x64:r=25:d=0.08,format=yuv444p12le,geq=lum='1600+floor(X/30)*8':cb=2048:cr=2048\""
         " -c:v prores_ks -profile:v 4444",
         "yuv444p12le"},
    };
    for (const Ramp& ramp : ramps) {
        SCOPED_TRACE(ramp.what);
        const std::string in = D(ramp.file), tag = std::string(ramp.file).substr(0, 6);
        ASSERT_TRUE(Ffmpeg("-f lavfi -i " + std::string(ramp.made) + " '" + in + "'"));
        ASSERT_EQ(ProbeField(in, "pix_fmt"), ramp.pixFmt);
        // A strike by the left edge.
        auto render = [&](std::vector<std::string> more) {
            std::vector<std::string> args = {
                "render",        "--input",     in,      "--set",           "Lightning Type=Strike",
                "--set",         "Origin=10,4", "--set", "Direction=100,8", "--set",
                "Glow Radius=3", "-q"};
            args.insert(args.end(), more.begin(), more.end());
            return RunCli(args);
        };
        ASSERT_EQ(render({"--out", D(tag + "_lit.mov")}).exitCode, 0);
        ASSERT_EQ(render({"--out", D(tag + "_lit_%d.png")}).exitCode, 0);
        ASSERT_EQ(render({"--codec", "ffv1", "--out", D(tag + "_lit.mkv")}).exitCode, 0);
        // ProRes keeps the codes: each within one of the source's, 95 % of
        // them there (in 10-bit steps: ProRes is encoded from 10 bits here).
        const std::vector<int> source = Samples(DecodedFirst(in, "yuv422p10le"), 600, 48);
        const std::vector<int> prores = Samples(DecodedFirst(D(tag + "_lit.mov"), "yuv422p10le"), 600, 48);
        ASSERT_EQ(source.size(), prores.size());
        // Right of the bolt, which stays by the left edge.
        std::set<int> sourceCodes(source.begin() + 160, source.end()), kept;
        for (size_t x = 160; x < source.size(); ++x) {
            EXPECT_LE(std::abs(prores[x] - source[x]), 1) << "x " << x;
            if (sourceCodes.count(prores[x])) kept.insert(prores[x]);
        }
        ASSERT_GE(sourceCodes.size(), 15u);
        EXPECT_GE(kept.size() * 100, sourceCodes.size() * 95) << kept.size() << " of " << sourceCodes.size();
        // 16-bit PNG and FFV1 are lossless: beside the bolt, the source to the bit.
        const std::string plate = DecodedFirst(in, "rgba64le");
        ASSERT_EQ(plate.size(), 600u * 64 * 8);
        EXPECT_EQ(ProbeField(D(tag + "_lit_0.png"), "pix_fmt"), "rgba64be");
        for (const std::string& file : {tag + "_lit_0.png", tag + "_lit.mkv"}) {
            const std::string lit = DecodedFirst(D(file), "rgba64le");
            ASSERT_EQ(lit.size(), plate.size()) << file;
            for (int y = 0; y < 64; ++y) {
                const size_t right = (static_cast<size_t>(y) * 600 + 160) * 8;
                ASSERT_EQ(lit.compare(right, 440 * 8, plate, right, 440 * 8), 0) << file << " row " << y;
            }
            EXPECT_NE(lit, plate) << file << " shows no bolt";
        }
    }
    // Bolts alone to a deep output without alpha would be laid over black for good: refused.
    const std::vector<std::string> fixtures = ListDir(dir_);
    CliResult r = RunCli({"render", "--input", D("ramp10.mov"), "-q", "--set", "Composite on Original=off",
                          "--codec", "prores", "--pix-fmt", "yuv422p10le", "--out", D("alone.mov")});
    ExpectRefused(r, "--pix-fmt yuv422p10le holds no alpha");
    EXPECT_EQ(ListDir(dir_), fixtures);
}

// Every frame of a file (or a numbered sequence) decoded by ffmpeg in a
// pixel format, one after another.
std::string DecodedFrames(const std::string& file, const std::string& pixFmt) {
    const std::string raw = file + "." + pixFmt + ".all";
    if (!Ffmpeg("-i '" + file + "' -f rawvideo -pix_fmt " + pixFmt + " '" + raw + "'")) return {};
    return ReadFile(raw);
}

TEST_F(Footage, DeepFootageTakesAMatteAsEightBitFootageDoes) {
    constexpr int kW = 160, kH = 90, kFrames = 2;
    constexpr size_t kPixels = static_cast<size_t>(kW) * kH;
    // One picture at three depths: 8-bit PNGs, the same widened to 16 bits
    // (so the deep path must give the 8-bit frames exactly), a 10-bit clip
    // and half-float EXRs.
    const std::string source = "testsrc2=s=160x90:r=10:d=0.2";
    ASSERT_TRUE(Ffmpeg("-f lavfi -i " + source + ",format=rgba -start_number 0 '" + D("p8_%d.png") + "'"));
    for (int f = 0; f < kFrames; ++f) {
        const std::string name = "_" + std::to_string(f) + ".png";
        const std::vector<uint8_t> deep =
            standalone::EncodePngDeep(standalone::WidenArgb(standalone::ReadPng(D("p8" + name))));
        WriteFile(D("p16" + name), std::string(deep.begin(), deep.end()));
    }
    ASSERT_TRUE(Ffmpeg("-f lavfi -i " + source + ",format=yuv444p10le -c:v ffv1 '" + D("p10.mkv") + "'"));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i " + source +
                       ",format=gbrapf32le -c:v exr -format half -start_number 0 '" + D("pf_%d.exr") + "'"));
    // The matte: a wall right of x = 80 the strike must bend before. A new
    // bolt each frame, by frame (a crawl would follow each input's own rate).
    ASSERT_TRUE(
        Ffmpeg("-f lavfi -i color=black:size=160x90 -vf drawbox=x=80:y=0:w=80:h=90:color=white:t=fill "
               "-frames:v 1 -pix_fmt gray '" +
               D("wall.png") + "'"));
    auto render = [&](const std::string& input, const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> args = {"render", "--input",
                                         D(input), "--out",
                                         D(out),   "-q",
                                         "--set",  "Lightning Type=Strike",
                                         "--set",  "Origin=4,45",
                                         "--set",  "Contextual Control=156,45",
                                         "--set",  "Alpha Obstacle=60",
                                         "--set",  "Glow Radius=5",
                                         "--key",  "Conductivity State@0=0",
                                         "--key",  "Conductivity State@1=2"};
        args.insert(args.end(), more.begin(), more.end());
        return RunCli(args);
    };
    struct Depth {
        const char* what;
        const char* input;
        const char* extension;  // of the deep frames written
        const char* decodedAs;  // by ffmpeg, to compare values
        bool planarFloat;       // gbrapf32le rather than rgba64le
        bool eightBitValues;    // every value a widened 8-bit one
    };
    const Depth depths[] = {
        {"16-bit PNG", "p16_%d.png", "png", "rgba64le", false, true},
        {"10-bit video", "p10.mkv", "png", "rgba64le", false, false},
        {"half-float EXR", "pf_%d.exr", "exr", "gbrapf32le", true, false},
    };
    for (const char* blur : {"", "3"}) {
        const std::vector<std::string> blurred =
            *blur ? std::vector<std::string>{"--motion-blur", blur} : std::vector<std::string>{};
        const std::string tag = *blur ? "blur" : "sharp";
        // Where the bolts go, with the wall and without: bolts alone over the 8-bit plate.
        std::vector<std::string> alone = blurred;
        alone.insert(alone.end(), {"--set", "Composite on Original=off"});
        std::vector<std::string> matted = alone;
        matted.insert(matted.end(), {"--matte", D("wall.png")});
        ASSERT_EQ(render("p8_%d.png", "lit_" + tag + "_%d.png", matted).exitCode, 0);
        ASSERT_EQ(render("p8_%d.png", "free_" + tag + "_%d.png", alone).exitCode, 0);
        std::vector<std::string> eight = blurred;
        eight.insert(eight.end(), {"--matte", D("wall.png")});
        ASSERT_EQ(render("p8_%d.png", "eight_" + tag + "_%d.png", eight).exitCode, 0);
        for (const Depth& depth : depths) {
            SCOPED_TRACE(std::string(depth.what) + ", " + tag);
            const std::string out =
                "deep_" + tag + "_" + std::to_string(&depth - depths) + "_%d." + depth.extension;
            CliResult r = render(depth.input, out, eight);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string plate = DecodedFrames(D(depth.input), depth.decodedAs);
            const std::string lit = DecodedFrames(D(out), depth.decodedAs);
            const size_t frameBytes = kPixels * (depth.planarFloat ? 16 : 8);
            ASSERT_EQ(plate.size(), frameBytes * kFrames);
            ASSERT_EQ(lit.size(), plate.size());
            if (depth.eightBitValues) {
                // Widened here: ffmpeg's own rgba to rgba64 is not v * 257.
                std::string widened;
                for (const char v : DecodedFrames(D("eight_" + tag + "_%d.png"), "rgba")) {
                    const unsigned wide = static_cast<uint8_t>(v) * 257u;
                    widened += {static_cast<char>(wide & 0xff), static_cast<char>(wide >> 8)};
                }
                EXPECT_TRUE(lit == widened) << "not the 8-bit frames widened";
            }
            for (int f = 0; f < kFrames; ++f) {
                const std::string n = std::to_string(f);
                const std::vector<uint8_t> bolts = PngRgba(D("lit_" + tag + "_" + n + ".png"));
                const std::vector<uint8_t> free = PngRgba(D("free_" + tag + "_" + n + ".png"));
                ASSERT_EQ(bolts.size(), kPixels * 4);
                // A pixel's values, as bytes, at the plate's own depth.
                auto value = [&](const std::string& frames, size_t pixel) {
                    const size_t at = f * frameBytes;
                    if (!depth.planarFloat) return frames.substr(at + pixel * 8, 8);
                    std::string v;
                    for (size_t plane = 0; plane < 4; ++plane)
                        v += frames.substr(at + (plane * kPixels + pixel) * 4, 4);
                    return v;
                };
                // No bolt within two pixels: the plate there is kept to the bit.
                auto clear = [&](const std::vector<uint8_t>& mask, int x, int y) {
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int u = std::clamp(x + dx, 0, kW - 1), v = std::clamp(y + dy, 0, kH - 1);
                            if (mask[(static_cast<size_t>(v) * kW + u) * 4 + 3] != 0) return false;
                        }
                    return true;
                };
                int kept = 0, behindTheWall = 0, changedInBolt = 0, bolt = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const size_t i = static_cast<size_t>(y) * kW + x;
                        const bool same = value(lit, i) == value(plate, i);
                        if (clear(bolts, x, y)) {
                            EXPECT_TRUE(same) << "frame " << f << " (" << x << ", " << y << ") changed";
                            ++kept;
                            if (free[i * 4 + 3] >= 128) ++behindTheWall;
                        }
                        if (bolts[i * 4 + 3] >= 128) {
                            ++bolt;
                            if (!same) ++changedInBolt;
                        }
                    }
                EXPECT_GT(kept, static_cast<int>(kPixels / 2)) << "frame " << f;
                // The matte moved the bolt: where it would go without it, the plate stays.
                EXPECT_GT(behindTheWall, 20) << "frame " << f;
                EXPECT_GT(bolt, 20) << "frame " << f;
                EXPECT_EQ(changedInBolt, bolt) << "frame " << f << ": the bolt is not lit at depth";
            }
        }
    }
}

// The lines of text that contain a phrase.
int LinesWith(const std::string& text, const std::string& phrase) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n += line.find(phrase) != std::string::npos;
    return n;
}

TEST_F(Footage, DeepFootageKeepsItsDepthInTheUsualDeliveryCodecs) {
    // A 10-bit HDR clip as phones and cameras deliver it: HEVC, BT.2020 and
    // PQ; a luma ramp of two codes a step, which 8 bits would halve.
    ASSERT_TRUE(Ffmpeg(
        "-f lavfi -i \"nullsrc=s=600x64:r=25:d=0.08,format=yuv420p10le,"
        "geq=lum='400+floor(X/30)*2':cb=512:cr=512\" -c:v libx265 -x265-params lossless=1:log-level=error "
        "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range tv '" +
        D("hdr.mp4") + "'"));
    ASSERT_EQ(Tags(D("hdr.mp4")), "bt2020nc/bt2020/smpte2084/tv");
    auto render = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {
            "render",      "--input", D("hdr.mp4"),      "--set", "Lightning Type=Strike", "--set",
            "Origin=10,4", "--set",   "Direction=100,8", "--set", "Glow Radius=3",         "-q"};
        args.insert(args.end(), more.begin(), more.end());
        return RunCli(args);
    };
    const std::vector<int> source = Samples(DecodedFirst(D("hdr.mp4"), "yuv420p10le"), 600, 48);
    std::set<int> sourceCodes(source.begin() + 160, source.end());
    ASSERT_GE(sourceCodes.size(), 15u);
    struct Delivery {
        const char* out;
        std::vector<std::string> options;
        const char* pixFmt;  // as ffprobe reads it
        bool deep;           // keeps the ramp's codes
        bool warned;         // says that the depth is rounded away
    };
    const Delivery deliveries[] = {
        {"plain.mp4", {}, "yuv420p10le", true, false},
        {"plain.mkv", {}, "yuv420p10le", true, false},
        {"hevc.mp4", {"--codec", "h265"}, "yuv420p10le", true, false},
        {"vp9.webm", {}, "yuv420p10le", true, false},
        // What the user asks for is kept, and not argued with.
        {"asked.mp4", {"--pix-fmt", "yuv420p"}, "yuv420p", false, false},
        // No codec's format of more than 8 bits: said, once.
        {"animation.mov", {"--codec", "qtrle"}, "argb", false, true},
        // VP9's deeper formats hold no alpha, and bolts alone need it.
        // (WebM keeps VP9's alpha beside the picture's yuv420p.)
        {"alone.webm", {"--set", "Composite on Original=off"}, "yuv420p", false, true},
    };
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.out);
        std::vector<std::string> args = d.options;
        args.insert(args.end(), {"--out", D(d.out)});
        CliResult r = render(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ProbeField(D(d.out), "pix_fmt"), d.pixFmt);
        EXPECT_EQ(LinesWith(r.err, "more than 8 bits a channel and"), d.warned ? 1 : 0) << r.err;
        if (d.pixFmt[0] == 'y') EXPECT_EQ(Tags(D(d.out)), "bt2020nc/bt2020/smpte2084/tv");
        if (!d.deep) continue;
        // Right of the bolt, every code within two of the source's (a lossy
        // codec rings at the ramp's steps), four in five of them there: 8
        // bits would keep half.
        const std::vector<int> lit = Samples(DecodedFirst(D(d.out), "yuv420p10le"), 600, 48);
        ASSERT_EQ(lit.size(), source.size());
        std::set<int> kept;
        for (size_t x = 160; x < source.size(); ++x) {
            EXPECT_LE(std::abs(lit[x] - source[x]), 2) << "x " << x;
            if (sourceCodes.count(lit[x])) kept.insert(lit[x]);
        }
        EXPECT_GE(kept.size() * 5, sourceCodes.size() * 4) << kept.size() << " of " << sourceCodes.size();
    }
    // A stream to another program carries 16 bits a channel in its NUT;
    // bare frames (no container to say their format) stay 8-bit RGBA, and say so.
    CliResult stream = render({"--out", "-"});
    ASSERT_EQ(stream.exitCode, 0) << stream.err;
    EXPECT_EQ(LinesWith(stream.err, "more than 8 bits a channel and"), 0) << stream.err;
    WriteFile(D("stream.nut"), stream.out);
    EXPECT_EQ(ProbeField(D("stream.nut"), "pix_fmt"), "rgba64le");
    const std::string plane = DecodedFirst(D("stream.nut"), "gray16le");
    std::set<int> streamCodes;
    for (int v : Samples(plane, 600, 48))
        streamCodes.insert(v);
    EXPECT_GE(streamCodes.size(), sourceCodes.size());
    CliResult bare = render({"--codec", "raw", "--out", "-"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out.size(), 600u * 64 * 4 * 2);
    EXPECT_EQ(LinesWith(bare.err, "more than 8 bits a channel and"), 1) << bare.err;
}

TEST_F(Footage, ExrSequencesKeepTheirValuesHalfOrFloat) {
    for (const char* type : {"half", "float"}) {
        SCOPED_TRACE(type);
        const std::string in = D(std::string(type) + "_%02d.exr"),
                          out = D(std::string("lit_") + type + "_%02d.exr");
        ASSERT_TRUE(Ffmpeg("-f lavfi -i gradients=s=160x90:r=25:d=0.08,format=gbrapf32le -c:v exr -format " +
                           std::string(type) + " -start_number 0 '" + in + "'"));
        CliResult r =
            RunCli({"render", "--input", in, "--set", "Lightning Type=Strike", "--set", "Origin=5,5", "--set",
                    "Direction=60,20", "--set", "Glow Radius=3", "-q", "--out", out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int f = 0; f < 2; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "_%02d.exr", f);
            const std::string source = DecodedFirst(D(std::string(type) + name), "gbrapf32le");
            const std::string lit = DecodedFirst(D(std::string("lit_") + type + name), "gbrapf32le");
            ASSERT_EQ(lit.size(), source.size());
            ASSERT_EQ(source.size(), 160u * 90 * 4 * 4);
            // Planar floats: below the bolt every value is the footage's own.
            for (size_t plane = 0; plane < 4; ++plane) {
                const size_t below = (plane * 90 + 50) * 160 * 4;
                EXPECT_EQ(lit.compare(below, 40 * 160 * 4, source, below, 40 * 160 * 4), 0)
                    << "frame " << f << " plane " << plane;
            }
            EXPECT_NE(lit, source) << "frame " << f << " shows no bolt";
        }
    }
}

TEST_F(Footage, AColourSpaceOfNoNameIsRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=s=160x90:r=10:d=0.3 -c:v libx264 '" + D("clip.mp4") + "'"));
    const std::vector<std::string> fixtures = ListDir(dir_);
    CliResult r =
        RunCli({"render", "--input", D("clip.mp4"), "--colorspace", "rec709x", "--out", D("o.mp4")});
    ExpectRefused(r, "unknown --colorspace \"rec709x\": use bt709, bt601, bt2020");
    EXPECT_EQ(ListDir(dir_), fixtures);
}

}  // namespace
}  // namespace skyfork::testing
