// OBS Studio itself, as a streamer runs it: a profile and a scene collection
// prepared in a fresh home, the filter installed for that user under
// ~/.config/obs-studio/plugins/skyfork, two media sources carrying it, OBS
// under Xvfb with Mesa's software OpenGL recording a few seconds losslessly
// (RGB canvas, FFV1). Every recorded frame is compared with skyfork render
// of the same values, and the crawl with the media's own timestamps.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editors/support/desktop.h"
#include "skyfork/standalone/png.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 180;  // each source; the canvas holds four side by side
constexpr int kSources = 4;
constexpr int kFps = 25;
constexpr int kRecordSeconds = 3;
constexpr double kCrawl = 2.5;  // states per second on the right-hand source

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// OBS keeps a colour as 0xAABBGGRR.
std::string ObsColor(unsigned a, unsigned r, unsigned g, unsigned b) {
    return std::to_string((a << 24) | (b << 16) | (g << 8) | r);
}

// OBS's own files for a user who has set it up once: no first-run wizard,
// an RGB canvas of two sources recorded to FFV1, and the scene collection.
void PrepareObs(const std::string& home, const std::string& media, const std::string& recordings) {
    const std::string config = home + "/.config/obs-studio";
    Write(config + "/global.ini", R"([General]
Pre19Defaults=false
Pre21Defaults=false
Pre23Defaults=false
Pre24.1Defaults=false
FirstRun=false
LastVersion=486539266
EnableAutoUpdates=false
ConfirmOnExit=false

[Basic]
Profile=Skyfork
ProfileDir=Skyfork
SceneCollection=Skyfork
SceneCollectionFile=Skyfork
ConfigOnNewProfile=false

[BasicWindow]
WarnBeforeStartingStream=false
WarnBeforeStoppingStream=false
WarnBeforeStoppingRecord=false
SysTrayEnabled=false

[OBSWebSocket]
ServerEnabled=false
)");
    Write(config + "/basic/profiles/Skyfork/basic.ini",
          "[General]\nName=Skyfork\n\n[Video]\nBaseCX=" + std::to_string(kSources * kWidth) +
              "\nBaseCY=" + std::to_string(kHeight) + "\nOutputCX=" + std::to_string(kSources * kWidth) +
              "\nOutputCY=" + std::to_string(kHeight) + "\nFPSType=1\nFPSInt=" + std::to_string(kFps) + R"(
ColorFormat=RGB
ColorSpace=sRGB
ColorRange=Full

[Output]
Mode=Advanced

[AdvOut]
RecType=FFmpeg
FFOutputToFile=true
FFFilePath=)" +
              recordings + R"(
FFExtension=mkv
FFFormat=matroska
FFFormatMimeType=video/x-matroska
FFVEncoder=ffv1
FFVEncoderId=33
FFVBitrate=0
FFVGOPSize=1
FFIgnoreCompat=true
FFAEncoder=pcm_s16le
FFAEncoderId=65536
FFAudioMixes=1
FFRescale=false

[Hotkeys]
OBSBasic.StopRecording={"bindings":[{"key":"OBS_KEY_F9"}]}
)");
    // Left: every parameter set but "Composite on Original", which starts on.
    const std::string every = R"("lightning_type": 3, "origin_x": 25.0, "origin_y": 10.0,
        "contextual_control_x": 75.0, "contextual_control_y": 90.0, "conductivity_state": 3.5,
        "core_radius": 3.0, "core_opacity": 90.0, "core_color": )" +
                              ObsColor(0xFF, 0xFF, 0xF0, 0xC0) + R"(, "glow_radius": 30.0,
        "glow_opacity": 60.0, "glow_color": )" +
                              ObsColor(0xC0, 0xFF, 0x30, 0x50) + R"(, "alpha_obstacle": 20.0,
        "turbulence": 1.5, "forking": 0.5, "decay": 0.5, "decay_main_core": true, "complexity": 5,
        "min_fork_distance": 32, "termination_threshold": 50.0, "main_core_collision_only": true,
        "fractal_type": 3, "core_drain": 10.0, "fork_strength": 60.0, "fork_variation": 30.0)";
    // Right: a preset under two values set, crawling.
    const std::string preset = R"("preset": ")" + media + R"(/look.json", "core_opacity": 90.0,
        "origin_y": 25.0, "crawl": )" +
                               std::to_string(kCrawl);
    const auto item = [](const char* name, int id, int x) {
        return std::string(R"({"name": ")") + name + R"(", "id": )" + std::to_string(id) +
               R"(, "visible": true, "locked": false, "pos": {"x": )" + std::to_string(x) +
               R"(, "y": 0}, "scale": {"x": 1, "y": 1}, "align": 5, "bounds_type": 0, "rot": 0})";
    };
    const auto source = [&](const char* name, const std::string& file, const char* filter) {
        return std::string(R"({"id": "ffmpeg_source", "versioned_id": "ffmpeg_source", "name": ")") + name +
               R"(", "settings": {"local_file": ")" + file + R"(", "is_local_file": true, "looping": true},
               "filters": [)" +
               (filter ? std::string(R"({"id": "skyfork_filter", "versioned_id": "skyfork_filter",
               "name": "Skyfork", "settings": {)") +
                             filter + "}}"
                       : "") +
               "]}";
    };
    // Third: a camera's frames, in Y'CbCr; fourth the same without the filter.
    const std::string camera = R"("lightning_type": 2, "glow_radius": 8.0)";
    Write(config + "/basic/scenes/Skyfork.json",
          R"({"name": "Skyfork", "current_scene": "Scene", "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene", "settings": {"id_counter": 4, "items": [)" +
              item("Every", 1, 0) + ", " + item("Preset", 2, kWidth) + ", " + item("Camera", 3, 2 * kWidth) +
              ", " + item("Plain", 4, 3 * kWidth) + R"(]}},
    )" + source("Every", media + "/bgra.mkv", every.c_str()) +
              ",\n    " + source("Preset", media + "/rgba.mkv", preset.c_str()) + ",\n    " +
              source("Camera", media + "/yuv4.mkv", camera.c_str()) + ",\n    " +
              source("Plain", media + "/yuv4.mkv", nullptr) + R"(],
  "transitions": [], "current_transition": "Fade", "transition_duration": 300}
)");
    // Installed for this user, the effect beside the module.
    const std::string plugin = config + "/plugins/skyfork/bin/64bit";
    fs::create_directories(plugin);
    fs::create_directories(config + "/plugins/skyfork/data");
    fs::create_symlink(std::string(SKYFORK_OBS_DIR) + "/skyfork.so", plugin + "/skyfork.so");
    fs::create_symlink(SKYFORK_PLUGIN_PATH, plugin + "/libskyfork.so");
}

