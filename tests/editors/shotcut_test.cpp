// Shotcut 22.12 with the built filter. Shotcut reads filters only from its
// own install tree, so the test runs a copy of Shotcut's binary beside a
// tree of links to its files with the filter added, under Xvfb.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"
#include "support/descriptions.h"
#include "support/desktop.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemShare = "/usr/share/shotcut";

// dir/bin/shotcut and dir/share/shotcut as the installed ones, plus ours.
std::string ShotcutTree(const std::string& dir) {
    const fs::path share = fs::path(dir) / "share/shotcut";
    fs::create_directories(fs::path(dir) / "bin");
    fs::copy_file("/usr/bin/shotcut", fs::path(dir) / "bin/shotcut");
    fs::create_directories(share / "qml/filters");
    for (const auto& e : fs::directory_iterator(kSystemShare))
        if (e.path().filename() != "qml") fs::create_symlink(e.path(), share / e.path().filename());
    for (const auto& e : fs::directory_iterator(fs::path(kSystemShare) / "qml"))
        if (e.path().filename() != "filters")
            fs::create_symlink(e.path(), share / "qml" / e.path().filename());
    for (const auto& e : fs::directory_iterator(fs::path(kSystemShare) / "qml/filters"))
        fs::create_symlink(e.path(), share / "qml/filters" / e.path().filename());
    fs::copy(BuiltShareDir() + "/shotcut/qml/filters/skyfork", share / "qml/filters/skyfork");
    return (fs::path(dir) / "bin/shotcut").string();
}

class ShotcutApp : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"shotcut", "Xvfb", "ffmpeg"})
            if (!OnPath(program))
                GTEST_SKIP() << program << " is missing: apt-get install shotcut xvfb ffmpeg";
        if (!fs::is_directory(kSystemShare))
            GTEST_SKIP() << kSystemShare << " is missing: apt-get install shotcut";
    }

    // Shotcut opening project (or nothing) until its log says `until`; a
    // screenshot a moment later. Returns the log.
    std::string Run(const std::string& dir, const std::string& project, const std::string& until,
                    const std::string& screenshot = "") {
        const std::string exe = ShotcutTree(dir);
        VirtualDisplay display;
        EXPECT_TRUE(display.ok()) << "Xvfb did not start";
        if (!display.ok()) return {};
        const ShortTempDir runtime;
        EnvList env = FreshHome(dir, runtime);
        env.push_back({"DISPLAY", display.name()});
        std::vector<std::string> argv = {exe};
        if (!project.empty()) argv.push_back(project);
        Background app(argv, env, dir + "/shotcut.log");
        EXPECT_TRUE(app.WaitForLog(until, std::chrono::seconds(120))) << "Shotcut never said " << until;
        if (!screenshot.empty()) {
            std::this_thread::sleep_for(std::chrono::seconds(3));  // the player shows the frame
            EXPECT_TRUE(display.Screenshot(screenshot));
        }
        std::string log = app.Log();
        app.Stop();
        return log;
    }
};

TEST_F(ShotcutApp, ListsTheFilter) {
    const std::string log = Run(CleanDir("shotcut-list"), "", "added filter \"Skyfork\"");
    EXPECT_NE(log.find("reading filter metadata \"skyfork\" \"meta.qml\""), std::string::npos)
        << LinesWith(log, "skyfork");
    EXPECT_EQ(LinesWith(log, "filters/skyfork/"), "") << "QML errors in the filter";
}

// The project opens with the filter on its clip, the panel and the point
// handles load without a QML error, and Shotcut's player shows the bolts:
// the screen differs from the same project with the filter switched off.
TEST_F(ShotcutApp, OpensAProjectWithTheFilterAndItsPlayerShowsTheBolts) {
    const std::string data = std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/storm.mlt";
    const std::string dir = CleanDir("shotcut-open");
    const std::string offProject = dir + "/off.mlt";
    {
        std::string text = ReadText(data);
        const std::string at = "<property name=\"shotcut:filter\">skyfork</property>";
        text.replace(text.find(at), at.size(), at + "<property name=\"disable\">1</property>");
        std::ofstream(offProject, std::ios::binary) << text;
    }
    const std::string statusLine = "Drag Origin and Contextual Control on the video";
    const std::string log = Run(dir + "/on", data, statusLine, dir + "/on.png");
    EXPECT_EQ(LinesWith(log, "filters/skyfork/"), "") << "QML errors in the filter";
    EXPECT_EQ(LinesWith(log, "skyfork (frei0r)"), "") << "the adapter refused a value Shotcut gave it";
    Run(dir + "/off", offProject, statusLine, dir + "/off.png");
    const size_t differing =
        DifferingPixels(standalone::ReadPng(dir + "/on.png"), standalone::ReadPng(dir + "/off.png"));
    EXPECT_GT(differing, 500u) << "Shotcut's player looks the same with the filter on and off";
}

// Added to a clip, the filter keeps the clip's picture: Shotcut's panel sets
// every row to its default, and a clip on the bottom track (no alpha under it)
// shows as it was outside the bolt.
TEST(ShotcutProject, AClipAtTheDefaultsKeepsItsPicture) {
    for (const char* program : {"melt", "ffmpeg"})
        if (!OnPath(program)) GTEST_SKIP() << program << " is missing: apt-get install melt ffmpeg";
    Properties filter = {{"mlt_service", "frei0r.skyfork"}, {"shotcut:filter", "skyfork"}};
    for (const auto& property :
         ShotcutDefaults(ReadText(BuiltShareDir() + "/shotcut/qml/filters/skyfork/params.js")))
        filter.push_back(property);
    ASSERT_GT(filter.size(), 20u);
    ExpectClipKeptOutsideTheBolt(filter, CleanDir("shotcut-defaults"));
}

// A project as this filter saves it (each row's property holds the number
// the panel shows), and one as earlier versions of the filter saved it.
TEST(ShotcutProject, RendersThroughMeltFrameForFrameAsSkyforkRender) {
    if (!OnPath("melt")) GTEST_SKIP() << "melt is missing: apt-get install melt";
    for (const char* project : {"storm_shown.mlt", "storm.mlt"}) {
        SCOPED_TRACE(project);
        const std::string dir = CleanDir(std::string("shotcut-render-") + project);
        ExpectStormRendersAsSkyfork(std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/" + project, dir);
    }
}

}  // namespace
}  // namespace skyfork::test
