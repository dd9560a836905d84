// skyfork preview: the command's side of the preview server. Takes the
// renderer's input options, checks them as `skyfork render` does, and serves
// the page until Ctrl-C.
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

#include "commands.h"
#include "effect_bridge.h"
#include "errors.h"
#include "interrupt.h"
#include "plugin_loader.h"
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

constexpr const char* kPreviewHelp = R"(Serves a page on this machine that is the effect's panel and viewer:
every parameter, the points dragged on the frame, a timeline with keys, and
"Copy command" for the skyfork render line that makes what the page shows.

The page never names files: the input and the --out folder are fixed here.
It listens on 127.0.0.1 unless --listen says otherwise.

Examples:
  skyfork preview --open
  skyfork preview --input plate.png --preset storm.json --out renders \
      --open
  skyfork preview --input shot_%04d.png --fps 24 --out renders)";

struct PreviewArgs {
    std::string input;
    std::string size;
    std::string preset;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::string frames;  // the timeline; "" for the whole input or 100 frames
    double fps = 0;      // 0: the input's own rate, else 25
    std::string out;     // the folder Render writes into; "" turns it off
    std::string listen;  // "" for 127.0.0.1
    int port = 8190;
    bool open = false;
    int threads = 0;           // per frame; 0: all cores
    std::string matte;         // where the bolts may go, as render --matte
    std::string matteChannel;  // "" for auto
    std::string motionBlur;    // N[:SHUTTER]; "" for none
};

// Serves the preview page until SIGINT or SIGTERM.
class Preview : public Subcommand {
public:
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand(
            "preview", "tune the effect live in the browser: a page on a local web server");
        command->footer(kPreviewHelp);
        command->fallthrough();
        command->add_option("--input,-i", args_.input,
                            "input layer: an image, a numbered sequence such as in_%04d.png, or a video");
        command->add_option("--size", args_.size,
                            "size of a transparent input layer, WxH (default 1920x1080)");
        command->add_option("--preset", args_.preset,
                            "JSON object of parameter names to values to start from");
        command->add_option("--set", args_.sets,
                            "\"Name=value\" to start from, after the preset; repeatable");
        command->add_option("--key", args_.keys, "\"Name@frame=value\" keyframe to start from; repeatable");
        command->add_option(
            "--frames", args_.frames,
            "the timeline, FIRST-LAST (default: the whole input sequence or video, else 0-99)");
        command->add_option("--fps", args_.fps,
                            "frame rate of playback and of rendered videos (default: the input's, else 25)");
        command->add_option("--out,-o", args_.out,
                            "folder the page's Render writes into (default: Render is off)");
        command->add_option("--port", args_.port, "port to listen on (default 8190; 0 picks a free one)");
        command->add_option("--listen", args_.listen,
                            "address to listen on (default 127.0.0.1); others can then reach the page");
        command->add_option(
            "--matte", args_.matte,
            "where the bolts may go, as skyfork render --matte: a still, sequence or video\n"
            "whose alpha steers \"Alpha Obstacle\" on every frame the page shows and renders");
        command->add_option(
            "--matte-channel", args_.matteChannel,
            "alpha, luma, or auto (default: alpha where the matte has transparency, else luma)");
        command->add_option("--motion-blur", args_.motionBlur,
                            "N[:SHUTTER]: every frame the average of N renders over SHUTTER of the frame\n"
                            "interval (default 0.5), as skyfork render --motion-blur");
        command->add_flag("--open", args_.open, "open the page in the browser");
        command->add_option(
            "--threads", args_.threads,
            "threads each frame is rendered on, 1 to 256 (default 0: one per CPU this process may use)");
        return command;
    }
    void Run(const GlobalArgs& global) override;

private:
    PreviewArgs args_;
};