// The part of a frame at x0 of the reference's width, as an image of its own.
standalone::Image Part(const standalone::Image& frame, int32_t x0, int32_t width) {
    standalone::Image part = standalone::Image::Transparent(width, frame.height);
    for (int32_t y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixel(x0, y), static_cast<size_t>(width) * 4, part.pixel(0, y));
    return part;
}

TEST(ObsStudio, RecordsTheFramesSkyforkRenderPaints) {
    for (const char* program : {"obs", "Xvfb", "dbus-run-session", "ffmpeg", "xdotool"})
        if (!OnPath(program))
            GTEST_SKIP() << program << " is missing: apt-get install obs-studio xvfb dbus ffmpeg xdotool";
    const std::string dir = CleanDir("obs-recording");
    // OBS's home, media and recordings in a short folder (Qt and D-Bus keep
    // sockets under the home), removed with everything in it at the end.
    ShortTempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    EnvList env = FreshHome(scratch.path(), scratch);
    const std::string home = scratch.path() + "/home";
    const std::string media = scratch.path() + "/media", recordings = scratch.path() + "/recordings";
    fs::create_directories(media);
    fs::create_directories(recordings);

    // The footage: one still of lavfi's testsrc2, two seconds of it as FFV1
    // in BGRA and as PNG frames in RGBA, the two byte orders OBS hands over.
    const std::string plate = dir + "/plate.png";
    RunResult made = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=320x180:rate=25,format=rgba", "-frames:v", "1", plate});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct Footage {
        const char* file;
        const char* codec;
        const char* pixelFormat;
    };
    for (const Footage& footage : {Footage{"bgra.mkv", "ffv1", "bgra"}, Footage{"rgba.mkv", "png", "rgba"},
                                   Footage{"yuv4.mkv", "ffv1", "yuv420p"}}) {
        made = RunProgram({"ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", std::to_string(kFps),
                           "-i", plate, "-t", "2", "-c:v", footage.codec, "-pix_fmt", footage.pixelFormat,
                           media + "/" + footage.file});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    Write(media + "/look.json",
          R"({"Lightning Type": "Strike", "Origin": [64, 20], "Core Opacity": 40, "Glow Color": "#20FF60"})");
    PrepareObs(home, media, recordings);

    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    env.push_back({"DISPLAY", display.name()});
    env.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    const auto started = std::chrono::steady_clock::now();
    // The session bus ignores the SIGINT that closes OBS (OBS sets its own
    // handler), so that it outlives OBS's shutdown. OBS looks for another of
    // its kind anywhere on the machine and, finding one, waits on a dialog:
    // --multi lets tests run beside each other.
    Background obs({"sh", "-c", "trap '' INT; exec dbus-run-session -- \"$@\"", "sh", "obs", "--multi",
                    "--startrecording", "--disable-updater", "--disable-shutdown-check"},
                   env, dir + "/obs.log");
    ASSERT_TRUE(obs.started());
    // OBS refuses to record with less than 50 MB free where it records and
    // waits on a dialog saying so: said at once rather than after the wait.
    const std::string noSpace = "Recording stopped because of low disk space";
    const std::string began = obs.WaitForLogOf({"==== Recording Start", noSpace}, std::chrono::seconds(120));
    if (began == noSpace) {
        std::error_code unknown;
        const auto left = fs::space(recordings, unknown).available;
        FAIL() << "OBS refused to record: it needs 50 MB free in " << recordings << ", which has "
               << (unknown ? std::string("an unknown amount") : std::to_string(left >> 20) + " MB")
               << " free; free some disk space";
    }
    const bool recording = !began.empty();
    // The recording stopped as a user stops it (its hotkey, held until OBS
    // says so), then OBS closed as a user closes it (OBS takes SIGINT so).
    // OBS 29 closed while recording now and then crashed or hung on its way
    // out before the file was finished: its FFmpeg output frees its encoder
    // while the video thread may still be encoding a frame, and its window
    // takes events for widgets it has already let go.
    bool stopped = false;
    if (recording) {
        std::this_thread::sleep_for(std::chrono::seconds(kRecordSeconds));
        display.Screenshot(dir + "/obs.png");
        display.Do({"keydown", "F9"});
        stopped = obs.WaitForLog("==== Recording Stop", std::chrono::seconds(60));
        display.Do({"keyup", "F9"});
        obs.Signal(SIGINT);
    }
    const bool ended = recording && obs.WaitForExit(std::chrono::seconds(60));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string log = obs.Log();
    obs.Stop();
    const std::string tail = log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    ASSERT_TRUE(recording) << "OBS never started recording; its log:\n" << tail;
    ASSERT_TRUE(ended) << "OBS did not end when closed; its log:\n" << tail;
    ASSERT_TRUE(stopped) << "OBS never stopped recording; its log:\n" << tail;
    // What the filter takes of OBS's memory is counted exactly by the module
    // test; OBS's own count at its end now and then holds a block of its own.
    EXPECT_THAT(log, ::testing::HasSubstr("- filter: 'Skyfork' (skyfork_filter)"));
    EXPECT_EQ(LinesWith(log, "[skyfork]"), "") << "the filter warned";

    std::string file;
    for (const auto& entry : fs::directory_iterator(recordings))
        if (entry.path().extension() == ".mkv") file = entry.path();
    ASSERT_NE(file, "") << "no recording in " << recordings;
    RunResult decoded = RunProgram({"ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:v", "-pix_fmt",
                                    "rgba", "-start_number", "0", dir + "/rec_%04d.png"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;

    // Left: the same frame throughout.
    RenderReference(plate, EveryParameterSet(), 0, 0, dir + "/every.png");
    const standalone::Image every = standalone::ReadPng(dir + "/every.png");
    // Right: the state crawls kCrawl per second of the media's own time, in
    // steps of its frames (1/25 s) from the first frame the filter painted,
    // which came before the recording began. Every state it can have reached
    // by now, rendered, by their pixels.
    const int last = static_cast<int>(seconds * kFps) + kFps;
    RenderReference(plate,
                    {"--preset", media + "/look.json", "--set", "Core Opacity=90", "--set", "Origin=64,45",
                     "--key", "Conductivity State@0=0", "--key",
                     "Conductivity State@" + std::to_string(last) + "=" + Exact(kCrawl * last / kFps)},
                    0, last, dir + "/crawl_%04d.png");
    std::map<std::vector<uint8_t>, int> crawled;
    for (int k = 0; k <= last; ++k)
        crawled.emplace(standalone::ReadPng(FramePath(dir + "/crawl_%04d.png", k)).argb, k);

    // OBS clears its scenes when it closes and records a last frame or two
    // of them: black and transparent, left out.
    int frames = 0;
    while (fs::exists(FramePath(dir + "/rec_%04d.png", frames)))
        ++frames;
    const auto empty = [](const standalone::Image& image) {
        return std::all_of(image.argb.begin(), image.argb.end(), [](uint8_t b) { return b == 0; });
    };
    while (frames > 0 && empty(standalone::ReadPng(FramePath(dir + "/rec_%04d.png", frames - 1))))
        --frames;
    int previous = -1;
    std::set<int> states;
    for (int n = 0; n < frames; ++n) {
        const standalone::Image frame = standalone::ReadPng(FramePath(dir + "/rec_%04d.png", n));
        ASSERT_EQ(frame.width, kSources * kWidth);
        EXPECT_TRUE(SameImage(every, Part(frame, 0, kWidth), dir + "/diff_every.png")) << "frame " << n;
        const auto found = crawled.find(Part(frame, kWidth, kWidth).argb);
        if (found == crawled.end()) {
            ADD_FAILURE() << "recorded frame " << n << "'s right half is no state of the crawl";
            continue;
        }
        EXPECT_GE(found->second, previous) << "the crawl went back at frame " << n;
        previous = found->second;
        states.insert(found->second);
    }
    EXPECT_GE(frames, kFps * kRecordSeconds - kFps) << "a few seconds recorded";
    ASSERT_GT(frames, 0);

    // The camera's Y'CbCr frames: outside the bolt, byte for byte what OBS
    // shows of the same footage without the filter; the bolt as skyfork
    // render paints it over that picture, within what 4:2:0 keeps (a colour
    // for every 2 x 2 pixels, which OBS interpolates between: a changed
    // sample shows up to two pixels away).
    const standalone::Image recorded = standalone::ReadPng(FramePath(dir + "/rec_%04d.png", frames - 1));
    const standalone::Image plain = Part(recorded, 3 * kWidth, kWidth),
                            painted = Part(recorded, 2 * kWidth, kWidth);
    standalone::WritePng(dir + "/plain.png", plain);
    RenderReference(dir + "/plain.png", {"--set", "Lightning Type=Strike", "--set", "Glow Radius=8"}, 0, 0,
                    dir + "/camera.png");
    const standalone::Image camera = standalone::ReadPng(dir + "/camera.png");
    const auto differs = [](const standalone::Image& a, const standalone::Image& b, int32_t x, int32_t y) {
        return std::memcmp(a.pixel(x, y), b.pixel(x, y), 4) != 0;
    };
    const auto nearBolt = [&](int32_t x, int32_t y) {
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kHeight &&
                    differs(camera, plain, x + dx, y + dy))
                    return true;
        return false;
    };
    const auto luma = [](const uint8_t* argb) {
        return 0.2126 * argb[1] + 0.7152 * argb[2] + 0.0722 * argb[3];
    };
    size_t bolt = 0, shown = 0, outside = 0;
    std::vector<double> lumaError;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool changed = differs(painted, plain, x, y);
            if (changed && !nearBolt(x, y)) ++outside;
            if (!differs(camera, plain, x, y)) continue;
            ++bolt;
            shown += changed;
            lumaError.push_back(std::fabs(luma(painted.pixel(x, y)) - luma(camera.pixel(x, y))));
        }
    EXPECT_EQ(outside, 0u) << "pixels changed away from the bolt";
    ASSERT_GT(bolt, 500u);
    EXPECT_GT(shown, bolt * 9 / 10) << "the bolt painted into the camera's frames";
    std::sort(lumaError.begin(), lumaError.end());
    EXPECT_LT(lumaError[lumaError.size() / 2], 2.0) << "median luma error on the bolt";
    EXPECT_LT(lumaError[lumaError.size() * 95 / 100], 8.0) << "95th percentile luma error on the bolt";
    EXPECT_GE(states.size(), 5u) << "the bolts crawled from frame to frame";
}

}  // namespace
}  // namespace skyfork::test
