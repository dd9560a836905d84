// Kdenlive 22.12 with the built description: the application itself under
// Xvfb and dbus-run-session, and a project as Kdenlive saves it rendered by
// melt (what Kdenlive's render runs), frame for frame against skyfork render.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/descriptions.h"
#include "support/desktop.h"

namespace skyfork::test {
namespace {

std::string WriteProject(const std::string& dir) {
    std::string text = ReadText(std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/storm.kdenlive");
    text.replace(text.find("@ROOT@"), 6, dir);
    const std::string path = dir + "/storm.kdenlive";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string KdenliveXml() {
    return BuiltShareDir() + "/kdenlive/effects/frei0r_skyfork.xml";
}

TEST(KdenliveApp, LoadsTheDescriptionFromTheUsersFolderAndTheProjectsKeyframes) {
    for (const char* program : {"kdenlive", "Xvfb", "dbus-run-session", "ffmpeg"})
        if (!OnPath(program))
            GTEST_SKIP() << program << " is missing: apt-get install kdenlive xvfb dbus ffmpeg";
    const std::string dir = CleanDir("kdenlive-app");
    const std::string project = WriteProject(dir);
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    EnvList env = FreshHome(dir);
    // The per-user folder docs/frei0r.md gives: ~/.local/share/kdenlive/effects.
    const std::string effects = dir + "/home/.local/share/kdenlive/effects";
    std::filesystem::create_directories(effects);
    std::filesystem::copy_file(KdenliveXml(), effects + "/frei0r_skyfork.xml");
    env.push_back({"DISPLAY", display.name()});
    env.push_back({"QT_LOGGING_RULES", "*.debug=true"});
    Background app({"dbus-run-session", "--", "kdenlive", project}, env, dir + "/kdenlive.log");
    ASSERT_TRUE(app.started());
    const size_t described = KdenliveParams(ReadText(KdenliveXml())).size();
    const bool parsed = app.WaitForLog("END parsing of  \"frei0r.skyfork\"", std::chrono::seconds(120));
    display.Screenshot(dir + "/kdenlive.png");
    const std::string log = app.Log();
    app.Stop();
    ASSERT_TRUE(parsed) << "Kdenlive never set up the effect; its log:\n"
                        << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    // Our description, not one built from MLT's metadata (which keys the
    // parameters "0" to "29" and has a different count).
    EXPECT_NE(
        log.find("XML parsing of  \"frei0r.skyfork\" . found " + std::to_string(described) + " parameters"),
        std::string::npos)
        << LinesWith(log, "frei0r.skyfork");
    EXPECT_NE(log.find("Number of found parameters " + std::to_string(described)), std::string::npos)
        << LinesWith(log, "frei0r.skyfork");
    for (
        const char* line : {
            R"("frei0r.skyfork" : Setting parameter  "Origin X"  to  "00:00:00.000=0.25;00:00:00.960=0.75")",
            R"("frei0r.skyfork" : Setting parameter  "Conductivity State /100000"  to  "00:00:00.000=0;00:00:00.960=0.00024")",
            R"("frei0r.skyfork" : Setting parameter  "Lightning Type"  to  "2")",
        })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << LinesWith(log, "frei0r.skyfork");
    EXPECT_EQ(LinesWith(log, "skyfork (frei0r)"), "") << "the adapter refused a value Kdenlive gave it";
}

TEST(KdenliveProject, RendersThroughMeltFrameForFrameAsSkyforkRender) {
    if (!OnPath("melt")) GTEST_SKIP() << "melt is missing: apt-get install melt";
    const std::string dir = CleanDir("kdenlive-render");
    ExpectStormRendersAsSkyfork(WriteProject(dir), dir);
}

// Kdenlive's own render: kdenlive_render runs melt on the project with the
// render's consumer in it, as the Render dialog writes it.
TEST(KdenliveProject, RendersThroughKdenliveRenderAsSkyforkRender) {
    for (const char* program : {"kdenlive_render", "melt"})
        if (!OnPath(program)) GTEST_SKIP() << program << " is missing: apt-get install kdenlive melt";
    const std::string dir = CleanDir("kdenlive-render-job");
    std::string text = ReadText(WriteProject(dir));
    const std::string pattern = dir + "/r_%02d.png";
    text.replace(
        text.find(" <profile "), 0,
        " <consumer mlt_service=\"avformat\" target=\"" + pattern +
            "\" vcodec=\"png\" pix_fmt=\"rgba\" start_number=\"0\" in=\"0\" out=\"24\" real_time=\"-1\"/>\n");
    const std::string job = dir + "/render.mlt";
    std::ofstream(job, std::ios::binary) << text;
    EnvList env = FreshHome(dir);
    for (auto& [key, value] : env)
        if (key == "QT_QPA_PLATFORM") value = "offscreen";  // the render job opens no window
    RunResult r = RunProgram({"kdenlive_render", "/usr/bin/melt", job, pattern}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "");
    ExpectStormFramesAsSkyfork(dir, "r_%02d.png");
}

}  // namespace
}  // namespace skyfork::test
