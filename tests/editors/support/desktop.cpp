/*
 * Runs programs on a private X screen and checks the frames that melt renders against the
 * project's own renderer. Spawn and StopGroup carry both VirtualDisplay and Background: a child
 * leads its own process group, and stopping it signals the whole group. The render checks pass
 * their results on through files in dir, so the file names are part of the contract:
 * RenderClipWithFilter leaves the still, lit and plain frames that ExpectClipKeptOutsideTheBolt
 * reads, and ExpectStormRendersAsSkyfork hands its numbered frames to ExpectStormFramesAsSkyfork.
 */
#include "desktop.h"
#include "skyfork/standalone/png.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace skyfork::test {
namespace {

// Spawns argv in a new process group; the environment is ours with env on top.
// passFd, when not -1, is the child's file descriptor 3.
pid_t Spawn(const std::vector<std::string>& argv, const EnvList& env, const std::string& logPath,
            int passFd = -1) {
    SpawnArgs spawn(argv, env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input a child that reads gets end of file at once, instead of waiting
    // on the terminal of the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so descriptor 1 is already the log here.
    // Sharing one open file keeps stdout and stderr from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The copy on descriptor 3 stays open across exec even when passFd itself is close-on-exec.
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered after the child's own pid, which is what lets kill(-pid)
    // reach it and its helpers.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns an error number; a failure is turned into -1, which
    // StopGroup and Background take as "nothing running".
    if (posix_spawnp(&pid, spawn.argv()[0], &actions, &attr, spawn.argv(), spawn.envp()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Stops the process group of pid: politely, then for good.
void StopGroup(pid_t pid) {
    // Needed before the negation below: kill(-0) would signal our own group, and -1 would turn
    // into process 1.
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    // Up to 50 waits of 100 ms, so about 5 seconds to close down in order.
    for (int i = 0; i < 50; ++i) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was reaped earlier, for instance by Background::Running.
        if (r == pid || (r < 0 && errno == ECHILD)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Sent even when the leader has ended, since helpers in its group may outlive it.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}  // reaped, not left a zombie
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
    // On each early return ok_ stays false, and the destructor still stops whatever pid_ holds.
    if (!OnPath("Xvfb")) return;
    // Xvfb picks a free display itself and writes its number to fd 3.
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string log = CleanDir("xvfb-" + std::to_string(getpid())) + "/xvfb.log";
    pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {}, log,
                 fds[1]);
    // Our copy of the write end must go, or the read below would not see end of file when Xvfb
    // dies without writing a number.
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte. A newline ends the number; a timeout or a closed pipe
    // ends the wait.
    while (pid_ > 0 && poll(&ready, 1, 20000) == 1) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
    name_ = ":" + number;
    ok_ = true;
}

VirtualDisplay::~VirtualDisplay() {
    StopGroup(pid_);
}

bool VirtualDisplay::Screenshot(const std::string& path) const {
    // The size must match the screen given to Xvfb in the constructor.
    RunResult r =
        RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                    "1600x1000", "-i", name(), "-frames:v", "1", "-pix_fmt", "rgba", path});
    return r.exitCode == 0;
}

RunResult VirtualDisplay::Do(const std::vector<std::string>& xdotoolArgs) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), xdotoolArgs.begin(), xdotoolArgs.end());
    return RunProgram(argv, {{"DISPLAY", name()}}, 120);
}

Background::Background(const std::vector<std::string>& argv, const EnvList& env, const std::string& logPath)
    : logPath_(logPath) {
    pid_ = Spawn(argv, env, logPath);
}

Background::~Background() {
    Stop();
}

void Background::Stop() {
    StopGroup(pid_);
    // Makes a second Stop, such as the destructor's, do nothing, and keeps a pid the system may
    // hand out again from being signalled.
    pid_ = -1;
}

bool Background::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Zero means still running. Once the program has ended this call reaps it and drops its exit
    // status; later calls get an error from waitpid and so also answer false.
    return waitpid(pid_, &status, WNOHANG) == 0;
}

void Background::Signal(int sig) {
    if (pid_ > 0) kill(-pid_, sig);
}

bool Background::WaitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Running is asked before the clock, so a program that has already ended counts as ended even
    // with a limit of zero. One that was never started does too.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string Background::Log() const {
    // The whole file is read again at each call; a log that does not exist yet gives an empty
    // text.
    std::ifstream file(logPath_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Background::WaitForLog(const std::string& text, std::chrono::seconds limit) {
    return !WaitForLogOf({text}, limit).empty();
}

std::string Background::WaitForLogOf(const std::vector<std::string>& texts, std::chrono::seconds limit) {
    const auto found = [&]() -> std::string {
        const std::string log = Log();
        // The order of texts decides, not their order in the log: put the most telling one first.
        for (const std::string& text : texts)
            if (log.find(text) != std::string::npos) return text;
        return "";
    };
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::string text = found(); !text.empty()) return text;
        // One last look, because the program may have written the text between the search above
        // and its end.
        if (!Running()) return found();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return "";
}

