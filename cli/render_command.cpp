#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "commands.h"
#include "errors.h"
#include "plugin_loader.h"
#include "render_job.h"
#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/key_checks.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/preset_file.h"

namespace skyfork::cli {
namespace {

std::string Frames(int count) {
    return count == 1 ? "1 frame" : std::to_string(count) + " frames";
}

void Summary(const RenderPlan& plan, bool quiet) {
    if (quiet) return;
    int w = (plan.input.size.width + plan.downsample - 1) / plan.downsample;
    int h = (plan.input.size.height + plan.downsample - 1) / plan.downsample;
    const int kept = static_cast<int>(plan.output.existing.size());
    std::string what = Frames(plan.frames.count() - kept);
    if (kept > 0) what += ", " + std::to_string(kept) + " kept as they were";
    std::fprintf(stderr, "skyfork: wrote %s (%dx%d, %s)\n", plan.output.path.c_str(), w, h, what.c_str());
}

// The frames of a range for --chunk, or false (said unless quiet) when the
// chunk holds none, which is no failure: an array of more tasks than frames
// leaves the extra ones nothing to do.
bool ChunkFrames(const std::string& text, standalone::FrameRange& frames, bool quiet) {
    const standalone::Chunk chunk = standalone::ParseChunk(text);
    const standalone::FrameRange whole = frames;
    if (standalone::ChunkOf(whole, chunk, frames)) return true;
    if (!quiet)
        std::fprintf(stderr,
                     "skyfork: chunk %s of frames %d-%d holds no frame (%s in %d chunks); nothing to do\n",
                     text.c_str(), whole.first, whole.last, Frames(whole.count()).c_str(), chunk.count);
    return false;
}

// The sound of a video input, cut to the rendered frames.
void PlanSound(const standalone::InputSource& input, standalone::FrameRange frames,
               standalone::OutputSpec& output) {
    if (input.kind != standalone::InputSource::Kind::Video || input.fps == 0 || input.audioCodec.empty())
        throw standalone::ValueError(
            "--audio copies the sound of a video --input, and " +
            (input.path.empty() ? std::string("there is none") : "\"" + input.path + "\" has none"));
    const standalone::ContainerInfo* container =
        output.toStdout ? &standalone::StreamContainer()
                        : standalone::FindContainer(standalone::LowerExtension(output.path));
    if (output.kind != standalone::OutputKind::Video || !container || container->audioCodec[0] == '\0' ||
        output.encoding.codec->encoder[0] == '\0')
        throw standalone::ValueError(
            "--audio needs a video output that holds sound (mov, mp4, mkv, webm, nut)");
    const auto& copies = container->audioCopies;
    bool copy = copies.empty() || std::find(copies.begin(), copies.end(), input.audioCodec) != copies.end();
    output.soundFrom = input.path;
    output.soundCodec = copy ? "copy" : container->audioCodec;
    output.soundStart = frames.first / input.fps;
    output.soundLength = frames.count() / input.fps;
}

// --crawl's rate, "Conductivity State" per second. Throws ValueError.
double ParseCrawlRate(const std::string& text) {
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(rate))
        throw standalone::ValueError(
            "bad --crawl \"" + text +
            "\": give \"Conductivity State\" per second, e.g. 1.2 (smooth at 24 fps)");
    return rate;
}

standalone::Shutter ParseMotionBlur(const std::string& text) {
    try {
        return standalone::ParseShutter(text);
    } catch (const standalone::ValueError& e) {
        throw standalone::ValueError(std::string("--motion-blur: ") + e.what());
    }
}

}  // namespace

void CheckDownsample(int downsample) {
    if (downsample < 1 || downsample > standalone::kMaxDownsample)
        throw standalone::ValueError("--downsample " + std::to_string(downsample) +
                                     " is out of range: use 1 to 8");
}

int ResolveJobs(int jobs) {
    if (jobs < 0 || jobs > kMaxJobs)
        throw standalone::ValueError("--jobs " + std::to_string(jobs) + " is out of range: use 1 to " +
                                     std::to_string(kMaxJobs) +
                                     ", or 0 for one per CPU this process may use");
    if (jobs == 0) jobs = standalone::UsableCpus();
    return jobs;
}

// Below one frame in 100 seconds ffmpeg's containers cannot hold a frame's
// duration (MP4 and QuickTime refuse 1e-6 after the whole render), and its
// rate parser takes nothing near 1e-300.
constexpr double kMinFps = 0.01, kMaxFps = 1000;

void CheckFps(double fps) {
    if (!std::isfinite(fps) || fps < kMinFps || fps > kMaxFps)
        throw standalone::ValueError("--fps " + standalone::FormatReal(fps) + " is out of range: use " +
                                     standalone::FormatReal(kMinFps) + " to " +
                                     standalone::FormatReal(kMaxFps) + " frames per second");
}

void CheckPngCompression(int level) {
    if (level < -1 || level > 9)
        throw standalone::ValueError("--png-compression " + std::to_string(level) +
                                     " is out of range: use 0 to 9");
}

int ResolveThreads(int threads, int workers) {
    if (threads < 0 || threads > kMaxThreads)
        throw standalone::ValueError("--threads " + std::to_string(threads) + " is out of range: use 1 to " +
                                     std::to_string(kMaxThreads) + ", or 0 for the cores left to each job");
    if (threads != 0) return threads;
    return standalone::RenderThreads::ForCores(std::max(1, workers)).perRender;
}

