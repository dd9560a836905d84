// The command's own parts: sizes, frame ranges and patterns, the progress
// line, output planning, and the params/about listings.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "listing.h"
#include "progress.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/param_listing.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/text.h"

namespace skyfork::cli {
namespace {

using ::testing::HasSubstr;

// The function-local static loads the plug-in on the first call and holds it until the process
// ends, so the returned reference stays valid for each test that uses it.
const std::vector<standalone::ParamInfo>& EffectParams() {
    static const std::shared_ptr<const standalone::Effect> effect =
        standalone::Effect::Load(SKYFORK_PLUGIN_PATH);
    return effect->params();
}

// Turns a refusal into text that a matcher can check. Only ValueError is caught; another exception
// type passes through and fails the test. When f does not throw, the fallback text matches none of
// the substrings expected here, so a missing error fails too.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const standalone::ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Frames, SizesAndRanges) {
    standalone::Size s = standalone::ParseSize("1920x1080");
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
    // The separator may be a capital X, and 16384 itself is still allowed.
    EXPECT_EQ(standalone::ParseSize("16384X1").width, 16384);
    // "0x10" is read as width 0 by height 10, not as a hexadecimal number, so the complaint is
    // about the range. A minus sign, as in "-5x10", is refused as bad form instead.
    EXPECT_THAT(ErrorOf([] { standalone::ParseSize("0x10"); }), HasSubstr("1 to 16384"));
    EXPECT_THAT(ErrorOf([] { standalone::ParseSize("16385x10"); }), HasSubstr("1 to 16384"));
    EXPECT_THAT(ErrorOf([] { standalone::ParseSize("10x"); }), HasSubstr("WIDTHxHEIGHT"));
    EXPECT_THAT(ErrorOf([] { standalone::ParseSize("-5x10"); }), HasSubstr("WIDTHxHEIGHT"));
    standalone::FrameRange r = standalone::ParseFrameRange("3-14");
    EXPECT_EQ(r.first, 3);
    // Both ends belong to the range: 14 - 3 + 1 = 12.
    EXPECT_EQ(r.count(), 12);
    EXPECT_EQ(standalone::ParseFrameRange("7").count(), 1);
    EXPECT_THAT(ErrorOf([] { standalone::ParseFrameRange("5-4"); }), HasSubstr("is empty"));
    EXPECT_THAT(ErrorOf([] { standalone::ParseFrameRange("a-4"); }), HasSubstr("FIRST-LAST"));
    // A leading minus is neither a negative frame nor a range with its start left open.
    EXPECT_THAT(ErrorOf([] { standalone::ParseFrameRange("-3"); }), HasSubstr("FIRST-LAST"));
}

// Walks the chunks in order while next holds the frame the following non-empty chunk must start
// at. A gap, an overlap or a swapped pair shows up as part.first differing from next.
TEST(Frames, ChunksCoverTheRangeOnceInOrderAndEvenly) {
    struct Case {
        standalone::FrameRange range;
        int chunks;
    };
    // The cases include a single frame, fewer frames than chunks, and ranges so long that frame
    // count times chunk number passes 32 bits: 1000000000 frames times 9 is already 9000000000.
    for (const Case& c : {Case{{0, 9}, 4}, Case{{0, 9}, 1}, Case{{5, 5}, 3}, Case{{100, 339}, 7},
                          Case{{0, 2}, 8}, Case{{3, 1000000002}, 9}, Case{{0, 1073741823}, 1000}}) {
        SCOPED_TRACE(std::to_string(c.range.first) + "-" + std::to_string(c.range.last) + " in " +
                     std::to_string(c.chunks));
        long long next = c.range.first;
        // Rounded down, so a chunk may hold this many frames or one more: 10 frames in 4 chunks
        // give 2, and each part holds 2 or 3.
        const long long even = c.range.count() / c.chunks;
        for (int k = 0; k < c.chunks; ++k) {
            standalone::FrameRange part;
            // A false return means the chunk has no frames. That is allowed only when there are
            // fewer frames than chunks, as with 3 frames in 8, where five chunks stay empty and
            // next does not move.
            if (!standalone::ChunkOf(c.range, standalone::Chunk{k, c.chunks}, part)) {
                EXPECT_EQ(even, 0) << "chunk " << k << " is empty while others hold several frames";
                continue;
            }
            EXPECT_EQ(part.first, next) << "chunk " << k;
            EXPECT_GE(part.count(), even);
            EXPECT_LE(part.count(), even + 1);
            // The 1LL makes the sum 64 bits wide, so it cannot overflow even after the largest
            // int.
            next = part.last + 1LL;
        }
        // Catches frames dropped at the tail, which the checks inside the loop cannot see.
        EXPECT_EQ(next, c.range.last + 1LL);
    }
}

TEST(Frames, ChunkNames) {
    standalone::Chunk c = standalone::ParseChunk("3/8");
    EXPECT_EQ(c.index, 3);
    EXPECT_EQ(c.count, 8);
    EXPECT_EQ(standalone::ParseChunk("0/1").count, 1);
    // The last entry would fit a 32-bit int and is refused all the same, with the same message as
    // malformed text.
    for (const char* bad :
         {"", "3", "3/", "/8", "a/8", "-1/8", "1/0", "1/-2", "1.5/4", "1/8/2", "1/1234567890"})
        EXPECT_THAT(ErrorOf([&] { standalone::ParseChunk(bad); }), HasSubstr("use K/N")) << bad;
    // Well formed but out of range: chunk numbers start at 0, so 8 chunks end at 7/8. The message
    // therefore lists the valid names rather than the form.
    EXPECT_THAT(ErrorOf([] { standalone::ParseChunk("8/8"); }), HasSubstr("use 0/8 to 7/8"));
}

TEST(Frames, ListsLeaveOutTheGivenFrames) {
    struct Case {
        standalone::FrameRange range;
        std::vector<int> without;
        std::vector<int> left;
    };
    // Left-out frames are tried at both ends, next to each other and as the whole range; in that
    // last case count() must be 0 and the loop below does not run.
    for (const Case& c : {Case{{0, 4}, {}, {0, 1, 2, 3, 4}}, Case{{0, 4}, {0, 4}, {1, 2, 3}},
                          Case{{10, 16}, {11, 12, 15}, {10, 13, 14, 16}}, Case{{3, 5}, {3, 4, 5}, {}},
                          Case{{7, 7}, {}, {7}}}) {
        standalone::FrameList list(c.range, c.without);
        std::vector<int> left;
        for (int i = 0; i < list.count(); ++i)
            left.push_back(list.at(i));
        EXPECT_EQ(left, c.left);
    }
    // A long range less a few frames, without listing the range.
    standalone::FrameList big(standalone::FrameRange{0, 999999999}, {5, 500000000});
    EXPECT_EQ(big.count(), 999999998);
    EXPECT_EQ(big.at(5), 6);
    // One left-out frame (5) lies before this index, so the frame is the index plus 1. The next
    // index would land on 500000000, which is left out too, so from there on the shift is 2:
    // 499999999 gives 500000001.
    EXPECT_EQ(big.at(499999998), 499999999);
    EXPECT_EQ(big.at(499999999), 500000001);
    EXPECT_EQ(big.at(999999997), 999999999);
}

TEST(Frames, PatternsAreNumberedOnly) {
    EXPECT_EQ(standalone::FrameFileName("out/f_%04d.png", 7), "out/f_0007.png");
    EXPECT_EQ(standalone::FrameFileName("f_%d.png", 12), "f_12.png");
    // The width is a minimum: 123 keeps its three digits under %02d.
    EXPECT_EQ(standalone::FrameFileName("f_%02d.png", 123), "f_123.png");
    EXPECT_TRUE(standalone::HasFramePattern("a%03d.png"));
    EXPECT_FALSE(standalone::HasFramePattern("100%.png"));
    EXPECT_FALSE(standalone::HasFramePattern("a%s.png"));
    // A width without the leading zero would pad with spaces, and it does not count as a frame
    // pattern.
    EXPECT_FALSE(standalone::HasFramePattern("a%4d.png"));
    // A name without a pattern comes back unchanged, whatever the frame number.
    EXPECT_EQ(standalone::FrameFileName("plain.png", 3), "plain.png");
}

TEST(Frames, FileNamesReadBackAsTheFramesThePatternWrites) {
    const struct {
        const char* pattern;
        const char* name;
        // The frame the name stands for, or -1 when the pattern would not write exactly that name.
        // Under %04d, frame 12 is only "0012", so "012" and "00012" are refused, while "12345" is
        // right because it outgrows the width. Ten nines do not fit an int, and a plain name
        // carries no number even when it equals the pattern.
        int frame;
    } cases[] = {
        {"f_%04d.png", "f_0012.png", 12},
        {"f_%04d.png", "f_12345.png", 12345},
        {"f_%04d.png", "f_012.png", -1},
        {"f_%04d.png", "f_00012.png", -1},
        {"f_%d.png", "f_7.png", 7},
        {"f_%d.png", "f_07.png", -1},
        {"f_%04d.png", "f_0012.PNG", -1},
        {"f_%04d.png", "g_0012.png", -1},
        {"f_%04d.png", "f_.png", -1},
        {"f_%04d.png", "f_00a2.png", -1},
        {"f_%09d.png", "f_999999999.png", 999999999},
        {"f_%d.png", "f_9999999999.png", -1},
        {"plain.png", "plain.png", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(standalone::FrameOfName(c.pattern, c.name), c.frame) << c.pattern << " " << c.name;
}

TEST(Progress, LineShowsCountRateAndTimeLeft) {
    // With no frame done and no time passed there is nothing to work a rate out from, so both the
    // rate and the time left are omitted.
    EXPECT_EQ(ProgressLine(0, 10, 0, 10), "[..........]  0/10 frames");
    // 5 frames in 2.0 seconds are 2.5 fps, and the 5 remaining frames at that rate take 2 seconds.
    // The last argument is the number of cells in the bar.
    EXPECT_EQ(ProgressLine(5, 10, 2.0, 10), "[#####.....]  5/10 frames  2.5 fps  0:02 left");
    EXPECT_EQ(ProgressLine(10, 10, 4.0, 10), "[##########]  10/10 frames  2.5 fps  0:00 left");
    // 3599 frames remain at 1 fps, the longest time shown without hours; the next line has 7200
    // seconds left and switches to h:mm:ss. One frame in 3600 fills no cell of the bar.
    EXPECT_EQ(ProgressLine(1, 3600, 1.0, 4), "[....]  1/3600 frames  1.0 fps  59:59 left");
    EXPECT_EQ(ProgressLine(1, 7201, 1.0, 4), "[....]  1/7201 frames  1.0 fps  2:00:00 left");
    // Twelve characters are the two brackets and ten cells, so a count above the total must not
    // lengthen the bar.
    EXPECT_EQ(ProgressLine(12, 10, 1.0, 10).substr(0, 12), "[##########]");  // clamped
}

// Gives each test an empty folder named after it. The planning checks depend on which files exist,
// so leftovers of an earlier run would change their results.
class OutputPlan : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/plan_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string cmd = "rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'";
        // A fatal failure in SetUp keeps the test body from running, so no test plans output in a
        // folder that was not prepared.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Has no slash at the end; the tests add "/" and the name themselves.
    std::string dir_;
};

// The third argument of PlanOutput allows replacing files, and the last one asks to keep finished
// frames and skip them. The test covers what counts as finished, what must be rendered again and
// what stops the plan.
TEST_F(OutputPlan, SkippingListsTheFramesThereAndRefusesWhatCannotBeKept) {
    const std::string pattern = dir_ + "/s_%03d.png";
    // Under %03d only the first three are frame names. "s_0003.png" has a zero too many, and the
    // dotted name does not start as the pattern does.
    for (const char* name : {"s_002.png", "s_004.png", "s_009.png", "s_0003.png", ".s_003.png.tmp-abc123"})
        standalone::WritePng(dir_ + "/" + name, standalone::Image::Transparent(2, 2));
    std::ofstream(dir_ + "/s_005.png") << "x";  // there, but no finished frame
    standalone::OutputSpec spec =
        standalone::PlanOutput(pattern, standalone::FrameRange{1, 8}, false, {}, true);
    EXPECT_EQ(spec.existing, (std::vector<int>{2, 4}));  // 9 is outside, the others are not its names
    ASSERT_EQ(spec.unfinished.size(), 1u);
    EXPECT_EQ(spec.unfinished[0].frame, 5);
    EXPECT_EQ(spec.unfinished[0].why, "is not a PNG file");
    // Frame 5 has a file that may be overwritten because it is not a finished frame; frame 4 is
    // finished and must be kept.
    EXPECT_TRUE(standalone::ReplacesUnfinished(spec, 5));
    EXPECT_FALSE(standalone::ReplacesUnfinished(spec, 4));
    // Complete means that no frame is left to render. Here 2 and 4 are there but the others of 1
    // to 8 are not, whereas the range 4-4 below has its only frame.
    EXPECT_FALSE(spec.complete);
    EXPECT_TRUE(standalone::PlanOutput(pattern, standalone::FrameRange{4, 4}, false, {}, true).complete);
    EXPECT_TRUE(
        standalone::PlanOutput(dir_ + "/s_002.png", standalone::FrameRange{0, 0}, false, {}, true).complete);
    EXPECT_FALSE(
        standalone::PlanOutput(dir_ + "/t.png", standalone::FrameRange{0, 0}, false, {}, true).complete);
    // Replacing files and keeping them contradict each other, so asking for both is an error
    // rather than one winning silently.
    EXPECT_THAT(ErrorOf([&] {
                    standalone::PlanOutput(pattern, standalone::FrameRange{1, 8}, true, {}, true);
                }),
                HasSubstr("drop one of them"));
    ::mkdir((dir_ + "/s_006.png").c_str(), 0755);
    // A folder under a frame's name can be neither kept as a frame nor replaced by one, so the
    // plan fails before anything is rendered.
    EXPECT_THAT(ErrorOf([&] {
                    standalone::PlanOutput(pattern, standalone::FrameRange{1, 8}, false, {}, true);
                }),
                HasSubstr("s_006.png\" exists and is not a file"));
    // The folder s_006.png lies outside 7-8 and so does not stop this plan.
    EXPECT_EQ(standalone::PlanOutput(pattern, standalone::FrameRange{7, 8}, false, {}, true).existing,
              std::vector<int>{});
}

TEST_F(OutputPlan, ChecksNamesFoldersAndExistingFiles) {
    standalone::FrameRange one{0, 0}, many{1, 3};
    EXPECT_EQ(standalone::PlanOutput(dir_ + "/a.png", one, false).kind, standalone::OutputKind::Png);
    EXPECT_EQ(standalone::PlanOutput(dir_ + "/a_%03d.png", many, false).kind,
              standalone::OutputKind::Sequence);
    // Three frames cannot share one file name.
    EXPECT_THAT(ErrorOf([&] { standalone::PlanOutput(dir_ + "/a.png", many, false); }),
                HasSubstr("frame pattern"));
    EXPECT_THAT(ErrorOf([&] { standalone::PlanOutput(dir_ + "/a.psd", one, false); }),
                HasSubstr("unknown type"));
    EXPECT_THAT(ErrorOf([&] { standalone::PlanOutput(dir_ + "/missing/a.png", one, false); }),
                HasSubstr("does not exist"));
    EXPECT_THAT(ErrorOf([&] { standalone::PlanOutput("", one, false); }), HasSubstr("--out"));
    std::ofstream(dir_ + "/a_002.png") << "x";
    EXPECT_THAT(ErrorOf([&] { standalone::PlanOutput(dir_ + "/a_%03d.png", many, false); }),
                HasSubstr("a_002.png\" exists; pass -y"));
    EXPECT_EQ(standalone::PlanOutput(dir_ + "/a_%03d.png", many, true).kind,
              standalone::OutputKind::Sequence);
    // The folder is read once, whatever the range spans: a billion frames are
    // checked as fast as three. Names the pattern does not write are no clash.
    std::ofstream(dir_ + "/a_0002.png") << "x";
    std::ofstream(dir_ + "/a_02.png") << "x";
    // The range starts at 3, so the a_002.png that clashed above is now outside it.
    EXPECT_EQ(standalone::PlanOutput(dir_ + "/a_%03d.png", standalone::FrameRange{3, 999999999}, false).kind,
              standalone::OutputKind::Sequence);
    std::ofstream(dir_ + "/a_123456789.png") << "x";
    // Nine digits are what %03d writes for frame 123456789, so this file is a clash inside the
    // range.
    EXPECT_THAT(ErrorOf([&] {
                    standalone::PlanOutput(dir_ + "/a_%03d.png", standalone::FrameRange{3, 999999999}, false);
                }),
                HasSubstr("a_123456789.png\" exists; pass -y"));
    ::mkdir((dir_ + "/a_007.png").c_str(), 0755);
    // Permission to replace files covers a_123456789.png but not a folder, so the folder alone
    // causes this error.
    EXPECT_THAT(ErrorOf([&] {
                    standalone::PlanOutput(dir_ + "/a_%03d.png", standalone::FrameRange{3, 999999999}, true);
                }),
                HasSubstr("a_007.png\" is a folder"));
    // Root may write to a folder whatever its mode bits say, so the check would fail there for no
    // fault of the planner.
    if (::geteuid() != 0) {
        std::string locked = dir_ + "/locked";
        ::mkdir(locked.c_str(), 0555);
        EXPECT_THAT(ErrorOf([&] { standalone::PlanOutput(locked + "/a.png", one, false); }),
                    HasSubstr("not writable"));
    }
}

TEST_F(OutputPlan, NamesAtTheFoldersLimitAreWrittenAndLongerOnesRefusedUpFront) {
    const std::string at = std::string(251, 'n') + ".png";  // 255 bytes, the usual limit
    EXPECT_EQ(standalone::PlanOutput(dir_ + "/" + at, standalone::FrameRange{0, 0}, false).kind,
              standalone::OutputKind::Png);
    standalone::WriteFileAtomically(dir_ + "/" + at, {1}, false);  // its temporary name fits too
    EXPECT_TRUE(std::ifstream(dir_ + "/" + at).good());
    // One more letter in front makes 256 bytes.
    EXPECT_THAT(ErrorOf([&] {
                    standalone::PlanOutput(dir_ + "/n" + at, standalone::FrameRange{0, 0}, false);
                }),
                HasSubstr("is 256 bytes long; the folder takes names of at most 255 bytes"));
    // A sequence is measured by its last, longest name.
    const std::string pattern = dir_ + "/" + std::string(245, 's') + "_%04d.png";
    // The name is 245 letters, "_", four digits and ".png", 254 bytes in all. Frame 100000 below
    // needs six digits, which makes 256, although the first frames of that range would fit.
    EXPECT_EQ(standalone::PlanOutput(pattern, standalone::FrameRange{0, 999}, false).kind,
              standalone::OutputKind::Sequence);
    EXPECT_THAT(ErrorOf([&] {
                    standalone::PlanOutput(pattern, standalone::FrameRange{0, 100000}, false);
                }),
                HasSubstr("is 256 bytes long"));
}

TEST_F(OutputPlan, AtomicWriteLeavesOnlyTheFinishedFile) {
    std::string path = dir_ + "/f.bin";
    standalone::WriteFileAtomically(path, {1, 2, 3}, false);
    // The new content is shorter than the old, so a stale third byte would show if the file were
    // overwritten in place without being cut.
    standalone::WriteFileAtomically(path, {4, 5}, true);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x04\x05", 2));
    // A missing folder at write time is a HostError, not the ValueError of planning, so ErrorOf
    // would not catch it.
    EXPECT_THROW(standalone::WriteFileAtomically(dir_ + "/none/f.bin", {1}, false), standalone::HostError);
    // Without -y a file that appeared since the plan (another render) is kept.
    try {
        standalone::WriteFileAtomically(path, {6}, false);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const standalone::HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr("f.bin\" appeared while rendering, written by something else"));
    }
    // A resumed render keeps it without failing: another task wrote the same frame.
    EXPECT_FALSE(standalone::WriteFileUnlessPresent(path, {7}));
    // The result tells whether this call wrote the file: true for a new name, false above where
    // one was already there.
    EXPECT_TRUE(standalone::WriteFileUnlessPresent(dir_ + "/g.bin", {8}));
    // Opened anew to show that neither the refused {6} nor the skipped {7} reached the file.
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
              std::string("\x04\x05", 2));
    ::unlink((dir_ + "/g.bin").c_str());
    std::string listing = dir_ + "/listing.txt";
    // The -A option also lists dotted names, so a leftover hidden temporary file would appear. The
    // shell creates listing.txt before ls starts, which is why the listing contains itself.
    std::system(("ls -A '" + dir_ + "' > '" + listing + "'").c_str());
    std::ifstream names(listing);
    std::string all((std::istreambuf_iterator<char>(names)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "f.bin\nlisting.txt\n");
}

TEST(Listing, JsonHasExactlyTheKeysOfEachKind) {
    nlohmann::ordered_json list = standalone::ParamsJson(EffectParams());
    // Fatal, because the checks below index into the list and mean nothing if it is shorter.
    ASSERT_EQ(list.size(), 30u);
    // Takes the parameter number counted from 1, while direct list[...] accesses below count from
    // 0: keys(19) and list[18] are the same entry. Joining the keys into one string checks their
    // order as well as their presence.
    auto keys = [&](int index) {
        std::string out;
        for (auto it = list[static_cast<size_t>(index - 1)].begin();
             it != list[static_cast<size_t>(index - 1)].end(); ++it)
            out += it.key() + " ";
        return out;
    };
    EXPECT_EQ(keys(1), "index id name kind validMin validMax default flags items ");
    EXPECT_EQ(keys(2), "index id name kind default flags ");
    EXPECT_EQ(keys(4), "index id name kind validMin validMax sliderMin sliderMax default flags ");
    EXPECT_EQ(keys(5), "index id name kind flags ");
    EXPECT_EQ(keys(8), "index id name kind default flags ");
    EXPECT_EQ(keys(19), "index id name kind default flags label ");
    EXPECT_EQ(keys(22), "index id name kind validMin validMax sliderMin sliderMax default flags ");
    const auto& decay = list[17];
    // 0.3 cut to a multiple of 1/65536 is 19660/65536, which is this number. A double holds it
    // exactly, so plain equality is enough.
    EXPECT_EQ(decay["default"].get<double>(), 0.29998779296875);
    EXPECT_EQ(decay["kind"], "fixed");
    EXPECT_EQ(list[15]["sliderMin"].get<double>(), 0.5);
    EXPECT_EQ(list[3]["validMax"].get<double>(), 32767.0);
    EXPECT_EQ(list[23]["validMin"].get<double>(), 0.25);
    EXPECT_EQ(list[1]["default"], nlohmann::ordered_json::array({45.0, 5.0}));
    EXPECT_EQ(list[12]["default"], nlohmann::ordered_json::array({255, 50, 50, 255}));
    EXPECT_EQ(list[0]["items"].size(), 9u);
    // The separator row stays in the items, so later choices keep their numbers. It is the fifth
    // row, which is why the table goes from 4 to 6.
    EXPECT_EQ(list[0]["items"][4], "(-");
    EXPECT_EQ(list[18]["label"], "Decay Main Core");
    EXPECT_EQ(list[18]["name"], "");
    // Code finds a parameter by its id, also where the name is empty or relabelled.
    EXPECT_EQ(list[18]["id"], "decay_main_core");
    EXPECT_EQ(list[3]["id"], "conductivity_state");
    EXPECT_EQ(list[18]["default"], false);
    EXPECT_EQ(list[0]["flags"], 64);
    // The end of a group is an entry of its own and takes up an index, so parameters after it are
    // numbered past it.
    EXPECT_EQ(list[8]["kind"], "group-end");
    EXPECT_EQ(list[21]["kind"], "integer");
}

TEST(Listing, TableShowsEveryParameterOnOneLine) {
    std::string table = ParamsTable(EffectParams());
    // One line for each of the 30 parameters and one more.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 31);
    EXPECT_THAT(table, HasSubstr("Termination Threshold"));
    EXPECT_THAT(table, HasSubstr("0.25 to 100"));
    EXPECT_THAT(table, HasSubstr("(end of Core Settings)"));
    EXPECT_THAT(table, HasSubstr("4 Bouncey, 6 Omni"));  // the menu's separator row is no choice
    EXPECT_THAT(table, HasSubstr("Decay Main Core"));
    // The same flags value that the JSON gives as the decimal number 64.
    EXPECT_THAT(table, HasSubstr("0x40"));
}

TEST(Listing, AboutMarkersExpand) {
    using standalone::ExpandAboutMarkers;
    // The year is passed in, so the expected text does not depend on the clock.
    EXPECT_EQ(
        ExpandAboutMarkers("Skyfork, v2.0#{cr}#{cr}(c) #{year} V.#{cr}#{cr}Create lightning bolts.", 2031),
        "Skyfork, v2.0\n\n(c) 2031 V.\n\nCreate lightning bolts.");
    // The first "#{cr" has no closing brace right after it and stays as text; the complete marker
    // inside still becomes a line break. The leftover brace and the unknown marker are kept
    // unchanged.
    EXPECT_EQ(ExpandAboutMarkers("#{cr#{cr}}#{other}", 1), "#{cr\n}#{other}");
    EXPECT_EQ(ExpandAboutMarkers("", 1), "");
}

}  // namespace
}  // namespace skyfork::cli
