// skyfork preview: the command's side of the preview server. Takes the
// renderer's input options, checks them as `skyfork render` does, and serves
// the page until Ctrl-C.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "effect_bridge.h"
#include "errors.h"
#include "interrupt.h"
#include "output.h"
#include "plugin_loader.h"
#include "request_guard.h"
#include "server.h"
#include "skyfork/standalone/preset.h"

// POSIX has the program declare environ itself; posix_spawnp below needs it to hand this process's
// environment on to the browser.
extern char** environ;

namespace skyfork::cli {
namespace {

// Bounds the probing in SequenceFrames, so the highest frame it can report is 99999.
constexpr int kLongestSequence = 100000;
constexpr int kDefaultLength = 100;  // frames of the timeline over a still

// Gives the absolute path with links resolved, or "" when the path does not resolve, for instance
// because nothing exists there. No error is raised, so a caller that must tell the user has to
// check first.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The frames of a sequence from first on, as far as its files go.
FrameRange SequenceFrames(const std::string& pattern) {
    // The last frame found readable; -1 makes the first probe frame 0. Probing ends at the first
    // gap: files 0, 1, 2 and 4 give the range 0 to 2.
    int last = -1;
    while (last + 1 < kLongestSequence && ::access(FrameFileName(pattern, last + 1).c_str(), R_OK) == 0)
        ++last;
    if (last < 0)
        throw UsageError("input sequence \"" + pattern + "\" has no frame 0 (\"" + FrameFileName(pattern, 0) +
                         "\"); give its range with --frames");
    return FrameRange{0, last};
}

// How a shell started from here finds this binary.
std::string ProgramName(const std::string& self) {
    // The short name is used when the shell's skyfork resolves to this very file. Otherwise the
    // full path is kept, so that a pasted line does not run another installation. self must be
    // resolved already, or the comparison fails.
    std::string onPath = FindOnPath("skyfork");
    return !onPath.empty() && RealPath(onPath) == self ? "skyfork" : self;
}

void OpenBrowser(const std::string& address) {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid;
    // posix_spawnp returns the error itself. A failure is only reported, since the server is bound
    // by then and the address can be opened by hand.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        std::fprintf(stderr, "skyfork preview: could not start xdg-open; open %s yourself\n",
                     address.c_str());
}

}  // namespace

void RunPreviewCommand(const GlobalArgs& global, const PreviewArgs& args) {
    if (!args.input.empty() && !args.size.empty())
        throw UsageError("--input and --size both given: the size comes from the input; drop --size");
    CheckFps(args.fps);
    // Port 0 passes: Bind then reports the port really taken.
    if (args.port < 0 || args.port > 65535)
        throw UsageError("--port " + std::to_string(args.port) +
                         " is out of range: use 1 to 65535, or 0 for any");
    const bool sequence = HasFramePattern(args.input);
    // An explicit range wins over probing the files; what is neither ranged nor a sequence gets
    // frames 0 to 99.
    FrameRange frames = !args.frames.empty() ? ParseFrameRange(args.frames)
                        : sequence           ? SequenceFrames(args.input)
                                             : FrameRange{0, kDefaultLength - 1};

    preview::ServerOptions options;
    options.listen = args.listen.empty() ? "127.0.0.1" : args.listen;
    options.port = args.port;
    options.first = frames.first;
    options.last = frames.last;
    options.fps = args.fps;
    if (!args.out.empty()) {
        struct stat st {};
        // Checked at the start rather than at the first render. Without --out the folder stays
        // empty, which the server takes as rendering switched off.
        if (::stat(args.out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::access(args.out.c_str(), W_OK) != 0)
            throw UsageError("--out \"" + args.out +
                             "\" must be a folder you can write to; Render writes there");
        options.outFolder = RealPath(args.out);
    }

    preview::RenderInput& render = options.renderInput;
    // On Linux this link leads to the running binary, however it was started.
    render.executable = RealPath("/proc/self/exe");
    render.program = ProgramName(render.executable);
    render.fps = args.fps;
    if (!global.plugin.empty()) render.global = {"--plugin", RealPath(global.plugin)};
    if (!global.catalogue.empty())
        render.global.insert(render.global.end(), {"--lang", RealPath(global.catalogue)});
    Size size = ParseSize(args.size.empty() ? "1920x1080" : args.size);
    InputSource source =
        args.input.empty() ? InputSource::Transparent(size) : InputSource::Open(args.input, frames);
    if (args.input.empty())
        render.input = {"--size", std::to_string(size.width) + "x" + std::to_string(size.height)};
    else
        render.input = {"--input", sequence ? args.input : RealPath(args.input)};
    // A pattern names no real file, so RealPath would give "" for it. The current folder is put
    // before it instead: shots/PATTERN started in /work becomes /work/shots/PATTERN. Element 1 is
    // the value after --input.
    if (sequence && args.input.front() != '/') {
        std::string folder = RealPath(".");
        render.input[1] = folder + "/" + args.input;
    }

    std::vector<standalone::Assignment> assignments;
    try {
        // The preset's assignments go in first and the --set texts after them, in command line
        // order.
        if (!args.preset.empty()) assignments = standalone::ReadPreset(args.preset);
        for (const std::string& text : args.sets)
            assignments.push_back(standalone::ParseAssignment(text, "--set \"" + text + "\""));
    } catch (const standalone::ValueError& e) {
        throw UsageError(e.what());
    }

    std::shared_ptr<const standalone::Plugin> plugin = LoadPlugin(global.plugin);
    // The bridge reads the source's size, so it has to be built before the source is moved into
    // the plate.
    preview::EffectBridge bridge(plugin, global.catalogue, source.size.width, source.size.height);
    try {
        options.initialValues = bridge.Apply(assignments);
    } catch (const standalone::ValueError& e) {
        throw UsageError(e.what());
    }
    std::vector<preview::Refusal> refusals;
    preview::Look initial = bridge.Parse(options.initialValues, {}, refusals);
    // Flattens the tracks into single keys with their values as text, the form in which the page
    // gets them.
    for (const Track& track : bridge.TracksOf(args.keys, initial.values))
        for (const Key& key : track.keys)
            options.initialKeys.push_back({track.index, key.frame, bridge.Text(track.index, key.value)});

    preview::Plate plate(std::move(source), !args.input.empty());
    // Declared after the bridge and the plate, so it is destroyed before them.
    preview::Server server(bridge, plate, options);
    // Must precede Address(): with port 0 the real number is not known until then.
    server.Bind();
    if (!preview::IsLoopback(options.listen))
        std::fprintf(
            stderr,
            "skyfork preview: warning: listening on %s, not only this machine: anyone who can reach it "
            "can drive the effect and render into the output folder\n",
            options.listen.c_str());
    std::printf("skyfork preview: open %s  (Ctrl-C stops)\n", server.Address().c_str());
    // Output to a pipe is buffered, and Run blocks; without the flush a reader would wait for the
    // address.
    std::fflush(stdout);
    if (args.open) OpenBrowser(server.Address());

    InstallSignalHandlers();
    // Stopping is left to an ordinary thread, as a signal handler may call very little. It looks
    // every 100 ms, which is about the longest delay before Ctrl-C takes effect.
    std::thread watcher([&server] {
        while (!SignalReceived())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.Stop();
    });
    server.Run();
    if (!SignalReceived()) {
        // The server stopped on its own (it could not accept any more): end the watcher.
        server.Stop();
        watcher.detach();
        throw RenderError("the preview server stopped");
    }
    // The watcher may still be inside Stop when Run returns, so the server has to live until it
    // ends.
    watcher.join();
}

}  // namespace skyfork::cli