void Preview::Run(const GlobalArgs& global) {
    if (!args_.input.empty() && !args_.size.empty())
        throw standalone::ValueError(
            "--input and --size both given: the size comes from the input; drop --size");
    if (args_.fps != 0) standalone::CheckFps(args_.fps);
    if (args_.threads < 0 || args_.threads > 256)
        throw standalone::ValueError(
            "--threads " + std::to_string(args_.threads) +
            " is out of range: use 1 to 256, or 0 for one per CPU this process may use");
    if (args_.port < 0 || args_.port > 65535)
        throw standalone::ValueError("--port " + std::to_string(args_.port) +
                                     " is out of range: use 1 to 65535, or 0 for any");
    standalone::InputSource source =
        args_.input.empty() ? standalone::InputSource::Transparent(
                                  standalone::ParseSize(args_.size.empty() ? "1920x1080" : args_.size))
                            : standalone::InputSource::Open(args_.input, "input", "--input");
    const standalone::FrameRange frames = !args_.frames.empty() ? standalone::ParseFrameRange(args_.frames)
                                          : source.perFrame()   ? source.available
                                                              : standalone::FrameRange{0, kDefaultLength - 1};
    source.Prepare(frames);
    // The matte and the shutter as skyfork render takes them, for the page's
    // frames and the files its Render writes alike.
    standalone::MattePlan matte = standalone::PlanMatte(args_.matte, args_.matteChannel, source, frames);
    const standalone::Shutter shutter =
        args_.motionBlur.empty() ? standalone::Shutter{} : standalone::ParseMotionBlur(args_.motionBlur);

    preview::ServerOptions options;
    options.listen = args_.listen.empty() ? "127.0.0.1" : args_.listen;
    options.port = args_.port;
    options.first = frames.first;
    options.last = frames.last;
    options.fps = args_.fps != 0 ? args_.fps : source.fps != 0 ? source.fps : 25;
    options.shutter = shutter;
    if (!args_.out.empty()) {
        struct stat st {};
        if (::stat(args_.out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::access(args_.out.c_str(), W_OK) != 0)
            throw standalone::ValueError("--out \"" + args_.out +
                                         "\" must be a folder you can write to; Render writes there");
        options.outFolder = RealPath(args_.out);
    }

    // The render line names everything absolutely, so it runs from any
    // folder; Render's jobs read the same names.
    preview::RenderInput& render = options.renderInput;
    render.program = ProgramName(RealPath("/proc/self/exe"));
    render.fps = options.fps;
    if (!global.plugin.empty()) render.global = {"--plugin", RealPath(global.plugin)};
    if (!global.catalogue.empty())
        render.global.insert(render.global.end(), {"--lang", RealPath(global.catalogue)});
    if (args_.input.empty())
        render.size = std::to_string(source.size.width) + "x" + std::to_string(source.size.height);
    else
        render.input = AbsoluteName(args_.input);
    if (!args_.matte.empty()) render.matte = AbsoluteName(args_.matte);
    render.matteChannel = args_.matteChannel;
    render.motionBlur = args_.motionBlur;
    options.loadEffect = [plugin = global.plugin, catalogue = global.catalogue](standalone::RenderThreads t) {
        return LoadEffect(plugin, catalogue, t);
    };

    // Pages render one frame at a time each; two may render at once, each on
    // all the threads asked for.
    const int threads = args_.threads == 0 ? standalone::UsableCpus() : args_.threads;
    std::shared_ptr<const standalone::Effect> effect =
        LoadEffect(global.plugin, global.catalogue, standalone::RenderThreads{threads, 2});
    // Over a plate the page starts as skyfork render does over its --input.
    const bool shown = !args_.input.empty();
    preview::EffectBridge bridge(effect, source.size.width, source.size.height,
                                 shown ? standalone::Placement::OverClip : standalone::Placement::OwnLayer);
    try {
        standalone::Preset preset;
        if (!args_.preset.empty()) preset = standalone::ReadPreset(args_.preset);
        std::vector<standalone::Assignment> sets;
        for (const std::string& text : args_.sets)
            sets.push_back(standalone::ParseAssignment(text, "--set \"" + text + "\""));
        standalone::PageStart start =
            bridge.Start(preset, sets, args_.keys, frames.first, frames.last, options.fps);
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
    if (args_.open) OpenBrowser(server.Address());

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

}  // namespace

std::unique_ptr<Subcommand> PreviewCommand() {
    return std::make_unique<Preview>();
}

}  // namespace skyfork::cli
