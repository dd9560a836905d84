// skyfork render: the options as a job request, the job planned and run by
// the host library, and what it did printed.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "commands.h"
#include "plugin_loader.h"
#include "progress.h"
#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/job.h"

namespace skyfork::cli {
namespace {

std::string Frames(int count) {
    return count == 1 ? "1 frame" : std::to_string(count) + " frames";
}

void Summary(const standalone::RenderJob& job, bool quiet) {
    if (quiet) return;
    int w = (job.input.size.width + job.downsample - 1) / job.downsample;
    int h = (job.input.size.height + job.downsample - 1) / job.downsample;
    const int kept = static_cast<int>(job.output.existing.size());
    std::string what = Frames(job.frames.count() - kept);
    if (kept > 0) what += ", " + std::to_string(kept) + " kept as they were";
    std::fprintf(stderr, "skyfork: wrote %s (%dx%d, %s)\n", job.output.path.c_str(), w, h, what.c_str());
}

// Stdout carries the --stats lines: a failed write is an error, not a
// silently shorter report.
void FlushStats() {
    if (std::fflush(stdout) != 0)
        throw standalone::HostError(std::string("cannot write --stats to standard output: ") +
                                    std::strerror(errno));
}

standalone::JobRequest Request(const RenderArgs& args) {
    standalone::JobRequest r;
    r.input = args.input;
    r.size = args.size;
    r.preset = args.preset;
    r.sets = args.sets;
    r.keys = args.keys;
    r.crawl = args.crawl;
    r.motionBlur = args.motionBlur;
    r.frames = args.frames;
    r.chunk = args.chunk;
    r.downsample = args.downsample;
    r.out = args.out;
    r.overwrite = args.overwrite;
    r.skipExisting = args.skipExisting;
    r.jobs = args.jobs;
    r.threads = args.threads;
    r.fps = args.fps;
    r.pngCompression = args.pngCompression;
    r.encode = standalone::EncodeOptions{args.codec, args.crf, args.bitrate, args.pixFmt, args.audio};
    r.matte = args.matte;
    r.matteChannel = args.matteChannel;
    r.stats = args.stats;
    return r;
}

}  // namespace

void RunRenderCommand(const GlobalArgs& global, const RenderArgs& args) {
    standalone::JobEvents events;
    if (args.stats && !args.input.empty()) {
        // A still is decoded here once; a sequence's first frame is decoded
        // here to learn the size, and every frame again when it is rendered.
        events.inputOpened = [](double ms) { std::printf("input: decode %.2f ms\n", ms); };
    }
    const standalone::PlannedJob planned = standalone::PlanJob(
        Request(args),
        [&](standalone::RenderThreads threads) {
            return LoadEffect(global.plugin, global.catalogue, threads);
        },
        events);
    switch (planned.outcome) {
        case standalone::PlannedJob::Outcome::EmptyChunk:
            // No failure: an array of more tasks than frames leaves the extra ones nothing to do.
            if (!args.quiet)
                std::fprintf(
                    stderr,
                    "skyfork: chunk %s of frames %d-%d holds no frame (%s in %d chunks); nothing to do\n",
                    args.chunk.c_str(), planned.shot.first, planned.shot.last,
                    Frames(planned.shot.count()).c_str(), planned.chunk.count);
            return;
        case standalone::PlannedJob::Outcome::AlreadyThere:
            if (!args.quiet)
                std::fprintf(stderr, "skyfork: %s is there already (%s); nothing to render\n",
                             planned.job->output.path.c_str(), Frames(planned.frames.count()).c_str());
            return;
        case standalone::PlannedJob::Outcome::Ready:
            break;
    }
    const standalone::RenderJob& job = *planned.job;
    for (const std::string& warning : planned.warnings)
        std::fprintf(stderr, "skyfork: warning: %s\n", warning.c_str());
    for (const std::string& note : planned.notes)
        std::fprintf(stderr, "skyfork: %s\n", note.c_str());
    if (args.stats)
        std::printf("threads: jobs %d, per frame %d, CPUs usable %d\n", planned.threads.renders,
                    planned.threads.perRender, standalone::UsableCpus());

    ProgressBar progress(stderr, standalone::FramesToRender(job),
                         !args.quiet && !args.stats && job.frames.count() > 1 && ::isatty(STDERR_FILENO));
    events.warning = [](const std::string& line) {
        std::fprintf(stderr, "skyfork: warning: %s\n", line.c_str());
    };
    events.frameWritten = [&](int written, int frame, const standalone::FrameTimes& times) {
        progress.Update(written);
        if (args.stats) {
            std::printf("frame %d: render %.2f ms, decode %.2f ms, encode %.2f ms\n", frame, times.renderMs,
                        times.decodeMs, times.encodeMs);
            FlushStats();
        }
    };
    try {
        standalone::RunJob(job, events);
    } catch (...) {
        progress.Finish();
        throw;
    }
    progress.Finish();
    Summary(job, args.quiet);
}

}  // namespace skyfork::cli
