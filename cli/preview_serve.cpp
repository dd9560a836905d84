// The preview program's server (preview_program.h): checks the options as
// `skyfork render` does and serves the page until Ctrl-C.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "effect_bridge.h"
#include "errors.h"
#include "interrupt.h"
#include "plugin_loader.h"
#include "preview_program.h"
#include "request_guard.h"
#include "server.h"
#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/preset_file.h"
#include "skyfork/standalone/stop.h"

extern char** environ;

namespace skyfork::cli {
namespace {

constexpr int kDefaultLength = 100;  // frames of the timeline over a still

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// A file or a frame pattern named absolutely: a pattern's folder resolved,
// its name kept (the numbered files need not exist under that name).
std::string AbsoluteName(const std::string& path) {
    if (!standalone::HasFramePattern(path)) return RealPath(path);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return RealPath(folder) + "/" + path.substr(slash + 1);
}

// How a shell started from here finds this binary.
std::string ProgramName(const std::string& self) {
    std::string onPath = standalone::FindProgram("skyfork");
    return !onPath.empty() && RealPath(onPath) == self ? "skyfork" : self;
}

void OpenBrowser(const std::string& address) {
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        std::fprintf(stderr, "skyfork preview: could not start xdg-open; open %s yourself\n",
                     address.c_str());
}

}  // namespace

void ServePreview(const PreviewArgs& args, const GlobalArgs& global) {
    if (!args.input.empty() && !args.size.empty())
        throw standalone::ValueError(
            "--input and --size both given: the size comes from the input; drop --size");
    if (args.fps != 0) standalone::CheckFps(args.fps);
    if (args.threads < 0 || args.threads > 256)
        throw standalone::ValueError(
            "--threads " + std::to_string(args.threads) +
            " is out of range: use 1 to 256, or 0 for one per CPU this process may use");
    if (args.port < 0 || args.port > 65535)
        throw standalone::ValueError("--port " + std::to_string(args.port) +
                                     " is out of range: use 1 to 65535, or 0 for any");
    standalone::InputSource source =
        args.input.empty() ? standalone::InputSource::Transparent(
                                 standalone::ParseSize(args.size.empty() ? "1920x1080" : args.size))
                           : standalone::InputSource::Open(args.input, "input", "--input");
    const standalone::FrameRange frames = !args.frames.empty() ? standalone::ParseFrameRange(args.frames)
                                          : source.perFrame()  ? source.available
                                                              : standalone::FrameRange{0, kDefaultLength - 1};
    source.Prepare(frames);
    // The matte and the shutter as skyfork render takes them, for the page's
    // frames and the files its Render writes alike.
    standalone::MattePlan matte = standalone::PlanMatte(args.matte, args.matteChannel, source, frames);
    const standalone::Shutter shutter =
        args.motionBlur.empty() ? standalone::Shutter{} : standalone::ParseMotionBlur(args.motionBlur);

    preview::ServerOptions options;
    options.listen = args.listen.empty() ? "127.0.0.1" : args.listen;
    options.port = args.port;
    options.first = frames.first;
    options.last = frames.last;
    options.fps = args.fps != 0 ? args.fps : source.fps != 0 ? source.fps : 25;
    options.shutter = shutter;
    if (!args.out.empty()) {
        struct stat st {};
        if (::stat(args.out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::access(args.out.c_str(), W_OK) != 0)
            throw standalone::ValueError("--out \"" + args.out +
                                         "\" must be a folder you can write to; Render writes there");
        options.outFolder = RealPath(args.out);
    }

    // The render line names everything absolutely, so it runs from any
    // folder; Render's jobs read the same names.
    preview::RenderInput& render = options.renderInput;
    // The skyfork command that started this program, whose render line it is.
    const std::string command = global.words.empty() ? std::string() : RealPath(global.words[0]);
    render.program = ProgramName(!command.empty() ? command : RealPath("/proc/self/exe"));
    render.fps = options.fps;
    if (!global.plugin.empty()) render.global = {"--plugin", RealPath(global.plugin)};
    if (!global.catalogue.empty())
        render.global.insert(render.global.end(), {"--lang", RealPath(global.catalogue)});
    if (args.input.empty())
        render.size = std::to_string(source.size.width) + "x" + std::to_string(source.size.height);
    else
        render.input = AbsoluteName(args.input);
    if (!args.matte.empty()) render.matte = AbsoluteName(args.matte);
    render.matteChannel = args.matteChannel;
    render.motionBlur = args.motionBlur;
    options.loadEffect = [plugin = global.plugin, catalogue = global.catalogue](standalone::RenderThreads t) {
        return LoadEffect(plugin, catalogue, t);
    };

    // Pages render one frame at a time each; two may render at once, each on
    // all the threads asked for.
    const int threads = args.threads == 0 ? standalone::UsableCpus() : args.threads;
    std::shared_ptr<const standalone::Effect> effect =
        LoadEffect(global.plugin, global.catalogue, standalone::RenderThreads{threads, 2});
    // Over a plate the page starts as skyfork render does over its --input.
    const bool shown = !args.input.empty();
    preview::EffectBridge bridge(effect, source.size.width, source.size.height,
                                 shown ? standalone::Placement::OverClip : standalone::Placement::OwnLayer);
    try {
        standalone::Preset preset;
        if (!args.preset.empty()) preset = standalone::ReadPreset(args.preset);
        std::vector<standalone::Assignment> sets;
        for (const std::string& text : args.sets)
            sets.push_back(standalone::ParseAssignment(text, "--set \"" + text + "\""));
        standalone::PageStart start =
            bridge.Start(preset, sets, args.keys, frames.first, frames.last, options.fps);
        options.initialValues = std::move(start.values);
        options.initialKeys = std::move(start.keys);
        options.initialCrawl = start.crawl;
    } catch (const standalone::ValueError& e) {
        throw standalone::ValueError(e.what());
    }

    preview::Plate plate(std::move(source), frames, shown, std::move(matte));
    preview::Server server(bridge, plate, options);
    server.Bind();
    if (!preview::IsLoopback(options.listen))
        std::fprintf(
            stderr,
            "skyfork preview: warning: listening on %s, not only this machine: anyone who can reach it "
            "can drive the effect and render into the output folder\n",
            options.listen.c_str());
    std::printf("skyfork preview: open %s  (Ctrl-C stops)\n", server.Address().c_str());
    if (std::fflush(stdout) != 0)
        throw standalone::HostError(std::string("cannot write the page's address to standard output: ") +
                                    std::strerror(errno));
    if (args.open) OpenBrowser(server.Address());

    InstallSignalHandlers();
    std::thread watcher([&server] {
        while (!standalone::StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.Stop();
    });
    server.Run();
    if (!standalone::StopRequested()) {
        // The server stopped on its own: the process ends here, the watcher with it.
        watcher.detach();
        throw standalone::HostError("the preview server stopped unexpectedly");
    }
    watcher.join();
}

}  // namespace skyfork::cli
