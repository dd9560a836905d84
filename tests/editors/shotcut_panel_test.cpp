// Skyfork's Shotcut panel (ui.qml and the params.js the build writes) in
// Qt's QML engine with Shotcut's own controls, driven by keyboard and mouse
// through Qt Quick Test (data/shotcut_panel/tst_skyfork_panel.qml): values
// typed beyond a slider's span are taken, a slider drags over the effect's
// useful span. What the panel left in the filter, rendered by melt, equals
// skyfork render of the values as typed.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frei0r/support/tools.h"
#include "skyfork/standalone/png.h"
#include "support/desktop.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;

// Debian's qtdeclarative5-dev-tools puts Qt 5's runner here, off PATH.
constexpr const char* kQmlTestRunner = "/usr/lib/qt5/bin/qmltestrunner";
constexpr const char* kShotcutControls = "/usr/share/shotcut/qml/modules/Shotcut/Controls";

// Shotcut's controls as a module of the test's own: every file of Shotcut's
// module, and stand-ins for the two types Shotcut's program registers in it
// (a text box's menu and the screen colour picker, neither used here).
void ShotcutControlsModule(const fs::path& modules) {
    const fs::path controls = modules / "Shotcut/Controls";
    fs::create_directories(controls);
    for (const auto& e : fs::directory_iterator(kShotcutControls)) {
        if (e.path().filename() != "qmldir") fs::create_symlink(e.path(), controls / e.path().filename());
    }
    std::ofstream qmldir(controls / "qmldir");
    qmldir << ReadText(std::string(kShotcutControls) + "/qmldir");
    const fs::path data = fs::path(SKYFORK_TEST_DATA_DIR) / "editors/data/shotcut_panel";
    for (const char* type : {"EditContextMenu", "ColorPickerItem"}) {
        fs::copy_file(data / (std::string(type) + ".qml"), controls / (std::string(type) + ".qml"));
        qmldir << type << " 1.0 " << type << ".qml\n";
    }
}

TEST(ShotcutPanel, ValuesTypedBeyondASlidersSpanRenderAsTyped) {
    if (!fs::exists(kQmlTestRunner))
        GTEST_SKIP() << kQmlTestRunner
                     << " is missing: apt-get install qtdeclarative5-dev-tools qml-module-qttest";
    if (!fs::is_directory(kShotcutControls))
        GTEST_SKIP() << kShotcutControls << " is missing: apt-get install shotcut";
    for (const char* program : {"melt", "ffmpeg"})
        if (!OnPath(program)) GTEST_SKIP() << program << " is missing: apt-get install melt ffmpeg";
    const std::string dir = CleanDir("shotcut-panel");
    const fs::path filter = fs::path(BuiltShareDir()) / "shotcut/qml/filters/skyfork";
    for (const char* file : {"ui.qml", "params.js"})
        fs::copy_file(filter / file, fs::path(dir) / file);
    fs::copy_file(fs::path(SKYFORK_TEST_DATA_DIR) / "editors/data/shotcut_panel/tst_skyfork_panel.qml",
                  fs::path(dir) / "tst_skyfork_panel.qml");
    ShotcutControlsModule(fs::path(dir) / "modules");

    const ShortTempDir runtime;
    const std::string results = dir + "/results.txt";
    RunResult r = RunProgram({kQmlTestRunner, "-import", dir + "/modules", "-input",
                              dir + "/tst_skyfork_panel.qml", "-o", results + ",txt"},
                             {{"QT_QPA_PLATFORM", "offscreen"},
                              {"QT_QUICK_BACKEND", "software"},
                              {"XDG_RUNTIME_DIR", runtime.path()},
                              {"LC_ALL", "C.UTF-8"}},
                             120);
    const std::string text = ReadText(results);
    ASSERT_EQ(r.exitCode, 0) << text << r.err;
    EXPECT_THAT(text, ::testing::HasSubstr(", 0 failed"));
    EXPECT_EQ(LinesWith(r.err, "ui.qml"), "") << "QML errors in the panel";

    // What the panel left in the filter, as Shotcut saves it.
    Properties properties = {{"mlt_service", "frei0r.skyfork"}, {"shotcut:filter", "skyfork"}};
    std::istringstream lines(text);
    const std::string mark = "skyfork-set ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(mark);
        if (at == std::string::npos) continue;
        const std::string set = line.substr(at + mark.size());
        properties.push_back({set.substr(0, set.find('=')), set.substr(set.find('=') + 1)});
    }
    ASSERT_GT(properties.size(), 20u) << text;

    RenderClipWithFilter(properties, dir);
    if (HasFatalFailure()) return;
    // The values as typed, and as the sliders' ends would have held them.
    RenderReference(dir + "/plain_00.png",
                    {"--set", "Conductivity State=4000", "--set", "Glow Radius=250", "--set",
                     "Contextual Control=50%,150%"},
                    0, 0, dir + "/ref.png");
    const standalone::Image lit = standalone::ReadPng(dir + "/lit_00.png");
    EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), lit, dir + "/diff.png"));
    RenderReference(dir + "/plain_00.png",
                    {"--set", "Conductivity State=50", "--set", "Glow Radius=100", "--set",
                     "Contextual Control=50%,100%"},
                    0, 0, dir + "/ends.png");
    EXPECT_GT(DifferingPixels(standalone::ReadPng(dir + "/ends.png"), lit), 1000u)
        << "the typed values were held at the sliders' ends";
    EXPECT_GT(DifferingPixels(standalone::ReadPng(dir + "/plain_00.png"), lit), 1000u) << "no bolt painted";
}

}  // namespace
}  // namespace skyfork::test
