// Planning a job from a request: every check before anything is written.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/key_checks.h"
#include "skyfork/standalone/param_ids.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset_file.h"

namespace skyfork::standalone {
namespace {

// The sound of a video input, cut to the rendered frames.
void PlanSound(const InputSource& input, FrameRange frames, OutputSpec& output) {
    if (input.kind != InputSource::Kind::Video || input.fps == 0 || input.audioCodec.empty())
        throw ValueError(
            "--audio copies the sound of a video --input, and " +
            (input.path.empty() ? std::string("there is none") : "\"" + input.path + "\" has none"));
    const ContainerInfo* container =
        output.toStdout ? &StreamContainer() : FindContainer(LowerExtension(output.path));
    if (output.kind != OutputKind::Video || !container || container->audioCodec[0] == '\0' ||
        output.encoding.codec->encoder[0] == '\0')
        throw ValueError("--audio needs a video output that holds sound (mov, mp4, mkv, webm, nut)");
    const auto& copies = container->audioCopies;
    bool copy = copies.empty() || std::find(copies.begin(), copies.end(), input.audioCodec) != copies.end();
    output.soundFrom = input.path;
    output.soundCodec = copy ? "copy" : container->audioCodec;
    output.soundStart = frames.first / input.fps;
    output.soundLength = frames.count() / input.fps;
}

Shutter ParseMotionBlur(const std::string& text) {
    try {
        return ParseShutter(text);
    } catch (const ValueError& e) {
        throw ValueError(std::string("--motion-blur: ") + e.what());
    }
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void CheckDownsample(int downsample) {
    if (downsample < 1 || downsample > kMaxDownsample)
        throw ValueError("--downsample " + std::to_string(downsample) + " is out of range: use 1 to " +
                         std::to_string(kMaxDownsample));
}

int ResolveJobs(int jobs) {
    if (jobs < 0 || jobs > kMaxJobs)
        throw ValueError("--jobs " + std::to_string(jobs) + " is out of range: use 1 to " +
                         std::to_string(kMaxJobs) + ", or 0 for one per CPU this process may use");
    if (jobs == 0) jobs = UsableCpus();
    return jobs;
}

void CheckFps(double fps) {
    if (!std::isfinite(fps) || fps < kMinFps || fps > kMaxFps)
        throw ValueError("--fps " + FormatReal(fps) + " is out of range: use " + FormatReal(kMinFps) +
                         " to " + FormatReal(kMaxFps) + " frames per second");
}

void CheckPngCompression(int level) {
    if (level < -1 || level > 9)
        throw ValueError("--png-compression " + std::to_string(level) + " is out of range: use 0 to 9");
}

int ResolveThreads(int threads, int workers) {
    if (threads < 0 || threads > kMaxThreads)
        throw ValueError("--threads " + std::to_string(threads) + " is out of range: use 1 to " +
                         std::to_string(kMaxThreads) + ", or 0 for the cores left to each job");
    if (threads != 0) return threads;
    return RenderThreads::ForCores(std::max(1, workers)).perRender;
}

double ParseCrawlRate(const std::string& text) {
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(rate))
        throw ValueError("bad --crawl \"" + text +
                         "\": give \"Conductivity State\" per second, e.g. 1.2 (smooth at 24 fps)");
    return rate;
}

PlannedJob PlanJob(const JobRequest& request, const EffectLoader& load, const JobEvents& events) {
    const bool hasInput = !request.input.empty() || request.layer.has_value();
    if (hasInput && !request.size.empty())
        throw ValueError("--input and --size both given: the size comes from the input; drop --size");
    CheckDownsample(request.downsample);
    if (request.fps != 0) CheckFps(request.fps);
    CheckPngCompression(request.pngCompression);
    const int jobs = ResolveJobs(request.jobs);
    std::optional<VideoColour> named;
    if (!request.colorspace.empty()) named = NamedColour(request.colorspace);
    Preset preset;
    if (!request.preset.empty()) {
        try {
            preset = ReadPreset(request.preset);
        } catch (const ValueError& e) {
            throw ValueError(std::string("--preset ") + e.what());
        }
    }
    std::vector<Assignment> sets;
    for (const std::string& text : request.sets)
        sets.push_back(ParseAssignment(text, "--set \"" + text + "\""));

    PlannedJob planned;
    const auto opening = std::chrono::steady_clock::now();
    InputSource input;
    if (request.layer) {
        input.still = *request.layer;
        input.size = Size{request.layer->width, request.layer->height};
        CheckSize(input.size, "the layer");
    } else if (request.input.empty()) {
        input = InputSource::Transparent(request.size.empty() ? kDefaultLayerSize : ParseSize(request.size));
    } else {
        input = InputSource::Open(request.input, "input", request.inputOption);
    }
    // A video or sequence renders whole unless told otherwise.
    planned.shot = !request.frames.empty() ? ParseFrameRange(request.frames)
                   : input.perFrame()      ? input.available
                                           : FrameRange{};
    // A chunk renders its frames as the whole shot does: the crawl and the
    // key checks see the shot, never the chunk.
    planned.frames = planned.shot;
    if (!request.chunk.empty()) {
        planned.chunk = ParseChunk(request.chunk);
        if (!ChunkOf(planned.shot, planned.chunk, planned.frames)) {
            planned.outcome = PlannedJob::Outcome::EmptyChunk;
            return planned;
        }
    }
    const FrameRange frames = planned.frames;
    // The user's colour space in place of the footage's tags; its range stays.
    if (named && input.kind == InputSource::Kind::Video) {
        const std::string range = input.colour.range;
        input.colour = *named;
        input.colour.range = range;
    }
    input.Prepare(frames);
    if (events.inputOpened && hasInput) events.inputOpened(MillisecondsSince(opening));

    // Frames at once and threads per frame stay within the CPUs unless told otherwise.
    const int workers = std::max(1, std::min(jobs, frames.count()));
    planned.threads = RenderThreads{ResolveThreads(request.threads, workers), workers};
    // Over an input the bolts go onto its picture, as on the preview's page
    // and in every editor; on a transparent layer of --size they stand alone.
    planned.job.emplace(
        request.values
            ? *request.values
            : StartingValues(load(planned.threads), hasInput ? Placement::OverClip : Placement::OwnLayer));
    RenderJob& job = *planned.job;
    job.input = std::move(input);
    job.tracks = request.tracks;
    job.fps = request.fps != 0 ? request.fps : job.input.fps != 0 ? job.input.fps : kDefaultFps;
    // The preset's own type names its second point, whatever the sets change.
    job.base.Apply(preset.values);
    job.base.Apply(sets);
    AddPresetKeys(job.base, job.tracks, preset);
    planned.warnings = AddKeys(job.base, job.tracks, request.keys, planned.shot);
    // --crawl replaces the preset's.
    if (!request.crawl.empty()) {
        AddCrawl(job.base, job.tracks, ParseCrawlRate(request.crawl), job.fps, planned.shot.first,
                 planned.shot.last);
    } else if (preset.crawl) {
        try {
            AddCrawl(job.base, job.tracks, *preset.crawl, job.fps, planned.shot.first, planned.shot.last);
        } catch (const ValueError& e) {
            throw ValueError("--preset " + preset.origin + ": its crawl: " + e.what());
        }
    }
    if (hasInput && job.base.Get(params::kCompositeOnOriginal).number == 0)
        planned.warnings.push_back(
            "\"Composite on Original\" is off: the output holds the bolts on a transparent layer and "
            "drops the input's picture (its alpha still steers \"Alpha Obstacle\")");
    if (!request.motionBlur.empty()) job.shutter = ParseMotionBlur(request.motionBlur);

    job.matte = PlanMatte(request.matte, request.matteChannel, job.input, frames);
    job.warnOpaqueObstacle = job.base.Get(params::kAlphaObstacle).number != 0;
    for (const Track& track : job.tracks)
        for (const Key& key : track.keys)
            if (track.index == params::kAlphaObstacle.index && key.value.number != 0)
                job.warnOpaqueObstacle = true;
    job.output = PlanOutput(request.out, frames, request.overwrite, request.encode, request.skipExisting);
    if (!request.chunk.empty() && job.output.kind == OutputKind::Video)
        throw ValueError(
            "--chunk splits a sequence of files among tasks, and a video is one file: write "
            "frames (f_%04d.png) and encode them once all are there");
    if (job.output.complete) {
        planned.outcome = PlannedJob::Outcome::AlreadyThere;
        return planned;
    }
    if (request.stats && job.output.toStdout)
        throw ValueError(
            "--stats prints to standard output, which --out - fills with video; drop one of them");
    if (request.encode.audio) PlanSound(job.input, frames, job.output);
    // A video leaves in the footage's colour; one made from pictures without
    // any in what a reader takes its size to mean, unless told otherwise.
    if (job.output.kind == OutputKind::Video)
        job.output.colour =
            !job.input.colour.empty() ? job.input.colour
            : named
                ? *named
                : ConventionalColour((job.input.size.height + request.downsample - 1) / request.downsample);
    if (job.output.encoding.codec)
        CheckFrameSize(job.output.encoding,
                       (job.input.size.width + request.downsample - 1) / request.downsample,
                       (job.input.size.height + request.downsample - 1) / request.downsample);
    job.downsample = request.downsample;
    job.frames = frames;
    job.jobs = jobs;
    job.pngCompression = request.pngCompression;
    planned.notes = UnfinishedNotes(job.output);
    return planned;
}

int FramesToRender(const RenderJob& job) {
    return job.frames.count() - static_cast<int>(job.output.existing.size());
}

}  // namespace skyfork::standalone
