// A sequence split over tasks and resumed after a stop, as farms run it:
// the chunks' frames and a resumed render's equal one render of the range,
// files already there are kept untouched, and nothing partial is left.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "skyfork/standalone/output.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the skyfork command on one animated shot, whole, in chunks, or over files already there,
// and compares the resulting directories byte by byte. Shot builds the basic command line and With
// adds a test's own options to a copy of it. Reference and LongReference render the full range
// once per process, on first use, and later callers share those directories, so tests must only
// read them. ExpectSameFiles makes the final comparison of names and contents. The stopped and
// doubled runs use the longer shot, so that there is time to act while the command is still
// working.
std::string Name(const char* base) {
    return std::string(base) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A small animated shot whose frames all differ.
std::vector<std::string> Shot(const std::string& frames, const std::string& out,
                              const std::string& size = "80x48") {
    // The last three arguments must stay "-q", "--out" and the path: tests that want the summary
    // printed remove "-q" by erasing the element three from the end.
    return {"render",
            "--size",
            size,
            "--frames",
            frames,
            "--set",
            "Glow Radius=6",
            "--key",
            "Conductivity State@0=0",
            "--key",
            "Conductivity State@20=20",
            "--key",
            "Origin@0=4,2",
            "--key",
            "Origin@20=76,2",
            "-q",
            "--out",
            out};
}

// args is taken by value, so the caller's list stays as it was and can be used again for a second
// run.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The whole range rendered at once, the reference every split is held to;
// each test process renders its own, as tests run side by side.
const std::string& Reference() {
    // The static's initializer runs once per process, on the first call. It names the directory
    // after the test running at that moment, so this may only be called from inside a test. A
    // failure is reported with EXPECT because ASSERT cannot be used in a lambda that returns a
    // value.
    static const std::string dir = [] {
        std::string d = FreshDir(Name("reference"));
        CliResult r = RunCli(Shot("0-20", d + "/f_%03d.png"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return d;
    }();
    return dir;
}

void ExpectSameFiles(const std::string& dir, const std::string& reference, size_t count) {
    const std::vector<std::string> names = ListDir(reference);
    // Without the count, a reference render that lost frames would match a test directory that
    // lost the same ones. ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(names.size(), count);
    EXPECT_EQ(ListDir(dir), names);  // nothing missing, nothing extra, no temporary file
    for (const std::string& n : names)
        EXPECT_EQ(ReadFile(dir + "/" + n), ReadFile(reference + "/" + n)) << n;
}

void ExpectEqualsReference(const std::string& dir) {
    // Frames 0 to 20 inclusive make 21 files.
    ExpectSameFiles(dir, Reference(), 21);
}

// Long enough to be stopped, or joined, midway.
constexpr const char* kLongFrames = "0-199";
constexpr const char* kLongSize = "480x270";

const std::string& LongReference() {
    static const std::string dir = [] {
        std::string d = FreshDir(Name("long_reference"));
        CliResult r = RunCli(Shot(kLongFrames, d + "/f_%03d.png", kLongSize));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return d;
    }();
    return dir;
}

TEST(Chunks, EveryWayOfSplittingTheRangeGivesTheOneRendersFrames) {
    // 21 chunks give one frame to each if the split is even, and 30 chunks are more than there are
    // frames, so at least nine of them are empty and must still exit with 0.
    for (int chunks : {1, 2, 5, 21, 30}) {
        SCOPED_TRACE(std::to_string(chunks) + " chunks");
        // Each count gets its own directory, as files left by the count before would hide a frame
        // that this split misses.
        const std::string dir = FreshDir((Name("split") + std::to_string(chunks)).c_str());
        for (int k = chunks - 1; k >= 0; --k) {  // in any order
            const std::string chunk = std::to_string(k) + "/" + std::to_string(chunks);
            CliResult r = RunCli(With(Shot("0-20", dir + "/f_%03d.png"), {"--chunk", chunk, "--jobs", "2"}));
            ASSERT_EQ(r.exitCode, 0) << chunk << ": " << r.err;
        }
        ExpectEqualsReference(dir);
    }
}

TEST(Chunks, TheCrawlAndTheKeysRunOverTheWholeShotNotTheChunk) {
    const std::string whole = FreshDir(Name("whole")), split = FreshDir(Name("split"));
    // The keys sit on the first and last of the eight frames. With three chunks at least one chunk
    // holds neither of them, so a command that checked keys against its chunk alone would warn
    // there.
    const std::vector<std::string> shot = {"render",         "--size", "64x40", "--frames",      "10-17",
                                           "--crawl",        "6",      "--key", "Origin@10=4,2", "--key",
                                           "Origin@17=60,2", "--fps",  "24"};
    CliResult one = RunCli(With(shot, {"--out", whole + "/f_%02d.png"}));
    ASSERT_EQ(one.exitCode, 0) << one.err;
    for (const char* chunk : {"0/3", "1/3", "2/3"}) {
        CliResult r = RunCli(With(shot, {"--chunk", chunk, "--out", split + "/f_%02d.png"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("lies outside the rendered frames"))) << chunk;
    }
    ExpectSameFiles(split, whole, 8);
}

TEST(Chunks, AnEmptyChunkSaysSoAndWritesNothing) {
    const std::string dir = FreshDir(Name("empty"));
    // Two frames cannot fill four chunks. A task that draws an empty chunk still succeeds with
    // exit code 0, and the message on standard error tells why no file appeared.
    CliResult r = RunCli(
        {"render", "--size", "32x32", "--frames", "4-5", "--chunk", "2/4", "--out", dir + "/f_%03d.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("chunk 2/4 of frames 4-5 holds no frame (2 frames in 4 chunks)"));
    EXPECT_TRUE(ListDir(dir).empty());
}

TEST(Resume, SkippingKeepsTheFilesThereAndRendersTheRest) {
    const std::string dir = FreshDir(Name("skip"));
    const std::string out = dir + "/f_%03d.png";
    // Frames left by an earlier run; one of them is not what this shot
    // renders (another frame's picture), which proves the files there are
    // kept, not rendered again.
    for (const char* name : {"f_000.png", "f_007.png", "f_008.png", "f_020.png"})
        WriteFile(dir + "/" + name, ReadFile(Reference() + "/" + name));
    const std::string other = ReadFile(Reference() + "/f_013.png");
    WriteFile(dir + "/f_012.png", other);
    CliResult r = RunCli(With(Shot("0-20", out), {"--skip-existing", "--jobs", "3"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/f_012.png"), other);
    // The planted picture has done its work once it is seen to be kept. The right one goes back in
    // its place, or the comparison with the reference would fail on this frame.
    WriteFile(dir + "/f_012.png", ReadFile(Reference() + "/f_012.png"));
    ExpectEqualsReference(dir);

    // Everything there: nothing rendered, nothing touched.
    struct stat before, after;
    ASSERT_EQ(::stat((dir + "/f_005.png").c_str(), &before), 0);
    CliResult again = RunCli(With(Shot("0-20", out), {"--skip-existing"}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ASSERT_EQ(::stat((dir + "/f_005.png").c_str(), &after), 0);
    // A file replaced by renaming a new one over it gets another inode, so equal numbers show that
    // f_005.png was not swapped even for one with the same bytes.
    EXPECT_EQ(before.st_ino, after.st_ino);
    // The summary counts what it kept.
    ::unlink((dir + "/f_003.png").c_str());
    std::vector<std::string> loud = Shot("0-20", out);
    loud.erase(loud.end() - 3);  // -q
    CliResult one = RunCli(With(loud, {"--skip-existing"}));
    EXPECT_EQ(one.exitCode, 0) << one.err;
    // Only f_003.png was removed from the 21 files, so one frame is rendered and 20 are kept.
    EXPECT_THAT(one.err, HasSubstr("1 frame, 20 kept as they were"));
    ExpectEqualsReference(dir);
}

// Files by a frame's name that are not finished frames: a run that keeps
// them would report the sequence written with frames missing, and every run
// after it would do the same.
TEST(Resume, UnfinishedFilesAreRenderedAgainAndSaidSo) {
    const std::string dir = FreshDir(Name("unfinished"));
    const std::string out = dir + "/f_%03d.png";
    const std::string cut = ReadFile(Reference() + "/f_005.png");
    WriteFile(dir + "/f_003.png", "");
    // A PNG ends with the 12-byte IEND chunk: length, type and checksum, four bytes each. Dropping
    // three bytes cuts into that last checksum, so all the picture data is still there and only a
    // check of the file's very end can notice.
    WriteFile(dir + "/f_005.png", cut.substr(0, cut.size() - 3));
    WriteFile(dir + "/f_007.png", "not a picture");
    // The link's target is relative and no "gone" directory exists, so the name shows up in a
    // listing while opening it fails.
    ASSERT_EQ(::symlink("gone/f_009.png", (dir + "/f_009.png").c_str()), 0);
    WriteFile(dir + "/f_011.png", ReadFile(Reference() + "/f_011.png"));
    std::vector<std::string> loud = Shot("0-20", out);
    loud.erase(loud.end() - 3);  // -q
    CliResult r = RunCli(With(loud, {"--skip-existing", "--jobs", "3"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("f_003.png\" is empty, not a finished frame; rendering it again"));
    EXPECT_THAT(r.err, HasSubstr("f_005.png\" ends inside its IEND chunk"));
    EXPECT_THAT(r.err, HasSubstr("f_007.png\" is not a PNG file"));
    EXPECT_THAT(r.err, HasSubstr("f_009.png\" is a symbolic link that leads nowhere"));
    // f_011.png is the one whole file planted, and it must be kept without a message.
    EXPECT_THAT(r.err, Not(HasSubstr("f_011.png")));
    // Four planted files are unfinished and 16 frames have no file, which makes 20 to render, with
    // f_011.png the one kept.
    EXPECT_THAT(r.err, HasSubstr("20 frames, 1 kept as they were"));
    ExpectEqualsReference(dir);
    // The second run shows that the replaced files now pass the same check, so the sequence does
    // not get rendered again on every run.
    CliResult again = RunCli(With(loud, {"--skip-existing"}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.err, HasSubstr("nothing to render"));
}

TEST(Resume, AnUnfinishedStillOrVideoIsRenderedAgain) {
    const std::string dir = FreshDir(Name("one_file"));
    struct Case {
        const char* name;
        const char* frames;
        bool needsFfmpeg;
    };
    for (const Case& c :
         {Case{"one.png", "4", false}, Case{"one.exr", "4", false}, Case{"clip.mkv", "0-5", true}}) {
        SCOPED_TRACE(c.name);
        // Only the video case depends on ffmpeg. Going on to the next case, where GTEST_SKIP would
        // leave the test, keeps the results of the stills.
        if (c.needsFfmpeg && standalone::FindProgram("ffmpeg").empty()) {
            std::printf("[   NOTE   ] %s not tried: ffmpeg is not installed\n", c.name);
            continue;
        }
        const std::string fresh = dir + "/fresh_" + c.name, kept = dir + "/" + c.name;
        CliResult first = RunCli(Shot(c.frames, fresh));
        ASSERT_EQ(first.exitCode, 0) << first.err;
        const std::string whole = ReadFile(fresh);
        // Half of a good file of the same format has a valid beginning, so looking at the first
        // bytes is not enough to tell that it is unfinished.
        WriteFile(kept, whole.substr(0, whole.size() / 2));
        CliResult r = RunCli(With(Shot(c.frames, kept), {"--skip-existing"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("rendering it again"));
        EXPECT_EQ(ReadFile(kept).size(), whole.size());
        if (!c.needsFfmpeg) EXPECT_EQ(ReadFile(kept), whole);  // a video's muxer may stamp its files
        CliResult again = RunCli(With(Shot(c.frames, kept), {"--skip-existing"}));
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_THAT(again.err, Not(HasSubstr("rendering it again")));
    }
}

TEST(Resume, ARenderStoppedMidwayAndRunAgainCompletesTheSequence) {
    const std::string dir = FreshDir(Name("stopped"));
    const std::vector<std::string> args =
        With(Shot(kLongFrames, dir + "/f_%03d.png", kLongSize), {"--skip-existing"});
    // Stopped once it has written a few frames, as a cancelled task is.
    CliResult stopped = RunCliSignalled(
        With(args, {"--jobs", "2"}), [&] { return ListDir(dir).size() >= 4; }, 60000, SIGTERM);
    // 143 is 128 + 15, the number of SIGTERM.
    ASSERT_EQ(stopped.exitCode, 143) << stopped.err;
    // Had all 200 frames been written before the signal, the resumed run below would have nothing
    // to do and the test would show nothing.
    EXPECT_LT(ListDir(dir).size(), 200u) << "stopped too late to prove anything";
    for (const std::string& name : ListDir(dir))
        EXPECT_EQ(ReadFile(dir + "/" + name), ReadFile(LongReference() + "/" + name)) << name;
    // args lacks the "--jobs 2" of the stopped run, as With added it to a copy, so the resumed run
    // picks its own number of workers.
    CliResult resumed = RunCli(args);
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    ExpectSameFiles(dir, LongReference(), 200);
}

TEST(Resume, TwoTasksOnOneChunkAtOnceWriteEachFrameOnce) {
    // A requeued task may start while the first is still writing.
    const std::string dir = FreshDir(Name("twice"));
    const std::vector<std::string> args = With(Shot(kLongFrames, dir + "/f_%03d.png", kLongSize),
                                               {"--skip-existing", "--chunk", "0/1", "--jobs", "1"});
    CliResult second;
    CliResult first = RunCliSignalled(
        args,
        [&] {
            // The polling callback serves to start the second command. Once the first has put
            // something in the directory, the second runs to its end inside the callback while the
            // first is still going. An exitCode of -1 marks a second run not yet made, so it
            // starts only once. Returning false means the callback never asks for the signal.
            if (second.exitCode == -1 && !ListDir(dir).empty()) second = RunCli(args);
            return false;
        },
        60000, 0);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    ExpectSameFiles(dir, LongReference(), 200);
}

TEST(Resume, MistakesAreRefusedBeforeAnythingIsWritten) {
    // This directory takes the name of frame 2, which the case expecting "exists and is not a
    // file" relies on.
    const std::string dir = FreshDir(Name("bad"));
    ::mkdir((dir + "/f_002.png").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string out = dir + "/f_%03d.png";
    // Each case pairs the arguments with words its refusal must contain. Chunks count from zero,
    // so 4/4 is one past the last, 3/4.
    for (const Case& c : std::vector<Case>{
             {{"--frames", "0-3", "--chunk", "4/4", "--out", out}, "use 0/4 to 3/4"},
             {{"--frames", "0-3", "--chunk", "1:4", "--out", out}, "use K/N"},
             {{"--frames", "0-3", "--chunk", "0/0", "--out", out}, "use K/N"},
             // "--chunk \"$TASK\"" with TASK unset must not render every frame in every task.
             {{"--frames", "0-3", "--chunk", "", "--out", out}, "--chunk was given an empty value"},
             {{"--frames", "0-3", "--skip-existing", "-y", "--out", dir + "/g_%03d.png"}, "drop one of them"},
             {{"--frames", "0-3", "--skip-existing", "--out", out}, "f_002.png\" exists and is not a file"},
             {{"--skip-existing", "--codec", "raw", "--out", "-"}, "--out - writes no file"},
             {{"--frames", "0-3", "--chunk", "0/2", "--out", dir + "/v.mkv"}, "a video is one file"},
         }) {
        std::vector<std::string> args = {"render", "--size", "32x32"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << c.says << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
    // Checked once after all the cases: the directory made at the start is the only entry, so no
    // refused command left a file, whichever name it was given.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"f_002.png"});
}

}  // namespace
}  // namespace skyfork::testing
