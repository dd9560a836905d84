#include <cstdio>

#include <unistd.h>

#include "commands.h"
#include "demo_scene.h"
#include "plugin_loader.h"
#include "progress.h"
#include "skyfork/standalone/job.h"

namespace skyfork::cli {

void RunDemoCommand(const GlobalArgs& global, const DemoArgs& args) {
    standalone::Size size = standalone::ParseSize(!args.size.empty() ? args.size
                                                  : args.animate     ? "960x540"
                                                                     : "1280x720");
    int jobs = standalone::ResolveJobs(args.jobs);
    // A short clip: two seconds at 24 frames per second.
    standalone::FrameRange frames =
        args.animate ? standalone::FrameRange{0, 47} : standalone::FrameRange{0, 0};
    std::string out = !args.out.empty() ? args.out : args.animate ? "skyfork-demo.mp4" : "skyfork-demo.png";

    standalone::OutputSpec output = standalone::PlanOutput(out, frames, args.overwrite);
    // The scene's settings use the English names, so no catalogue here.
    standalone::RenderJob plan(standalone::ValueSet(LoadEffect(global.plugin, "")));
    plan.output = output;
    plan.input.still = DrawLandscape(size.width, size.height);
    plan.input.size = size;
    const standalone::Image sky = DrawNightSky(size.width, size.height);
    plan.finish = [&sky](standalone::Image& frame) { CompositeOver(frame, sky); };
    try {
        plan.base.Apply(DemoSettings(size.width, size.height, plan.base.effect().params()));
        // The conductivity state crawls; everything else holds.
        if (args.animate) {
            for (const char* key : {"conductivity_state@0=0", "conductivity_state@47=6"})
                standalone::AddKeyText(plan.base, plan.tracks, key);
        }
    } catch (const standalone::ValueError& e) {
        throw standalone::HostError(std::string("the demo's settings were refused: ") + e.what());
    }
    plan.frames = frames;
    plan.jobs = jobs;
    plan.fps = 24;
    ProgressBar progress(stderr, frames.count(),
                         !args.quiet && frames.count() > 1 && ::isatty(STDERR_FILENO));
    standalone::JobEvents events;
    events.frameWritten = [&](int written, int, const standalone::FrameTimes&) { progress.Update(written); };
    try {
        standalone::RunJob(plan, events);
    } catch (...) {
        progress.Finish();
        throw;
    }
    progress.Finish();
    if (!args.quiet)
        std::fprintf(stderr, "skyfork: wrote %s (%dx%d)\n", out.c_str(), size.width, size.height);
}

}  // namespace skyfork::cli