ShortTempDir::ShortTempDir() {
    char pattern[] = "/tmp/sf.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern must be a writable array. On failure path_
    // stays empty, which the destructor checks before it removes anything.
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

ShortTempDir::~ShortTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

EnvList FreshHome(const std::string& dir, const ShortTempDir& runtime) {
    const std::string home = dir + "/home";
    // The folder is made but not emptied, so dir has to be clean for the home to be a new one.
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime.path() + "/run");
    std::filesystem::create_directories(runtime.path() + "/tmp");
    // Readable by its owner alone, as the XDG rules ask of a runtime folder.
    std::filesystem::permissions(runtime.path() + "/run", std::filesystem::perms::owner_all);
    // xcb holds Qt to X11 even in a Wayland session. DISPLAY is not in the list, so the caller
    // adds the virtual display's name.
    return {{"HOME", home},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            // Kdenlive makes its KIO worker sockets in the runtime folder, and
            // a Unix socket's path holds 108 bytes at most: a folder deep in a
            // build tree leaves it unable to load a project.
            {"XDG_RUNTIME_DIR", runtime.path() + "/run"},
            // Kdenlive keeps a lock file in the temporary folder while it runs;
            // one left by a stopped run would greet the next with a dialog.
            {"TMPDIR", runtime.path() + "/tmp"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"QT_QPA_PLATFORM", "xcb"},
            {"FREI0R_PATH", Frei0rSearchPath()},
            {"MLT_FREI0R_PLUGIN_PATH", ""}};
}

std::string Frei0rSearchPath() {
    return Frei0rDir() + ":/usr/lib/frei0r-1:/usr/local/lib/frei0r-1";
}

std::string LinesWith(const std::string& log, const std::string& text) {
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) out += line + "\n";
    return out;
}

std::string BuiltShareDir() {
    return SKYFORK_EDITOR_SHARE_DIR;
}

// An index counted from 0, so a storm has 25 frames.
constexpr int kStormLast = 24;  // one second at 25 frames per second

void ExpectStormRendersAsSkyfork(const std::string& project, const std::string& dir,
                                 const std::vector<std::string>& projectArgs) {
    // projectArgs stand before -consumer so that they belong to the project. real_time=0 makes
    // melt render every frame instead of dropping late ones, and start_number=0 makes the first
    // file m_00.png. The dir must hold no older m_25.png, which would look like a frame too many.
    std::vector<std::string> argv = {"melt", "-silent", project};
    argv.insert(argv.end(), projectArgs.begin(), projectArgs.end());
    argv.insert(argv.end(), {"-consumer", "avformat:" + dir + "/m_%02d.png", "vcodec=png", "pix_fmt=rgba",
                             "start_number=0", "real_time=0"});
    RunResult r = RunMelt(argv, {{"FREI0R_PATH", Frei0rSearchPath()}, {"MLT_FREI0R_PLUGIN_PATH", ""}},
                          FramePath(dir + "/m_%02d.png", kStormLast));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The clip's frames and no more.
    EXPECT_FALSE(std::filesystem::exists(FramePath(dir + "/m_%02d.png", kStormLast + 1)))
        << "melt rendered past the clip's last frame";
    EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "") << "the adapter refused a value of the project";
    ExpectStormFramesAsSkyfork(dir, "m_%02d.png");
}

namespace {

// project with its placeholders filled: the still and the filter's properties.
std::string ClipProject(const std::string& clip, const Properties& filter) {
    std::string text = ReadText(std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/clip_at_defaults.mlt");
    std::string properties;
    // Names and values go in as they are, so one holding & or < must come already escaped for XML.
    for (const auto& [name, value] : filter)
        properties += "      <property name=\"" + name + "\">" + value + "</property>\n";
    const size_t at = text.find(">@CLIP@<");
    const size_t filterAt = text.find("@FILTER@\n");
    if (at == std::string::npos || filterAt == std::string::npos) return {};
    // The filter's placeholder is replaced first, as it follows the clip's: the other order would
    // shift filterAt. The 9 covers "@FILTER@" and its line break, the 6 covers "@CLIP@", and at +
    // 1 skips the ">".
    text.replace(filterAt, 9, properties);
    text.replace(at + 1, 6, clip);
    return text;
}

}  // namespace

void RenderClipWithFilter(const Properties& filter, const std::string& dir) {
    const std::string clip = dir + "/clip.png";
    RunResult still = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=s=1280x720:d=1", "-frames:v", "1", "-pix_fmt", "rgba", clip});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    // The same properties plus disable, so the two renders differ in nothing but whether the
    // filter runs.
    Properties off = filter;
    off.push_back({"disable", "1"});
    const EnvList env = {{"FREI0R_PATH", Frei0rSearchPath()}, {"MLT_FREI0R_PLUGIN_PATH", ""}};
    for (const auto& [name, properties] : {std::pair{"lit", filter}, std::pair{"plain", off}}) {
        const std::string project = dir + "/" + name + ".mlt";
        // The temporary stream closes at the end of the statement, so the project is complete on
        // disk before melt opens it.
        std::ofstream(project, std::ios::binary) << ClipProject(clip, properties);
        const std::string pattern = dir + "/" + name + "_%02d.png";
        RunResult r = RunMelt({"melt", "-silent", project, "-consumer", "avformat:" + pattern, "vcodec=png",
                               "pix_fmt=rgba", "start_number=0", "real_time=0"},
                              env, FramePath(pattern, 0));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "") << "the adapter refused a value the editor gives";
    }
}

