// The libraries a run of the command loads, as the dynamic loader names each
// one it opens, at start and later (LD_DEBUG=files), in the real binary. A
// render loads neither the preview's HTTP library nor the TLS, crypto and
// compression libraries that come with it or with libavformat; libavformat
// is opened only for a video that keeps its footage's frame times, and the
// preview's server program loads the HTTP library.
#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/footage.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

// The names of the libraries the command's own process opened: the lines of
// the first process id the loader reports (the command; exec keeps its id),
// not those of the ffmpeg and ffprobe it starts.
std::set<std::string> Opened(const std::string& log) {
    std::set<std::string> names;
    std::istringstream lines(log);
    std::string line, first;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        const size_t file = line.find("file=");
        if (colon == std::string::npos || file == std::string::npos) continue;
        const std::string pid = line.substr(0, colon);
        if (first.empty()) first = pid;
        if (pid != first) continue;
        std::string path = line.substr(file + 5);
        path = path.substr(0, path.find_first_of(" \t["));
        names.insert(path.substr(path.rfind('/') + 1));
    }
    return names;
}

// The first opened library whose name starts with one of prefixes, or "".
std::string AnyOf(const std::set<std::string>& opened, const std::vector<std::string>& prefixes) {
    for (const std::string& name : opened)
        for (const std::string& prefix : prefixes)
            if (name.rfind(prefix, 0) == 0) return name;
    return "";
}

const std::vector<std::string> kOnlyThePreviewsOrAVideosOwn = {"libcpp-httplib", "libssl.", "libcrypto.",
                                                               "libbrotli", "libavformat."};

CliResult Traced(const std::vector<std::string>& args, int signal = 0, int waitMs = 120000) {
    return RunCliSignalled(args, [] { return false; }, waitMs, signal, {"LD_DEBUG=files"});
}

TEST(LoadedLibraries, ARenderLoadsNoneOfThePreviewsOrAVideoWritersLibraries) {
    if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = TestDir("libraries");
    // Footage read through ffmpeg is decoded in ffmpeg's process, not here.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=s=96x64:r=25:d=0.2 -c:v libx264 '" + dir + "/clip.mp4'"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a still", {"--size", "96x64", "--out", dir + "/still.png"}},
        {"a video from nothing", {"--size", "96x64", "--frames", "0-3", "--out", dir + "/made.mp4"}},
        {"frames over a clip", {"--input", dir + "/clip.mp4", "--out", dir + "/over_%02d.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"render", "-q", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = Traced(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        const std::set<std::string> opened = Opened(r.err);
        // The trace sees what was opened: the PNG library is needed at start.
        ASSERT_NE(AnyOf(opened, {"libpng"}), "") << "no libraries seen: LD_DEBUG is not honoured here";
        EXPECT_EQ(AnyOf(opened, kOnlyThePreviewsOrAVideosOwn), "");
    }
}

TEST(LoadedLibraries, LibavformatIsOpenedForAVideoThatKeepsTheFootagesTimes) {
    if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = TestDir("libraries_timed");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=s=96x64:r=25:d=0.2 -c:v libx264 '" + dir + "/clip.mp4'"));
    const CliResult r =
        Traced({"render", "-q", "-y", "--input", dir + "/clip.mp4", "--out", dir + "/lit.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_NE(AnyOf(Opened(r.err), {"libavformat."}), "");
    EXPECT_EQ(DecodeRgba(dir + "/lit.mp4", 96, 64).size(), 5u);
}

TEST(LoadedLibraries, ThePreviewsServerProgramLoadsTheHttpLibrary) {
    // Serves until the signal; the program it becomes keeps the process id.
    const CliResult r = Traced({"preview", "--port", "0"}, SIGINT, 3000);
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_NE(AnyOf(Opened(r.err), {"libcpp-httplib"}), "");
    EXPECT_NE(r.out.find("skyfork preview: open http://127.0.0.1:"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace skyfork::testing
