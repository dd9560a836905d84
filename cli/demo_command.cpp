/*
 * Renders a built-in scene, as one still or a 48-frame clip, without any input file. RunApp calls
 * Add, which binds the options to args_, and once they are parsed calls Run, which fills a
 * RenderJob from them. The drawn landscape is the effect's input layer, and the night sky goes
 * behind each frame through the job's finish hook. Refused values and failures leave Run as
 * exceptions for RunApp to turn into exit codes.
 */
#include <cstdio>

#include <unistd.h>

#include "commands.h"
#include "demo_scene.h"
#include "plugin_loader.h"
#include "progress.h"
#include "skyfork/standalone/job.h"

namespace skyfork::cli {
namespace {

struct DemoArgs {
    std::string out;  // "" picks skyfork-demo.png, or .mp4 with animate
    bool overwrite = false;
    bool animate = false;
    std::string size;
    int jobs = 0;
    bool quiet = false;
};

class Demo : public Subcommand {
public:
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand("demo", "render the built-in demo scene to skyfork-demo.png");
        // Lets --plugin and --lang, which belong to the parent app, be given after the word demo
        // too.
        command->fallthrough();
        command->add_option("--out,-o", args_.out,
                            "output (default skyfork-demo.png, or skyfork-demo.mp4 with --animate)");
        command->add_flag("-y,--overwrite", args_.overwrite, "overwrite an existing output");
        command->add_flag("--animate", args_.animate,
                          "render a two-second clip of the conductivity state crawling");
        command->add_option("--size", args_.size, "WxH (default 1280x720, 960x540 with --animate)");
        command->add_option("--jobs,-j", args_.jobs,
                            "frames rendered at once (default 0: one per CPU this process may use)");
        command->add_flag("--quiet,-q", args_.quiet, "no progress bar or summary");
        return command;
    }
    bool stopsOnSignal() const override { return true; }
    void Run(const GlobalArgs& global) override;

private:
    // CLI11 holds references to these fields from Add on, so the object must stay in place until
    // parsing is done.
    DemoArgs args_;
};

void Demo::Run(const GlobalArgs& global) {
    // Size, jobs and output are settled before the plug-in is loaded and the plates are drawn, so
    // an argument refused here costs no work.
    standalone::Size size = standalone::ParseSize(!args_.size.empty() ? args_.size
                                                  : args_.animate     ? "960x540"
                                                                      : "1280x720");
    int jobs = standalone::ResolveJobs(args_.jobs);
    // A short clip: two seconds at 24 frames per second.
    standalone::FrameRange frames =
        args_.animate ? standalone::FrameRange{0, 47} : standalone::FrameRange{0, 0};
    std::string out = !args_.out.empty() ? args_.out
                      : args_.animate    ? "skyfork-demo.mp4"
                                         : "skyfork-demo.png";

    standalone::OutputSpec output = standalone::PlanOutput(out, frames, args_.overwrite);
    // The scene's settings use the English names, so no catalogue here.
    standalone::RenderJob plan(standalone::ValueSet(LoadEffect(global.plugin, "")));
    plan.output = output;
    plan.input.still = DrawLandscape(size.width, size.height);
    plan.input.size = size;
    const standalone::Image sky = DrawNightSky(size.width, size.height);
    // Holds sky by reference: it must outlive the RunJob call below. Both images are drawn at the
    // same size, as CompositeOver needs, and the frame comes out opaque.
    plan.finish = [&sky](standalone::Image& frame) { CompositeOver(frame, sky); };
    try {
        plan.base.Apply(DemoSettings(size.width, size.height, plan.base.effect().params()));
        // The conductivity state crawls; everything else holds.
        if (args_.animate) {
            // Frames 0 and 47 are the ends of the clip's range above; change the range and these
            // keys must follow.
            for (const char* key : {"conductivity_state@0=0", "conductivity_state@47=6"})
                standalone::AddKeyText(plan.base, plan.tracks, key);
        }
    } catch (const standalone::ValueError& e) {
        // RunApp answers a ValueError with the usage code 2. These settings are not the user's
        // words, so a refusal becomes a HostError and exits with 1.
        throw standalone::HostError(std::string("the demo's settings were refused: ") + e.what());
    }
    plan.frames = frames;
    plan.jobs = jobs;
    plan.fps = 24;
    ProgressBar progress(stderr, frames.count(),
                         !args_.quiet && frames.count() > 1 && ::isatty(STDERR_FILENO));
    standalone::JobEvents events;
    events.frameWritten = [&](int written, int, const standalone::FrameTimes&) { progress.Update(written); };
    standalone::RunJob(plan, events);
    // Reached only when RunJob has not thrown, so a failed render prints no "wrote" line.
    progress.Finish();
    if (!args_.quiet)
        std::fprintf(stderr, "skyfork: wrote %s (%dx%d)\n", out.c_str(), size.width, size.height);
}

}  // namespace

std::unique_ptr<Subcommand> DemoCommand() {
    return std::make_unique<Demo>();
}

}  // namespace skyfork::cli
