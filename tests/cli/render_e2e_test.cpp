// The built skyfork command end to end: renders, determinism across runs and
// workers, video through ffmpeg, every bad input, interruption.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/png.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Counts the pixels whose alpha is not zero. The buffer holds four bytes a pixel with alpha first,
// hence the step of 4; a pixel with color but zero alpha is not counted.
int VisiblePixels(const standalone::Image& image) {
    int n = 0;
    for (size_t i = 0; i < image.argb.size(); i += 4)
        n += image.argb[i] != 0;
    return n;
}

// Makes the folder base unique to the running test: two tests below both pass "lang" and must not
// share files. It needs a running test, as current_test_info() is null otherwise.
std::string Name(const char* base) {
    return std::string(base) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(Render, OneFrameWithAPreset) {
    std::string dir = FreshDir(Name("preset"));
    WriteFile(dir + "/storm.json",
              R"({"Lightning Type": "Strike", "Origin": [20, 5], "Direction": [140, 85], "Glow Radius": 12,
                  "Core Color": "#FFEEDD", "Forking": 0.6})");
    // The option is spelled "core opacity" in lower case, so this run also needs names to match
    // whatever their case.
    CliResult r = RunCli({"render", "--size", "160x90", "--preset", dir + "/storm.json", "--set",
                          "core opacity=90", "--out", dir + "/one.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("wrote"));
    standalone::Image image = standalone::ReadPng(dir + "/one.png");
    EXPECT_EQ(image.width, 160);
    EXPECT_EQ(image.height, 90);
    // The two bounds catch opposite failures: an empty frame falls below the first, and a frame
    // filled from edge to edge fails the second.
    EXPECT_GT(VisiblePixels(image), 100);
    EXPECT_LT(VisiblePixels(image), 160 * 90);  // a transparent layer stays transparent away from the bolt
    // The preset took effect: the default Origin and target would give another frame.
    CliResult plain = RunCli({"render", "--size", "160x90", "--out", dir + "/plain.png", "-q"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(ReadFile(dir + "/one.png"), ReadFile(dir + "/plain.png"));
}

TEST(Render, APresetsKeysAndCrawlRenderAsTheCommandLinesOwn) {
    std::string dir = FreshDir(Name("animated"));
    WriteFile(dir + "/look.json", R"({"Preset Version": 2, "Lightning Type": "Strike", "Glow Radius": 12,
        "Keys": {"Origin": [[0, [20, 5]], [4, [140, 60]]], "Core Opacity": [[2, 30]]}, "Crawl": 2.5})");
    const std::vector<std::string> common = {"render", "--size", "160x90", "--frames", "0-4", "-q"};
    // Builds each command from the common options, then the extra ones, then the output path. All
    // runs thus share size and frame range, and a difference between their files can come only
    // from the extra options.
    auto with = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--out", dir + "/" + out});
        return RunCli(args);
    };
    // The preset gives its keys as frame and value pairs, so [4, [140, 60]] under Origin is the
    // same key as Origin@4=140,60 in the next run.
    CliResult preset = with({"--preset", dir + "/look.json"}, "p_%d.png");
    ASSERT_EQ(preset.exitCode, 0) << preset.err;
    CliResult spelled =
        with({"--set", "Lightning Type=Strike", "--set", "Glow Radius=12", "--key", "Origin@0=20,5", "--key",
              "Origin@4=140,60", "--key", "Core Opacity@2=30", "--crawl", "2.5"},
             "s_%d.png");
    ASSERT_EQ(spelled.exitCode, 0) << spelled.err;
    // The range 0-4 includes both ends, so five frames are compared. Whole files are compared, not
    // decoded pixels.
    for (int f = 0; f <= 4; ++f)
        EXPECT_EQ(ReadFile(dir + "/p_" + std::to_string(f) + ".png"),
                  ReadFile(dir + "/s_" + std::to_string(f) + ".png"))
            << "frame " << f;
    // The keys and the crawl took effect: without them the frames differ.
    CliResult still = with({"--set", "Lightning Type=Strike", "--set", "Glow Radius=12"}, "still_%d.png");
    ASSERT_EQ(still.exitCode, 0) << still.err;
    EXPECT_NE(ReadFile(dir + "/p_4.png"), ReadFile(dir + "/still_4.png"));
    // --crawl replaces the preset's; keys of the state beside its crawl are refused.
    CliResult faster = with({"--preset", dir + "/look.json", "--crawl", "9"}, "f_%d.png");
    ASSERT_EQ(faster.exitCode, 0) << faster.err;
    // Crawl speeds 2.5 and 9 must agree at frame 0, where no time has passed, and differ by frame
    // 4. The pair shows that the option changes the speed and not the starting state.
    EXPECT_EQ(ReadFile(dir + "/f_0.png"), ReadFile(dir + "/p_0.png"));
    EXPECT_NE(ReadFile(dir + "/f_4.png"), ReadFile(dir + "/p_4.png"));
    // The crawl comes from the preset and the key from the command line, so the clash has to be
    // found across the two sources.
    CliResult both = with({"--preset", dir + "/look.json", "--key", "Conductivity State@3=1"}, "b_%d.png");
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_THAT(both.err, HasSubstr("a crawl and keys of \"Conductivity State\" both given"));
}

TEST(Render, EqualRunsGiveByteIdenticalFiles) {
    std::string dir = FreshDir(Name("same"));
    std::vector<std::string> args = {"render",
                                     "--size",
                                     "120x80",
                                     "--set",
                                     "Lightning Type=Two-Way Strike",
                                     "--set",
                                     "Conductivity State=7.5",
                                     "--set",
                                     "Glow Radius=10",
                                     "-q",
                                     "--out"};
    // The shared list ends with "--out", so each copy lacks only its path. Anything added to the
    // list has to go before that last entry.
    auto a = args, b = args;
    a.push_back(dir + "/a.png");
    b.push_back(dir + "/b.png");
    ASSERT_EQ(RunCli(a).exitCode, 0);
    ASSERT_EQ(RunCli(b).exitCode, 0);
    // Comparing raw bytes also rules out anything in the file that changes from run to run, such
    // as a time stamp, which a comparison of pixels would miss.
    EXPECT_EQ(ReadFile(dir + "/a.png"), ReadFile(dir + "/b.png"));
}

TEST(Render, EveryThreadCountGivesTheSameFile) {
    // A frame heavy enough to fork and glow widely, spread over 1 to 9 threads.
    std::string dir = FreshDir(Name("threads"));
    // One job keeps work on several frames at once out of the picture, so the thread count is the
    // only thing that varies.
    const std::vector<std::string> args = {"render",
                                           "--size",
                                           "320x180",
                                           "--set",
                                           "Forking=0.8",
                                           "--set",
                                           "Glow Radius=60",
                                           "--set",
                                           "Lightning Type=Two-Way Strike",
                                           "-q",
                                           "--jobs",
                                           "1"};
    std::string first;
    // The single-thread run comes first because its file is the reference for the others. 0 is
    // accepted besides 1 to 256, and it must give the same bytes too.
    for (const char* threads : {"1", "2", "3", "5", "9", "0"}) {
        auto run = args;
        const std::string out = dir + "/t" + threads + ".png";
        run.insert(run.end(), {"--threads", threads, "--out", out});
        CliResult r = RunCli(run);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // An empty string marks the first pass, which stores the reference; each later pass is
        // compared with it.
        if (first.empty()) {
            first = ReadFile(out);
        } else {
            EXPECT_EQ(ReadFile(out), first) << "--threads " << threads;
        }
    }
}

TEST(Render, FourJobsEqualOneForATwelveFrameSequence) {
    std::string dir = FreshDir(Name("jobs"));
    ::mkdir((dir + "/one").c_str(), 0755);
    ::mkdir((dir + "/four").c_str(), 0755);
    // Frames 3 to 14 are twelve frames, both ends included. Starting at 3 shows that file names
    // and keys use the frame's own number and not its place in the sequence.
    std::vector<std::string> args = {"render",
                                     "--size",
                                     "96x64",
                                     "--frames",
                                     "3-14",
                                     "--set",
                                     "Glow Radius=8",
                                     "--key",
                                     "Conductivity State@3=0",
                                     "--key",
                                     "Conductivity State@14=11",
                                     "--key",
                                     "Origin@3=10,2",
                                     "--key",
                                     "Origin@14=80,2",
                                     "-q"};
    // The two runs write to separate folders under equal names, so the listings can be compared as
    // they stand and neither run finds the other's files in its way.
    auto one = args, four = args;
    one.insert(one.end(), {"--jobs", "1", "--out", dir + "/one/f_%04d.png"});
    four.insert(four.end(), {"--jobs", "4", "--out", dir + "/four/f_%04d.png"});
    CliResult r1 = RunCli(one), r4 = RunCli(four);
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    ASSERT_EQ(r4.exitCode, 0) << r4.err;
    // The checks on the first and last name count on a sorted listing. The four-digit padding
    // makes name order the same as frame order.
    std::vector<std::string> names = ListDir(dir + "/one");
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "f_0003.png");
    EXPECT_EQ(names.back(), "f_0014.png");
    EXPECT_EQ(ListDir(dir + "/four"), names);
    for (const std::string& n : names)
        EXPECT_EQ(ReadFile(dir + "/one/" + n), ReadFile(dir + "/four/" + n)) << n;
    // The keys animate: first and last frames differ.
    EXPECT_NE(ReadFile(dir + "/one/f_0003.png"), ReadFile(dir + "/one/f_0014.png"));
}

TEST(Render, DownsampleRendersAtAFractionOfTheSize) {
    std::string dir = FreshDir(Name("draft"));
    CliResult r = RunCli({"render", "--size", "161x91", "--downsample", "2", "-q", "--out", dir + "/d.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    standalone::Image image = standalone::ReadPng(dir + "/d.png");
    // Odd sides round up: 161 / 2 = 80.5 gives 81, and 91 / 2 = 45.5 gives 46. Plain integer
    // division would give 80 and 45 and lose the last column and row.
    EXPECT_EQ(image.width, 81);
    EXPECT_EQ(image.height, 46);
}

TEST(Render, InputLayerIsComposited) {
    std::string dir = FreshDir(Name("input"));
    standalone::Image plate = standalone::Image::Transparent(64, 48);
    // Makes each pixel opaque with 200 in the first color channel, so the plate is visible
    // everywhere and plain to tell from a transparent layer.
    for (size_t i = 0; i < plate.argb.size(); i += 4) {
        plate.argb[i] = 255;
        plate.argb[i + 1] = 200;
    }
    standalone::WritePng(dir + "/plate.png", plate);
    // No --size is given: the frame takes its size from the plate, and giving both is refused, as
    // the bad input cases show.
    CliResult r = RunCli({"render", "--input", dir + "/plate.png", "--set", "Composite on Original=on", "-q",
                          "--set", "Glow Radius=6", "--out", dir + "/lit.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    standalone::Image lit = standalone::ReadPng(dir + "/lit.png");
    EXPECT_EQ(lit.width, 64);
    // An opaque plate under the bolt leaves no transparent pixel, so all 64 x 48 must count as
    // visible. Without compositing, the area away from the bolt would be clear.
    EXPECT_EQ(VisiblePixels(lit), 64 * 48);
    // This is the other half of the proof: a run that merely copied the plate would pass the
    // checks above but not this one.
    EXPECT_NE(lit.argb, plate.argb);
}

TEST(Render, VideoThroughFfmpeg) {
    if (standalone::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = FreshDir(Name("video"));
    CliResult r = RunCli({"render", "--size", "64x48", "--frames", "0-5", "--fps", "12", "--set",
                          "Glow Radius=6", "--key", "Conductivity State@0=0", "--key",
                          "Conductivity State@5=5", "-q", "--out", dir + "/clip.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Must come before the probe, which writes its own file into this folder. At this point the
    // clip has to be alone, with no temporary file beside it.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"clip.mp4"});
    if (!standalone::FindProgram("ffprobe").empty()) {
        // With -count_frames ffprobe decodes the stream and counts what it finds, instead of
        // trusting a number in the container. The paths stand in single quotes for the shell.
        std::string cmd =
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width "
            "-of csv=p=0 '" +
            dir + "/clip.mp4' > '" + dir + "/probe.txt'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // ffprobe prints fields in its own order, not the order asked for, so the width comes
        // first. Frames 0 to 5 are six, hence "64,6".
        EXPECT_EQ(ReadFile(dir + "/probe.txt"), "64,6\n");
    }
}

TEST(Render, FailingEncoderLeavesNoFile) {
    if (standalone::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = FreshDir(Name("badvideo"));
    // An ffmpeg first on PATH that fails after reading its input.
    std::string fake = dir + "/bin";
    ::mkdir(fake.c_str(), 0755);
    // The stub reports an error, then reads its input to the end before it exits with 3. So the
    // failure shows in its exit code and not as a broken pipe while frames are still being sent.
    WriteFile(fake + "/ffmpeg", "#!/bin/sh\necho 'simulated encoder failure' >&2\ncat > /dev/null\nexit 3\n");
    ::chmod((fake + "/ffmpeg").c_str(), 0755);
    // Going through the shell sets PATH for this one command and sends its messages to a file. The
    // stub's folder comes first, and the system folders follow so that the script still finds cat.
    std::string cmd = "PATH='" + fake + ":/usr/bin:/bin' '" + SKYFORK_CLI_PATH +
                      "' render --size 32x24 --frames 0-2 "
                      "--set 'Glow Radius=4' -q --out '" +
                      dir + "/clip.mp4' 2> '" + dir + "/err.txt'";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, from which WEXITSTATUS takes the exit code. The command
    // reports its own code 1 and does not pass on the encoder's 3.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_THAT(ReadFile(dir + "/err.txt"), HasSubstr("simulated encoder failure"));
    // The test itself made "bin" and the redirection made "err.txt". With nothing else in the
    // folder, neither a partial clip nor a temporary file was left.
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"bin", "err.txt"}));
}

// A valid PNG 16384 pixels wide whose header then claims 16385.
// A small PNG whose header claims another size.
std::string ClaimingPng(uint32_t width, uint32_t height) {
    // Starts from a real 16x16 file, so everything but the claimed size is well formed and the
    // pixel data is far too short for a large claim.
    std::vector<uint8_t> png = standalone::EncodePng(standalone::Image::Transparent(16, 16));
    for (int i = 0; i < 4; ++i) {
        // Width and height follow the 8-byte signature, the 4-byte chunk length and the 4-byte
        // chunk type, so they begin at bytes 16 and 20. The shift takes the highest byte first:
        // 16384 is stored as 00 00 40 00.
        png[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(width >> (24 - 8 * i));  // big-endian
        png[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // A PNG checksum covers the chunk type and its data: 4 + 13 = 17 bytes from byte 12, stored at
    // 12 + 17 = 29. Without a new one the file could be refused for its checksum before its size
    // is looked at.
    uint32_t crc = static_cast<uint32_t>(::crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return std::string(png.begin(), png.end());
}

// Encodes an image 16384 (0x4000) wide, then sets the lowest width byte to make it 0x4001, or
// 16385, one past the largest side. The header checksum is worked out again, so the width is what
// has to be refused.
std::string TooWidePng() {
    std::vector<uint8_t> png = standalone::EncodePng(standalone::Image::Transparent(16384, 1));
    png[19] = 0x01;  // width 0x00004001, big-endian at bytes 16..19
    // Has to follow the change to byte 19, since that byte is among the 17 that the checksum
    // covers.
    uint32_t crc = static_cast<uint32_t>(::crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return std::string(png.begin(), png.end());
}

// One wrong command line and the text its error must contain. The message is matched as a part of
// the line, so it should be long enough to tell this mistake from others.
struct BadCase {
    const char* what;
    std::vector<std::string> args;  // "@" is replaced by the case's folder
    const char* message;
};

TEST(BadInput, EveryMistakeExitsTwoWithOneLineAndWritesNothing) {
    std::string dir = FreshDir(Name("bad"));
    WriteFile(dir + "/exists.png", "keep");
    WriteFile(dir + "/text.png", "this is not a PNG file at all");
    standalone::Image small = standalone::Image::Transparent(8, 8);
    std::vector<uint8_t> png = standalone::EncodePng(small);
    // Keeps the first half of a valid file. Its signature is whole, so unlike text.png it starts
    // out as a real PNG and then ends too early.
    WriteFile(dir + "/truncated.png",
              std::string(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));
    WriteFile(dir + "/wide.png", TooWidePng());
    WriteFile(dir + "/broken.json", "{\"Forking\": 0.6,");
    // This is valid JSON of the wrong shape, a list where a catalogue needs an object, so a parser
    // alone does not catch it.
    WriteFile(dir + "/lang.json", "[\"not an object\"]");
    // Nobody ever writes to these two pipes. An ordinary open for reading would wait for a writer
    // without end, so the command has to look at the file type first.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
    WriteFile(dir + "/claims.png", ClaimingPng(16384, 16384));
    // All cases without an --out of their own share this path. It must stay absent: if one case
    // wrote it, the next would be refused because the file exists and not for its own mistake.
    const std::string out = dir + "/out.png";

    const BadCase cases[] = {
        {"unknown parameter", {"--set", "Core Opacty=75"}, "did you mean \"Core Opacity\"?"},
        {"malformed value", {"--set", "Core Opacity=lots"}, "use a number 0 to 100"},
        {"unknown item", {"--set", "Lightning Type=Zigzag"}, "Direction, Strike, Breaking"},
        {"value out of range", {"--set", "Forking=1.5"}, "out of range: use 0 to 1"},
        {"preset value out of range", {"--preset", "@/range.json"}, "range.json: value 500"},
        {"malformed preset", {"--preset", "@/broken.json"}, "not valid JSON"},
        {"missing preset", {"--preset", "@/none.json"}, "cannot read the preset"},
        {"no equals sign", {"--set", "Forking"}, "expected \"Name=value\""},
        {"size of zero", {"--size", "0x100"}, "each side must be 1 to 16384"},
        {"size too large", {"--size", "16385x10"}, "each side must be 1 to 16384"},
        {"input not a PNG", {"--input", "@/text.png"}, "text.png"},
        {"input truncated", {"--input", "@/truncated.png"}, "truncated.png"},
        {"input missing", {"--input", "@/none.png"}, "does not exist"},
        {"input too large", {"--input", "@/wide.png"}, "wide.png"},
        {"input and size", {"--input", "@/wide.png", "--size", "10x10"}, "drop --size"},
        {"output folder missing", {"--out", "@/no/such/dir/x.png"}, "does not exist"},
        {"existing output", {"--out", "@/exists.png"}, "exists; pass -y"},
        {"unknown output type", {"--out", "@/x.xyz"}, "unknown type"},
        {"sequence to one file", {"--frames", "0-3"}, "frame pattern"},
        {"empty frame range", {"--frames", "5-4"}, "is empty"},
        {"key on a popup", {"--key", "Lightning Type@0=Strike"}, "cannot be animated"},
        {"key on a checkbox", {"--key", "Decay Main Core@0=on"}, "cannot be animated"},
        {"malformed key", {"--key", "Forking=0.5"}, "Name@frame=value"},
        {"downsample too large", {"--downsample", "9"}, "use 1 to 8"},
        {"downsample zero", {"--downsample", "0"}, "use 1 to 8"},
        {"too many threads", {"--threads", "257"}, "--threads 257 is out of range: use 1 to 256"},
        {"negative threads", {"--threads", "-2"}, "use 1 to 256, or 0"},
        // Rates ffmpeg refuses, or whose frames its containers cannot time.
        {"frame rate too low", {"--fps", "1e-6"}, "--fps 1e-06 is out of range: use 0.01 to 1000"},
        {"frame rate far too low", {"--fps", "1e-300"}, "use 0.01 to 1000 frames per second"},
        {"frame rate too high", {"--fps", "1001"}, "use 0.01 to 1000"},
        {"bad catalogue", {"--lang", "@/lang.json"}, "--lang"},
        // Devices and FIFOs are refused at once: read, they never end or never begin.
        {"preset a device",
         {"--preset", "/dev/zero"},
         "/dev/zero: cannot read the preset file: it is a device"},
        {"catalogue a device", {"--lang", "/dev/zero"}, "it is a device, not a regular file"},
        {"preset a FIFO", {"--preset", "@/fifo"}, "it is a FIFO or pipe, not a regular file"},
        {"input a FIFO", {"--input", "@/fifo"}, "not a regular file"},
        {"PNG input a FIFO", {"--input", "@/fifo.png"}, "it is a FIFO or pipe, not a regular file"},
        {"input a device", {"--input", "/dev/zero"}, "not a regular file"},
        {"input claiming a huge size", {"--input", "@/claims.png"}, "cannot hold a 16384x16384 image"},
        {"unknown option", {"--colour", "red"}, "--colour"},
        {"second point by another type's label",
         {"--set", "Outer Radius=1,1"},
         "second point is \"Direction\""},
    };
    // The cases hold only the path, so the file may be written after the table, but it has to
    // exist before the listing below is taken. Core Radius is in order here, so the error must
    // point at the 500.
    WriteFile(dir + "/range.json", "{\"Core Radius\": 2, \"Glow Radius\": 500}");
    // The listing taken before the first run is what the folder must still look like after each
    // case.
    const std::vector<std::string> fixtures = ListDir(dir);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render"};
        // These record which options the case brings itself, so that the defaults added below
        // complete the command without overriding the option under test.
        bool hasOut = false, hasLayer = false;
        for (std::string a : c.args) {
            // Only a leading "@" is replaced, so "@/none.png" becomes the folder's path followed
            // by "/none.png". An "@" inside a key such as "Forking@0=1" is left alone.
            if (a.rfind("@", 0) == 0) a = dir + a.substr(1);
            hasOut = hasOut || a == "--out";
            hasLayer = hasLayer || a == "--input" || a == "--size";
            args.push_back(a);
        }
        // An --input also counts as a layer, because adding --size beside it would bring on the
        // "drop --size" error in place of the one expected.
        if (!hasLayer) args.insert(args.end(), {"--size", "32x24"});
        if (!hasOut) args.insert(args.end(), {"--out", out});
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // One newline means one line: no usage text and no second error after the first.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Compares names only, which shows that no file was added or removed. What exists.png
        // holds is checked after the loop.
        EXPECT_EQ(ListDir(dir), fixtures);
    }
    EXPECT_EQ(ReadFile(dir + "/exists.png"), "keep");
}

TEST(BadInput, UnwritableFolder) {
    // Permission bits do not stop root from writing, so under root the render would succeed and
    // the test would fail for no reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    std::string dir = FreshDir(Name("locked"));
    ::chmod(dir.c_str(), 0555);
    // The folder is read-only for this run alone. Its mode is restored before the checks, so a
    // failed check cannot leave behind a folder that is hard to delete.
    CliResult r = RunCli({"render", "--size", "8x8", "--out", dir + "/x.png"});
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("not writable"));
    EXPECT_THAT(ListDir(dir), IsEmpty());
}

TEST(Failure, AnUnloadablePluginExitsOne) {
    std::string dir = FreshDir(Name("plugin"));
    WriteFile(dir + "/fake.so", "not a library");
    // The option stands before the subcommand, as --lang does below. A plug-in that cannot be
    // loaded gives 1, as a failing encoder does, while mistakes in the render options give 2.
    CliResult r = RunCli({"--plugin", dir + "/fake.so", "render", "--size", "8x8", "--out", dir + "/x.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("cannot load the plug-in"));
    EXPECT_THAT(r.err, HasSubstr("--plugin"));
    // The plug-in's own file is the only entry, so the failed run left no image or temporary file
    // behind.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"fake.so"});
}

TEST(Interrupt, CtrlCDuringAFrameLeavesNoFile) {
    std::string dir = FreshDir(Name("cancel"));
    // A frame that takes a second on one thread, so that the signal arrives
    // while the effect paints however many cores the machine has.
    CliResult r = RunCliInterrupted(
        {"render", "--size", "8000x8000", "--threads", "1", "--set", "Glow Radius=400", "--set",
         "Complexity=10", "--set", "Forking=1", "--set", "Lightning Type=Two-Way Strike", "-q", "--out",
         dir + "/big.png"},
        [] { return false; }, 500);
    // 130 is the shell's convention for a process ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_THAT(r.err, HasSubstr("interrupted"));
    // A single frame has no finished part worth keeping, so neither the image nor a temporary file
    // may remain.
    EXPECT_THAT(ListDir(dir), IsEmpty());
}

TEST(Interrupt, CtrlCDuringAParallelSequenceKeepsTheFinishedFramesIntact) {
    std::string dir = FreshDir(Name("cancelseq"));
    // These options are shared by the interrupted run and the reference run. A change made for one
    // of them alone would break the byte comparison at the end.
    const std::vector<std::string> values = {"--size",
                                             "64x48",
                                             "--set",
                                             "Glow Radius=6",
                                             "-q",
                                             "--key",
                                             "Conductivity State@0=0",
                                             "--key",
                                             "Conductivity State@19999=19999"};
    std::vector<std::string> args = {"render", "--frames", "0-19999",          "--jobs",
                                     "4",      "--out",    dir + "/f_%05d.png"};
    args.insert(args.end(), values.begin(), values.end());
    // The callback turns true once the folder holds three entries, which ties the interruption to
    // progress made and not to the speed of the machine.
    CliResult r = RunCliInterrupted(
        args, [&] { return ListDir(dir).size() >= 3; }, 20000);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const std::vector<std::string> kept = ListDir(dir);
    ASSERT_GE(kept.size(), 3u) << r.err;
    // Fewer than 20000 files proves that the interruption cut the sequence short, since a finished
    // render would make the checks below pointless.
    ASSERT_LT(kept.size(), 20000u);
    // A gap-free run of whole frames from the first, and nothing else.
    for (size_t i = 0; i < kept.size(); ++i) {
        char name[16];
        // The name takes 11 characters and a terminating zero, which fits the 16 bytes. Four
        // workers may finish out of order, so a later frame kept beyond a missing one would show
        // here as a wrong name.
        std::snprintf(name, sizeof name, "f_%05d.png", static_cast<int>(i));
        ASSERT_EQ(kept[i], name);
    }
    // The number reported has to equal the files really there, so a frame finished but then
    // dropped must not be counted.
    EXPECT_THAT(r.err,
                HasSubstr("interrupted; kept the " + std::to_string(kept.size()) + " finished frames"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Each is byte for byte the frame an uninterrupted render writes.
    std::string ref = FreshDir(Name("cancelref"));
    // Renders just the frames that were kept: with 7 files the range is 0-6. The keys still end at
    // frame 19999, so each frame gets the same value between them as in the longer run.
    std::vector<std::string> again = {"render",           "--frames", "0-" + std::to_string(kept.size() - 1),
                                      "--jobs",           "4",        "--out",
                                      ref + "/f_%05d.png"};
    again.insert(again.end(), values.begin(), values.end());
    CliResult whole = RunCli(again);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    // The listings must match before the files are compared, or a missing reference frame would
    // show up as a difference in content.
    ASSERT_EQ(ListDir(ref), kept);
    for (const std::string& n : kept)
        EXPECT_EQ(ReadFile(dir + "/" + n), ReadFile(ref + "/" + n)) << n;
}

TEST(Info, ParamsJsonListsTheDeclarations) {
    CliResult r = RunCli({"params", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nlohmann::json list = nlohmann::json::parse(r.out);
    // The checks below use fixed positions in this list, so adding, removing or moving a parameter
    // means adjusting both the count and the indexes.
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list[0]["name"], "Lightning Type");
    EXPECT_EQ(list[0]["items"][8], "Two-Way Strike");
    // This is 0.3 cut to 16 fractional bits: 0.3 x 65536 = 19660.8, and 19660 / 65536 =
    // 0.29998779296875. A double holds that exactly, so comparing for equality works.
    EXPECT_EQ(list[17]["default"].get<double>(), 0.29998779296875);
    EXPECT_EQ(list[19]["label"], "Composite on Original");
    EXPECT_EQ(list[2]["default"], nlohmann::json::array({50.0, 95.0}));
    CliResult table = RunCli({"params"});
    ASSERT_EQ(table.exitCode, 0);
    EXPECT_THAT(table.out, HasSubstr("Termination Threshold"));
}

TEST(Info, AboutExpandsItsMarkersAndTranslates) {
    CliResult r = RunCli({"about"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\n\n"));
    EXPECT_THAT(r.out, HasSubstr("Create lightning bolts."));
    // Looks for the start of a marker anywhere in the text, so one left unexpanded fails the test
    // wherever it stands.
    EXPECT_EQ(r.out.find("#{"), std::string::npos);
    std::string dir = FreshDir(Name("lang"));
    // Catalogue entry 0007 is the name of the parameter at index 5, as the check on the list
    // shows. The other strings have no entry here.
    WriteFile(dir + "/de.json", R"({"$$$/HX/Skyfork/LStr/0007": "Kernradius"})");
    CliResult de = RunCli({"--lang", dir + "/de.json", "params", "--json"});
    ASSERT_EQ(de.exitCode, 0) << de.err;
    EXPECT_EQ(nlohmann::json::parse(de.out)[5]["name"], "Kernradius");
    // A translated name must work as input too, not only in listings. It is typed in lower case,
    // so the matching that ignores case has to apply to it as well.
    CliResult set = RunCli({"--lang", dir + "/de.json", "render", "--size", "16x16", "--set", "kernradius=3",
                            "-q", "--out", dir + "/k.png"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
}

TEST(Info, TranslatedNamesKeepWholeCharactersAndLineUp) {
    // Each name is longer than the effect's 31-byte name buffer.
    const std::string dir = FreshDir(Name("lang"));
    WriteFile(dir + "/ja.json", R"({"$$$/HX/Skyfork/LStr/0007": "コアの半径とその強さの値",
                                    "$$$/HX/Skyfork/LStr/0008": "Непрозрачность: ядро молнии"})");
    CliResult json = RunCli({"--lang", dir + "/ja.json", "params", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json list = nlohmann::json::parse(json.out);
    // Each of these characters takes 3 bytes. Ten make 30, and an eleventh would need 33, past the
    // 31-byte buffer, so the name ends after a whole character.
    EXPECT_EQ(list[5]["name"], "コアの半径とその強さ");
    // Fourteen letters of 2 bytes, a colon and a space make 30 bytes. The next letter would end at
    // 32, so it is dropped whole and the space stays last.
    EXPECT_EQ(list[6]["name"], "Непрозрачность: ");
    CliResult table = RunCli({"--lang", dir + "/ja.json", "params"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // The column after the name starts at the same place on every row: the
    // kana take two columns each, the Cyrillic letters one.
    std::vector<size_t> kindColumn;
    std::istringstream lines(table.out);
    for (std::string line; std::getline(lines, line);) {
        // Only rows with one of these two kinds are measured, which is enough to compare columns.
        // The trailing space keeps longer words that start the same way from matching.
        for (const char* kind : {"fixed ", "integer "}) {
            size_t at = line.find(kind);
            if (at == std::string::npos) continue;
            size_t columns = 0;
            // Counts characters, not bytes: in UTF-8 each byte after a character's first has the
            // form 10xxxxxx, which the mask 0xC0 turns into 0x80, and those are skipped.
            for (size_t i = 0; i < at; ++i)
                columns += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
            // The loop counted each of the ten wide characters once, but they fill two columns
            // each. Adding 10 makes the name 20 columns wide.
            if (line.find("コア") != std::string::npos) columns += 10;
            kindColumn.push_back(columns);
        }
    }
    // With no rows or one, the comparison below would hold whatever the layout, so a few must have
    // been found.
    ASSERT_GE(kindColumn.size(), 3u) << table.out;
    for (size_t c : kindColumn)
        EXPECT_EQ(c, kindColumn.front()) << table.out;
}

TEST(Info, HelpExplainsTheValueForms) {
    CliResult r = RunCli({"render", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("#RRGGBB"));
    EXPECT_THAT(r.out, HasSubstr("Exit codes"));
    // Asking for help is a success with 0, but a command line with nothing on it is a mistake and
    // gives 2.
    CliResult none = RunCli({});
    EXPECT_EQ(none.exitCode, 2);
}

}  // namespace
}  // namespace skyfork::testing

namespace skyfork::testing {
namespace {

// The unnamed namespace opened again here is the same one as above, so VisiblePixels can be used
// without another declaration.
TEST(Demo, RendersTheSceneWithoutInput) {
    std::string dir = FreshDir("demo");
    // No --out is given. The file turns up in the folder passed as the second argument, under the
    // demo's own default name.
    CliResult r = RunCli({"demo", "--size", "320x180", "-q"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    standalone::Image image = standalone::ReadPng(dir + "/skyfork-demo.png");
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(VisiblePixels(image), 320 * 180);  // the sky plate is opaque
    // The same command again meets the file the first run left, so the demo must refuse to
    // overwrite it just as render does. The forced run after it shows that -y lifts the refusal.
    CliResult again = RunCli({"demo", "--size", "320x180", "-q"}, dir);
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_THAT(again.err, HasSubstr("pass -y"));
    CliResult forced = RunCli({"demo", "--size", "320x180", "-q", "-y"}, dir);
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // Past 12,800 pixels the glow would outgrow its range: the scene keeps to it.
    for (const char* size : {"12801x8", "16384x8"}) {
        // 12801 is the first width past that point and 16384 the largest side allowed. Both runs
        // need -y, because they write to the same file as the runs before them.
        CliResult wide = RunCli({"demo", "--size", size, "-q", "-y"}, dir);
        EXPECT_EQ(wide.exitCode, 0) << size << ": " << wide.err;
    }
}

}  // namespace
}  // namespace skyfork::testing
