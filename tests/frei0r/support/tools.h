// Shared by the frei0r adapter's tests: running the real hosts (ffmpeg, melt)
// and the skyfork command, and comparing frames pixel for pixel. One test
// process at a time per output folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "skyfork/standalone/image.h"

namespace skyfork::test {

// The built adapter's folder (FREI0R_PATH for the hosts) and the module in it.
std::string Frei0rDir();
std::string AdapterPath();

struct RunResult {
    int exitCode = -1;      // the process's exit code; 128 + n when killed by signal n
    std::string err;        // everything it wrote to stderr
    bool timedOut = false;  // killed for running past its time
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Runs argv[0] from PATH with FREI0R_PATH set to Frei0rDir() (unless env
// names it) and the extra variables of env (an empty value removes the
// variable); stdout is dropped. A program still running after timeoutSeconds
// is killed, so a hung host fails its test instead of stalling the suite.
RunResult RunProgram(const std::vector<std::string>& argv, const EnvList& env = {}, int timeoutSeconds = 300);
// RunProgram for melt, which must write lastFrame. On a loaded machine MLT
// 7.12's melt now and then never creates the filter: its consumer thread ends
// before melt has seen it start, and melt then waits forever or ends well with
// no frame written. Such a run is tried once more.
RunResult RunMelt(const std::vector<std::string>& argv, const EnvList& env, const std::string& lastFrame);
// argv and this process's environment with env on top (an empty value
// removes the variable), as posix_spawn takes them; they live as long as
// the object.
class SpawnArgs {
public:
    SpawnArgs(const std::vector<std::string>& argv, const EnvList& env);
    char* const* argv() { return argv_.data(); }
    char* const* envp() { return envp_.data(); }

private:
    std::vector<std::string> argvText_, envText_;
    std::vector<char*> argv_, envp_;
};
bool OnPath(const std::string& program);

// A fresh, empty folder for one test's files under the test output folder.
std::string CleanDir(const std::string& name);

// A file's bytes ("" when it cannot be read).
std::string ReadText(const std::string& path);

// "%.17g": the text reads back as the same double.
std::string Exact(double value);

// A solid straight-alpha image written as PNG.
void WriteSolidPng(const std::string& path, int32_t width, int32_t height, uint8_t a, uint8_t r, uint8_t g,
                   uint8_t b);

// Equal sizes and bytes; otherwise says where they first differ and writes
// a difference image (white where they differ) to diffPath.
::testing::AssertionResult SameImage(const standalone::Image& expected, const standalone::Image& actual,
                                     const std::string& diffPath);
// The number of pixels in which two equally sized images differ.
size_t DifferingPixels(const standalone::Image& a, const standalone::Image& b);

// The frame path of a printf-style pattern ("f_%02d.png") for frame n.
std::string FramePath(const std::string& pattern, int n);

// Every parameter set to a value other than its default ("Composite on
// Original" aside, which hosts start on), as `skyfork render --set` takes
// them: the look a host's every-property test gives the host in its own
// terms, points for a 320 x 180 frame.
std::vector<std::string> EveryParameterSet();

// Renders frames first..last with `skyfork render --input input` and the
// given extra arguments into the pattern; records a failure when it fails.
// "Composite on Original" is set on before the arguments, as a filter
// applied to a clip starts (a later --set turns it off).
void RenderReference(const std::string& input, const std::vector<std::string>& args, int first, int last,
                     const std::string& pattern);

// Frames 0..last of dir/m_%02d.png (a host's) equal dir/ref_%02d.png (skyfork
// render's); a difference image dir/diff_NN.png for each that does not.
void ExpectFramesEqual(const std::string& dir, int last);

}  // namespace skyfork::test
