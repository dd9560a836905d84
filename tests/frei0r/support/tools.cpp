/*
 * Runs melt and the skyfork command line as child processes and compares the pictures they leave
 * on disk. RunProgram does the spawning, with SpawnArgs holding the arguments and environment;
 * RunMelt and RenderReference build on it. The frames then meet in ExpectFramesEqual, which goes
 * through SameImage and DifferingPixels. Files are paired by name, so the tests must write both
 * sides into one directory with matching frame numbers.
 */
#include "tools.h"
#include "skyfork/standalone/png.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace skyfork::test {
namespace fs = std::filesystem;

std::string Frei0rDir() {
    return SKYFORK_FREI0R_DIR;
}
std::string AdapterPath() {
    return Frei0rDir() + "/skyfork.so";
}

// Builds the child's environment from this process's own, with the entries of env taking the place
// of inherited ones of the same name.
SpawnArgs::SpawnArgs(const std::vector<std::string>& argv, const EnvList& env) : argvText_(argv) {
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& kv : env)
            replaced = replaced || kv.first == key;
        if (!replaced) envText_.push_back(entry);
    }
    // An empty value means unset: the inherited entry was dropped above and nothing replaces it,
    // so {"MLT_FREI0R_PLUGIN_PATH", ""} leaves the child without that variable.
    for (const auto& [k, v] : env)
        if (!v.empty()) envText_.push_back(k + "=" + v);
    // Pointers are taken only now that both lists are complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling. They point into this object, which must
    // therefore outlive the spawn call.
    for (std::string& a : argvText_)
        argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : envText_)
        envp_.push_back(e.data());
    envp_.push_back(nullptr);
}

// Waits for the program to end or time out. Its stdout is discarded; its stderr comes back in err,
// after any message of this function's own.
RunResult RunProgram(const std::vector<std::string>& argv, const EnvList& env, int timeoutSeconds) {
    RunResult result;
    EnvList all = env;
    bool ownPath = false;
    for (const auto& entry : env)
        ownPath = ownPath || entry.first == "FREI0R_PATH";
    // The built adapter's directory is only a default: a caller that names FREI0R_PATH keeps its
    // own value, and an empty one removes the variable.
    if (!ownPath) all.insert(all.begin(), {"FREI0R_PATH", Frei0rDir()});
    SpawnArgs spawn(argv, all);

    // mkstemp writes the final name over the X's, so this has to be a writable array. Each run
    // gets its own file.
    char errPath[] = "/tmp/skyfork-frei0r-stderr-XXXXXX";
    int errFd = mkstemp(errPath);
    if (errFd < 0) {
        result.err = "cannot make a file for stderr";
        return result;
    }
    // The child reads end of file on stdin, so it cannot wait for input. Its stderr goes to a file
    // and not a pipe, which could fill up and block the child while the loop below only polls.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    // Failure comes back as the return value, not in errno, hence strerror(rc) below.
    int rc = posix_spawnp(&pid, spawn.argv()[0], &actions, nullptr, spawn.argv(), spawn.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        int status = 0;
        // The steady clock keeps the time limit right when the system time is changed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        for (;;) {
            // With WNOHANG the call returns 0 while the child still runs; the loop then sleeps 10
            // ms and asks again.
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                // The killed child must still be waited for, or it stays a zombie. This wait also
                // fills status for the exit code below.
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
                result.timedOut = true;
                result.err = argv[0] + " was still running after " + std::to_string(timeoutSeconds) +
                             " s and was killed\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A death by signal becomes 128 plus its number, as in a shell: a run killed at the
        // deadline gives 128 + 9 = 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc) + "\n";
    }
    close(errFd);
    std::ifstream file(errPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    result.err += text.str();
    unlink(errPath);
    return result;
}

RunResult RunMelt(const std::vector<std::string>& argv, const EnvList& env, const std::string& lastFrame) {
    constexpr int kMeltSeconds = 120;
    // A frame left by an earlier run must not pass for this run's.
    fs::remove(lastFrame);
    RunResult result = RunProgram(argv, env, kMeltSeconds);
    // Runs a second time after a timeout, or after a success that left no last frame. Any other
    // failure is returned at once, since a non-zero exit code is an answer in itself. The second
    // result stands whatever it is, and its err then holds the text of both runs.
    if (result.timedOut || (result.exitCode == 0 && !fs::exists(lastFrame))) {
        RunResult again = RunProgram(argv, env, kMeltSeconds);
        again.err = "first run wrote no " + lastFrame + ": " + result.err + again.err;
        return again;
    }
    return result;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty entries in PATH are passed over, and with PATH unset there is nothing to search,
        // so the answer is false.
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Deletes whatever an earlier run left, so each test needs a name of its own. The path comes back
// without a closing slash; callers add it.
std::string CleanDir(const std::string& name) {
    fs::path dir = fs::path(SKYFORK_TEST_OUTPUT_DIR) / "frei0r" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string Exact(double value) {
    char buffer[40];
    // 17 significant digits bring any double back unchanged when read: 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

void WriteSolidPng(const std::string& path, int32_t width, int32_t height, uint8_t a, uint8_t r, uint8_t g,
                   uint8_t b) {
    standalone::Image image = standalone::Image::Transparent(width, height);
    // Four bytes to a pixel, in the order alpha, red, green, blue.
    for (size_t i = 0; i < image.argb.size(); i += 4) {
        image.argb[i] = a;
        image.argb[i + 1] = r;
        image.argb[i + 2] = g;
        image.argb[i + 3] = b;
    }
    standalone::WritePng(path, image);
}

// A pixel counts once however many of its channels differ. Counting ends with the shorter image,
// so sizes have to be compared separately.
size_t DifferingPixels(const standalone::Image& a, const standalone::Image& b) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.argb.size() && i + 3 < b.argb.size(); i += 4) {
        if (std::memcmp(&a.argb[i], &b.argb[i], 4) != 0) ++count;
    }
    return count;
}

::testing::AssertionResult SameImage(const standalone::Image& expected, const standalone::Image& actual,
                                     const std::string& diffPath) {
    // Must come first: a 2 x 8 and an 8 x 2 image hold equally many bytes and could pass as the
    // same below.
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                             << ", expected " << expected.width << "x" << expected.height;
    size_t count = DifferingPixels(expected, actual);
    if (count == 0) return ::testing::AssertionSuccess();
    standalone::Image diff = standalone::Image::Transparent(expected.width, expected.height);
    int32_t firstX = -1, firstY = -1;
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
            bool differs = std::memcmp(expected.pixel(x, y), actual.pixel(x, y), 4) != 0;
            if (differs && firstX < 0) {
                firstX = x;
                firstY = y;
            }
            // Differing pixels become opaque white, equal ones fully transparent.
            std::memset(diff.pixel(x, y), differs ? 255 : 0, 1);
            std::memset(diff.pixel(x, y) + 1, differs ? 255 : 0, 3);
        }
    }
    standalone::WritePng(diffPath, diff);
    // Some pixel differs, as count is not 0 here, so firstX and firstY have been set; they name
    // the first one row by row from the top.
    const uint8_t* e = expected.pixel(firstX, firstY);
    const uint8_t* a = actual.pixel(firstX, firstY);
    char text[160];
    std::snprintf(text, sizeof text, "first at (%d, %d): ARGB %02x%02x%02x%02x, expected %02x%02x%02x%02x",
                  firstX, firstY, a[0], a[1], a[2], a[3], e[0], e[1], e[2], e[3]);
    return ::testing::AssertionFailure()
           << count << " pixels differ, " << text << "; difference image " << diffPath;
}