void ExpectClipKeptOutsideTheBolt(const Properties& filter, const std::string& dir) {
    RenderClipWithFilter(filter, dir);
    // A failed ASSERT leaves only the function it stands in; without this check the code would go
    // on to read images that were not made.
    if (::testing::Test::HasFatalFailure()) return;
    const std::string clip = dir + "/clip.png";
    // The bolt alone on a transparent layer: where its alpha is 0 the clip must show.
    RunResult bolt = RunProgram(
        {SKYFORK_CLI_PATH, "render", "--size", "1280x720", "--quiet", "-y", "--out", dir + "/bolt.png"});
    ASSERT_EQ(bolt.exitCode, 0) << bolt.err;
    const standalone::Image mask = standalone::ReadPng(dir + "/bolt.png");
    const standalone::Image plain = standalone::ReadPng(dir + "/plain_00.png");
    const standalone::Image lit = standalone::ReadPng(dir + "/lit_00.png");
    ASSERT_TRUE(SameImage(standalone::ReadPng(clip), plain, dir + "/plain_diff.png"))
        << "melt did not show the still as it is";
    // The loops index lit and plain with the mask's coordinates, so the sizes must agree first.
    ASSERT_EQ(lit.width, mask.width);
    ASSERT_EQ(lit.height, mask.height);
    size_t outside = 0, changedOutside = 0;
    for (int32_t y = 0; y < mask.height; ++y) {
        for (int32_t x = 0; x < mask.width; ++x) {
            // Channel 0 is the alpha.
            if (mask.pixel(x, y)[0] != 0) continue;
            ++outside;
            changedOutside += std::equal(plain.pixel(x, y), plain.pixel(x, y) + 4, lit.pixel(x, y)) ? 0 : 1;
        }
    }
    // Guards the next check against passing for want of pixels: more than 460800 of the 921600
    // must lie outside the bolt.
    EXPECT_GT(outside, static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height) / 2);
    EXPECT_EQ(changedOutside, 0u)
        << "the clip's picture changed outside the bolt (lit_00.png, plain_00.png in " << dir << ")";
    EXPECT_GT(DifferingPixels(plain, lit), 1000u) << "no bolt painted";
    RenderReference(dir + "/plain_00.png", {}, 0, 0, dir + "/ref.png");
    EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), lit, dir + "/diff.png"));
}

void ExpectStormFramesAsSkyfork(const std::string& dir, const std::string& pattern) {
    constexpr int kLast = kStormLast;
    const std::string input = dir + "/sky.png";
    // Must be the colour and size of the project's own clip, as the bolt is composited on it.
    WriteSolidPng(input, 1280, 720, 0xFF, 0x20, 0x40, 0x60);
    // The values as typed in the editor; Origin 25%, 10% to 75%, 30% of 1280 x 720.
    RenderReference(input,
                    {"--set", "Lightning Type=Strike", "--set", "Core Color=#FFE0A0", "--set",
                     "Glow Radius=30", "--set", "Composite on Original=on", "--key", "Conductivity State@0=0",
                     "--key", "Conductivity State@" + std::to_string(kLast) + "=24", "--key",
                     "Origin@0=320,72", "--key", "Origin@" + std::to_string(kLast) + "=960,216"},
                    0, kLast, dir + "/ref_%02d.png");
    for (int n = 0; n <= kLast; ++n) {
        EXPECT_TRUE(SameImage(standalone::ReadPng(FramePath(dir + "/ref_%02d.png", n)),
                              standalone::ReadPng(FramePath(dir + "/" + pattern, n)),
                              FramePath(dir + "/diff_%02d.png", n)))
            << "frame " << n;
    }
    // If the keys were ignored on both sides the frames could still agree; this shows that the
    // first and last really differ.
    EXPECT_GT(DifferingPixels(standalone::ReadPng(FramePath(dir + "/" + pattern, 0)),
                              standalone::ReadPng(FramePath(dir + "/" + pattern, kLast))),
              100u)
        << "the keyframes did not move the bolt";
}

}  // namespace skyfork::test