void RunRenderCommand(const GlobalArgs& global, const RenderArgs& args) {
    if (!args.input.empty() && !args.size.empty())
        throw standalone::ValueError(
            "--input and --size both given: the size comes from the input; drop --size");
    CheckDownsample(args.downsample);
    if (args.fps != 0) CheckFps(args.fps);
    CheckPngCompression(args.pngCompression);
    int jobs = ResolveJobs(args.jobs);
    std::vector<standalone::Assignment> preset;
    if (!args.preset.empty()) {
        try {
            preset = standalone::ReadPreset(args.preset);
        } catch (const standalone::ValueError& e) {
            throw standalone::ValueError(std::string("--preset ") + e.what());
        }
    }
    std::vector<standalone::Assignment> sets;
    for (const std::string& text : args.sets) {
        try {
            sets.push_back(standalone::ParseAssignment(text, "--set \"" + text + "\""));
        } catch (const standalone::ValueError& e) {
            throw standalone::ValueError(e.what());
        }
    }
    const auto opening = std::chrono::steady_clock::now();
    standalone::InputSource input =
        args.input.empty() ? standalone::InputSource::Transparent(
                                 standalone::ParseSize(args.size.empty() ? "1920x1080" : args.size))
                           : standalone::InputSource::Open(args.input, "input", "--input");
    // A video or sequence renders whole unless told otherwise.
    const standalone::FrameRange shot = !args.frames.empty() ? standalone::ParseFrameRange(args.frames)
                                        : input.perFrame()   ? input.available
                                                             : standalone::FrameRange{};
    // A chunk renders its frames as the whole shot does: the crawl and the
    // key checks see the shot, never the chunk.
    standalone::FrameRange frames = shot;
    if (!args.chunk.empty() && !ChunkFrames(args.chunk, frames, args.quiet)) return;
    input.Prepare(frames);
    if (args.stats && !args.input.empty()) {
        // A still is decoded here once; a sequence's first frame is decoded
        // here to learn the size, and every frame again when it is rendered.
        std::printf("input: decode %.2f ms\n", MillisecondsSince(opening));
    }

    // Frames at once and threads per frame stay within the cores unless told otherwise.
    const int workers = std::max(1, std::min(jobs, frames.count()));
    const standalone::RenderThreads threads{ResolveThreads(args.threads, workers), workers};
    RenderPlan plan(standalone::ValueSet(LoadEffect(global.plugin, global.catalogue, threads)));
    plan.input = std::move(input);
    plan.fps = args.fps != 0 ? args.fps : plan.input.fps != 0 ? plan.input.fps : 25;
    std::vector<std::string> warnings;
    try {
        // The preset's own type names its second point, whatever --set changes.
        plan.base.Apply(preset);
        plan.base.Apply(sets);
        warnings = standalone::AddKeys(plan.base, plan.tracks, args.keys, shot);
        if (!args.crawl.empty())
            standalone::AddCrawl(plan.base, plan.tracks, ParseCrawlRate(args.crawl), plan.fps, shot.first,
                                 shot.last);
        if (!args.motionBlur.empty()) plan.shutter = ParseMotionBlur(args.motionBlur);
    } catch (const standalone::ValueError& e) {
        throw standalone::ValueError(e.what());
    }
    // The parameters a matte changes the meaning of.
    namespace params = standalone::params;
    plan.matte = standalone::PlanMatte(args.matte, args.matteChannel, plan.input, frames,
                                       plan.base.Get(params::kCompositeOnOriginal).number != 0);
    plan.warnOpaqueObstacle = plan.base.Get(params::kAlphaObstacle).number != 0;
    for (const standalone::Track& track : plan.tracks)
        for (const standalone::Key& key : track.keys)
            if (track.index == params::kAlphaObstacle.index && key.value.number != 0)
                plan.warnOpaqueObstacle = true;
    standalone::EncodeOptions encode{args.codec, args.crf, args.bitrate, args.pixFmt, args.audio};
    plan.output = standalone::PlanOutput(args.out, frames, args.overwrite, encode, args.skipExisting);
    if (!args.chunk.empty() && plan.output.kind == standalone::OutputKind::Video)
        throw standalone::ValueError(
            "--chunk splits a sequence of files among tasks, and a video is one file: write "
            "frames (f_%04d.png) and encode them once all are there");
    if (plan.output.complete) {
        if (!args.quiet)
            std::fprintf(stderr, "skyfork: %s is there already (%s); nothing to render\n",
                         plan.output.path.c_str(), Frames(frames.count()).c_str());
        return;
    }
    if (args.stats && plan.output.toStdout)
        throw standalone::ValueError(
            "--stats prints to standard output, which --out - fills with video; drop one of them");
    if (args.audio) PlanSound(plan.input, frames, plan.output);
    if (plan.output.encoding.codec)
        standalone::CheckFrameSize(plan.output.encoding,
                                   (plan.input.size.width + args.downsample - 1) / args.downsample,
                                   (plan.input.size.height + args.downsample - 1) / args.downsample);

    plan.downsample = args.downsample;
    plan.frames = frames;
    plan.jobs = jobs;
    plan.progress = !args.quiet && !args.stats && frames.count() > 1 && ::isatty(STDERR_FILENO);
    plan.pngCompression = args.pngCompression;
    plan.stats = args.stats;
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "skyfork: warning: %s\n", warning.c_str());
    for (const std::string& note : standalone::UnfinishedNotes(plan.output))
        std::fprintf(stderr, "skyfork: %s\n", note.c_str());
    if (args.stats)
        std::printf("threads: jobs %d, per frame %d, CPUs usable %d\n", threads.renders, threads.perRender,
                    standalone::UsableCpus());
    RunRender(plan);
    Summary(plan, args.quiet);
}

}  // namespace skyfork::cli