// A file that cannot be opened reads as an empty text, not as an error.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Values are in the renderer's units, each preceded by its own --set, so the list can go straight
// into RenderReference's args.
std::vector<std::string> EveryParameterSet() {
    std::vector<std::string> args;
    for (const char* set : {"Lightning Type=Breaking",
                            "Origin=80,18",
                            "Contextual Control=240,162",
                            "Conductivity State=3.5",
                            "Core Radius=3",
                            "Core Opacity=90",
                            "Core Color=#FFF0C0",
                            "Glow Radius=30",
                            "Glow Opacity=60",
                            "Glow Color=#FF3050C0",
                            "Alpha Obstacle=20",
                            "Turbulence=1.5",
                            "Forking=0.5",
                            "Decay=0.5",
                            "Decay Main Core=on",
                            "Complexity=5",
                            "Min. Forkdistance=32",
                            "Termination Threshold=50",
                            "Main Core Collision Only=on",
                            "Fractal Type=Spline",
                            "Core Drain=10",
                            "Fork Strength=60",
                            "Fork Variation=30"})
        args.insert(args.end(), {"--set", set});
    return args;
}

// The pattern is itself the format string, so it must hold exactly one int conversion and no other
// percent sign: "m_%02d.png" with 7 gives "m_07.png".
std::string FramePath(const std::string& pattern, int n) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), n);
    return buffer;
}

void RenderReference(const std::string& input, const std::vector<std::string>& args, int first, int last,
                     const std::string& pattern) {
    std::vector<std::string> argv = {
        SKYFORK_CLI_PATH, "render", "--input",  input,
        "--quiet",        "-y",     "--frames", std::to_string(first) + "-" + std::to_string(last),
        "--out",          pattern,  "--set",    "Composite on Original=on"};
    // The caller's arguments follow the composite setting, in the same order as RenderAsRenderer
    // uses.
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = RunProgram(argv);
    // ASSERT leaves only this function; the calling test goes on and meets the absent reference
    // frames itself.
    ASSERT_EQ(r.exitCode, 0) << "skyfork render failed:\n" << r.err;
}

// Checks frames 0 to last inclusive and carries on after a mismatch, so one run reports each
// differing frame and writes a separate difference image for it.
void ExpectFramesEqual(const std::string& dir, int last) {
    for (int n = 0; n <= last; ++n) {
        EXPECT_TRUE(SameImage(standalone::ReadPng(FramePath(dir + "/ref_%02d.png", n)),
                              standalone::ReadPng(FramePath(dir + "/m_%02d.png", n)),
                              FramePath(dir + "/diff_%02d.png", n)))
            << "frame " << n;
    }
}

}  // namespace skyfork::test
