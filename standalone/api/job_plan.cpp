// Planning a job from a request: every check before anything is written.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/key_checks.h"
#include "skyfork/standalone/param_ids.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/point_track.h"
#include "skyfork/standalone/preset_file.h"
#include "skyfork/standalone/sound.h"
#include "skyfork/standalone/text.h"
#include "skyfork/standalone/timed_frames.h"
#include "skyfork/standalone/track_file.h"

namespace skyfork::standalone {
namespace {

// The sound of a video input, cut to the rendered frames.
// Whether the footage's frames lie 1/fps apart, as a constant rate has them.
bool EvenlySpaced(const InputSource& input) {
    const std::vector<double>& t = input.frameTimes;
    if (t.size() < 2 || input.fps <= 0) return true;
    const double step = 1 / input.fps;
    for (size_t i = 1; i < t.size(); ++i)
        if (std::fabs(t[i] - t[i - 1] - step) > step / 4) return false;
    return true;
}

// The time of a rendered frame in the footage, from its first frame's.
double FootageTime(const InputSource& input, int frame) {
    const int i = frame - input.available.first;
    if (i >= 0 && static_cast<size_t>(i) < input.frameTimes.size())
        return input.frameTimes[static_cast<size_t>(i)] - input.frameTimes.front();
    return i / input.fps;
}

// The sound of a video input, cut to the rendered frames: from the first
// one's time to the end of the last one's, wherever the footage has them.
void PlanSound(const InputSource& input, FrameRange frames, double fps, OutputSpec& output) {
    if (input.kind != InputSource::Kind::Video || input.fps == 0 || input.audioCodec.empty())
        throw ValueError(
            "--audio copies the sound of a video --input, and " +
            (input.path.empty() ? std::string("there is none") : "\"" + input.path + "\" has none"));
    // Retimed pictures would leave the sound behind (6.25 s of 24 fps frames
    // of a 25 fps clip beside its 6 s of sound).
    if (fps != 0 && (std::fabs(fps - input.fps) > 1e-9 * input.fps || !EvenlySpaced(input)))
        throw ValueError(
            "--fps " + FormatReal(fps) + " retimes the pictures of \"" + input.path + "\" (" +
            (EvenlySpaced(input) ? FormatReal(input.fps) + " fps" : std::string("a variable rate")) +
            ") but not its sound, which would drift from them: drop --fps to keep the clip's own "
            "timing, or drop --audio");
    const ContainerInfo* container =
        output.toStdout ? &StreamContainer() : FindContainer(LowerExtension(output.path));
    if (output.kind != OutputKind::Video || !container || container->audioCodec[0] == '\0' ||
        output.encoding.codec->encoder[0] == '\0')
        throw ValueError("--audio needs a video output that holds sound (mov, mp4, mkv, webm, nut)");
    const auto& copies = container->audioCopies;
    bool copy = copies.empty() || std::find(copies.begin(), copies.end(), input.audioCodec) != copies.end();
    output.soundFrom = input.path;
    output.soundCodec = copy ? "copy" : container->audioCodec;
    // -ss counts from the file's start, where the footage's first frame is.
    const double first = input.frameTimes.empty() ? 0 : input.frameTimes.front();
    output.soundStart = first + FootageTime(input, frames.first);
    output.soundLength = FootageTime(input, frames.last) + 1 / input.fps - FootageTime(input, frames.first);
}

// "DX,DY" in full-resolution pixels.
void ParseTrackOffset(const std::string& text, double& dx, double& dy) {
    const NumbersInC c;
    char* end = nullptr;
    dx = std::strtod(text.c_str(), &end);
    const bool comma = *end == ',';
    dy = comma ? std::strtod(end + 1, &end) : 0;
    if (!comma || *end != '\0' || !std::isfinite(dx) || !std::isfinite(dy) ||
        std::fabs(dx) > kPointLimitPixels || std::fabs(dy) > kPointLimitPixels)
        throw ValueError("bad --track-offset \"" + text +
                         "\": give DX,DY in full-resolution pixels, e.g. 0,-40 (40 pixels above the track)");
}

// Each --track keys its point on every frame of the shot (the chunk's frames
// are keyed as the whole shot's are). The warnings name the lost frames.
std::vector<std::string> KeyPointTracks(const JobRequest& request, RenderJob& job, FrameRange shot) {
    double dx = 0, dy = 0;
    if (!request.trackOffset.empty()) {
        if (request.pointTracks.empty())
            throw ValueError(
                "--track-offset moves the points of --track, and none is given; add --track "
                "\"Origin=TRACK.json\" or drop --track-offset");
        ParseTrackOffset(request.trackOffset, dx, dy);
    }
    std::vector<std::string> warnings;
    std::vector<int32_t> tracked;
    for (const std::string& text : request.pointTracks) {
        const std::string option = "--track \"" + text + "\"";
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
            throw ValueError(option + ": expected \"PARAM=TRACK\", e.g. \"Origin=hand.track.json\"");
        int32_t index = 0;
        try {
            index = job.base.Find(text.substr(0, equals));
        } catch (const ValueError& e) {
            throw ValueError(option + ": " + e.what());
        }
        if (std::find(tracked.begin(), tracked.end(), index) != tracked.end())
            throw ValueError(option + ": \"" +
                             job.base.effect().params()[static_cast<size_t>(index)].displayName +
                             "\" has a track already; give one track per point");
        tracked.push_back(index);
        const PointTrack track = ReadPointTrack(text.substr(equals + 1), option);
        const std::vector<int> lost =
            KeyPointTrack(job.base, job.tracks, index, track, dx, dy, shot, job.input.size, option);
        if (!lost.empty())
            warnings.push_back(option + ": the track lost its point on " +
                               (lost.size() == 1 ? "frame " : std::to_string(lost.size()) + " frames, ") +
                               FramesText(lost) + "; there the point holds the last position found");
    }
    return warnings;
}

// The shot's sound as --react and --strike-on-beats hear it, keyed (the
// strikes crawling at crawl between onsets), or nothing when neither is given.
std::optional<SoundAnalysis> KeySound(const JobRequest& request, RenderJob& job, FrameRange shot,
                                      double crawl, std::vector<std::string>& warnings) {
    if (request.reactions.empty() && !request.strikeOnBeats) return std::nullopt;
    // Every text is checked before the sound is decoded.
    std::vector<Reaction> reactions;
    for (const std::string& text : request.reactions)
        reactions.push_back(ParseReaction(job.base, text));
    const std::string option = request.reactions.empty() ? std::string("--strike-on-beats")
                                                         : "--react \"" + request.reactions[0] + "\"";
    // The sound keeps the input's own time, whatever rate the output is given.
    const double fps = job.input.fps != 0 ? job.input.fps : job.fps;
    SoundAnalysis sound = AnalyseInputSound(job.input, fps, shot, option);
    for (const Reaction& reaction : reactions) {
        AddReaction(job.base, job.tracks, reaction, sound);
        if (std::string quiet = QuietBandWarning(reaction, sound); !quiet.empty())
            warnings.push_back(std::move(quiet));
    }
    if (request.strikeOnBeats) AddStrikes(job.base, job.tracks, sound, crawl);
    return sound;
}

bool PathTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Said when footage deeper than 8 bits goes to an output of 8 bits a
// channel, which rounds away what the footage has beyond them.
std::string DepthDroppedWarning(const OutputSpec& output, bool transparent) {
    const Encoding& e = output.encoding;
    const std::string what = output.kind == OutputKind::Video
                                 ? std::string("--codec ") + e.codec->name + " (" + e.pixFmt + ")"
                                 : "." + LowerExtension(output.path) + " frames";
    const bool lostForAlpha = transparent && e.codec != nullptr && e.codec->deepPixFmt[0] != '\0';
    return "the footage has more than 8 bits a channel and " + what + " keeps 8: the rest is rounded away" +
           (lostForAlpha ? " (the codec's deeper formats hold no alpha, which these frames have)" : "") +
           "; keep it with --codec prores or ffv1, 16-bit PNG or EXR frames, or give --pix-fmt to mean 8 "
           "bits";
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

Shutter ParseMotionBlur(const std::string& text) {
    try {
        return ParseShutter(text);
    } catch (const ValueError& e) {
        throw ValueError(std::string("--motion-blur: ") + e.what());
    }
}

double ParseCrawlRate(const std::string& text) {
    char* end = nullptr;
    const NumbersInC c;
    const double rate = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(rate))
        throw ValueError("bad --crawl \"" + text +
                         "\": give \"Conductivity State\" per second, e.g. 1.2 (smooth at 24 fps)");
    return rate;
}

PlannedJob PlanJob(const JobRequest& request, const EffectLoader& load, const JobEvents& events) {
    const bool hasInput = !request.input.empty() || request.layer || request.deepLayer || request.floatLayer;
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
    } else if (request.deepLayer || request.floatLayer) {
        // The effect paints on it rounded to 8 bits; the job lays the light back at its depth.
        input.deep = true;
        if (request.deepLayer) {
            input.stillDeep = *request.deepLayer;
            input.still = ReduceToArgb(input.stillDeep);
        } else {
            input.exr = true;
            input.stillExr = *request.floatLayer;
            input.still = ExrToArgb(input.stillExr);
        }
        input.size = Size{input.still.width, input.still.height};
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
    // Tracks first: a key of the preset or --key on a tracked point then
    // nudges it on its frame.
    planned.warnings = KeyPointTracks(request, job, planned.shot);
    AddPresetKeys(job.base, job.tracks, preset);
    for (std::string& warning : AddKeys(job.base, job.tracks, request.keys, planned.shot))
        planned.warnings.push_back(std::move(warning));
    // --crawl replaces the preset's; with strikes it is their pace between onsets.
    if (request.strikeOnBeats) {
    } else if (!request.crawl.empty()) {
        AddCrawl(job.base, job.tracks, ParseCrawlRate(request.crawl), job.fps, planned.shot.first,
                 planned.shot.last);
    } else if (preset.crawl) {
        try {
            AddCrawl(job.base, job.tracks, *preset.crawl, job.fps, planned.shot.first, planned.shot.last);
        } catch (const ValueError& e) {
            throw ValueError("--preset " + preset.origin + ": its crawl: " + e.what());
        }
    }
    const double crawl = !request.crawl.empty() ? ParseCrawlRate(request.crawl)
                         : preset.crawl         ? *preset.crawl
                                                : kBeatCrawlRate;
    planned.sound = KeySound(request, job, planned.shot, crawl, planned.warnings);
    if (hasInput && job.base.Get(params::kCompositeOnOriginal).number == 0)
        planned.warnings.push_back(kPictureDroppedWarning);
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
    if (request.stats && planned.sound) {
        job.soundStatsPath = SoundStatsPath(job.output.path);
        if (!request.overwrite && !request.skipExisting && PathTaken(job.soundStatsPath))
            throw ValueError("--stats writes the sound's onsets and envelope to \"" + job.soundStatsPath +
                             "\", which is there already; add -y to replace it");
        job.soundStats = SoundJson(*planned.sound);
    }
    if (request.encode.audio) PlanSound(job.input, frames, request.fps, job.output);
    // A video from footage keeps the footage's timestamps, a variable rate
    // its gaps, unless --fps gives it a rate of its own.
    const InputSource& in = job.input;
    if (job.output.kind == OutputKind::Video && in.kind == InputSource::Kind::Video && request.fps == 0 &&
        in.frameTicks.size() == static_cast<size_t>(in.available.count()) && in.timeBaseNum > 0) {
        const size_t first = static_cast<size_t>(frames.first - in.available.first);
        for (size_t i = first; i < first + static_cast<size_t>(frames.count()); ++i)
            job.output.frameTicks.push_back(in.frameTicks[i] - in.frameTicks[first]);
        job.output.tickNum = in.timeBaseNum;
        job.output.tickDen = in.timeBaseDen;
        // A build without libavformat (the demo's) cannot hand ffmpeg the
        // frames' own times: said, rather than a variable-rate clip retimed
        // without a word.
        if (!TimedFramesAvailable())
            planned.warnings.push_back(
                "this skyfork was built without libavformat: the video's frames "
                "leave at a constant rate, not at the footage's own times");
    }
    // A video leaves in the footage's colour; one made from pictures without
    // any in what a reader takes its size to mean, unless told otherwise.
    if (job.output.kind == OutputKind::Video)
        job.output.colour =
            !job.input.colour.empty() ? job.input.colour
            : named
                ? *named
                : ConventionalColour((job.input.size.height + request.downsample - 1) / request.downsample);
    // Deep footage stays deep where the output holds it: 16-bit PNG, a video
    // fed 16 bits a channel (ProRes keeps 10 or 12 of them, FFV1 all 16).
    if (job.input.deep) {
        // PNG here and EXR alike: stills and sequences written by us.
        const bool png = (job.output.kind == OutputKind::Png || job.output.kind == OutputKind::Sequence) &&
                         !job.output.encoding.codec;
        const bool video =
            job.output.kind == OutputKind::Video && job.output.encoding.codec->encoder[0] != '\0';
        job.deep = png || video;
        job.output.deep = video;
        const bool transparent = job.base.Get(params::kCompositeOnOriginal).number == 0 || job.input.hasAlpha;
        // The codec's own deep pixel format in place of its 8-bit default
        // (10-bit H.264/H.265/VP9/AV1, 16-bit FFV1), unless that would lose
        // the frames' alpha; a --pix-fmt given is the user's choice.
        Encoding& encoding = job.output.encoding;
        if (video && request.encode.pixFmt.empty()) {
            const std::string deeper = DeepPixelFormat(encoding, transparent);
            if (!deeper.empty()) {
                encoding.pixFmt = deeper;
                encoding.alpha = PixelFormatHasAlpha(deeper);
            }
        }
        if (request.encode.pixFmt.empty() && !png && !(video && PixelFormatIsDeep(encoding.pixFmt)))
            planned.warnings.push_back(DepthDroppedWarning(job.output, transparent));
        // What cannot hold alpha lays the bolts over black, which a deep
        // output would keep for good: refused instead, before anything is written.
        if (video && !job.output.encoding.alpha && transparent &&
            job.output.encoding.codec->name != std::string("gif"))
            throw ValueError("--pix-fmt " + job.output.encoding.pixFmt +
                             " holds no alpha, and the frames of this " + "deep footage have transparency (" +
                             (job.input.hasAlpha ? std::string("its own alpha")
                                                 : std::string("\"Composite on Original\" is off")) +
                             "): pick a pixel format with alpha (" +
                             (job.output.encoding.codec->name == std::string("prores")
                                  ? "yuva444p10le"
                                  : "one the codec takes") +
                             ") or set \"Composite on Original=on\" over opaque footage");
    }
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

const char* const kPictureDroppedWarning =
    "\"Composite on Original\" is off: the output holds the bolts on a transparent layer and drops "
    "the input's picture (its alpha still steers \"Alpha Obstacle\")";

std::string SoundStatsPath(const std::string& out) {
    const size_t slash = out.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : out.substr(0, slash + 1);
    std::string name = out.substr(folder.size());
    std::string before, after;
    int width = 0;
    if (SplitFramePattern(name, before, after, width)) name = before + after;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    while (!name.empty() && std::strchr("_-. ", name.back()) != nullptr)
        name.pop_back();
    return folder + (name.empty() ? "skyfork" : name) + ".sound.json";
}

int FramesToRender(const RenderJob& job) {
    return job.frames.count() - static_cast<int>(job.output.existing.size());
}

}  // namespace skyfork::standalone
