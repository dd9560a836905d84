// Render jobs: the frames of a range read from a source (a transparent
// layer, a still, a numbered sequence, anything ffmpeg decodes, with a matte
// beside it), rendered through the effect with keys, a crawl and motion
// blur, and written to an output (a still, a numbered sequence, a video or a
// stream through ffmpeg, with the input's sound) where every file appears
// complete or not at all. The one pipeline under every front-end: the
// command, the preview page, the Python module and farm tasks plan a job
// from what their user gave (PlanJob) and run it (RunJob); they parse their
// host's input and print, nothing more.
//
// Failures are the library's three (errors.h): ValueError for what the user
// gave, found before anything is written; HostError for the plug-in, the
// effect, an encoder or the disk; Interrupted for a stop (stop.h or a
// front-end's stopRequested). Messages name the options as the skyfork
// command spells them ("--frames", "--out"), as its documentation does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/matte_plan.h"
#include "skyfork/standalone/motion_blur.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/sound_keys.h"
#include "skyfork/standalone/video_codecs.h"

namespace skyfork::standalone {

// The most frames rendered at once (jobs), and threads per frame (threads).
constexpr int kMaxJobs = 256;
constexpr int kMaxThreads = 256;
// Frame rates a video takes: below one frame in 100 seconds ffmpeg's
// containers cannot hold a frame's duration (MP4 and QuickTime refuse 1e-6
// after the whole render), and its rate parser takes nothing near 1e-300.
constexpr double kMinFps = 0.01;
constexpr double kMaxFps = 1000;
// The layer of a job without an input.
constexpr Size kDefaultLayerSize{1920, 1080};
// The rate of a job whose input has none.
constexpr double kDefaultFps = 25;

// The checks of a job's numbers, each a ValueError naming the option.
void CheckDownsample(int downsample);
void CheckFps(double fps);
void CheckPngCompression(int level);
// jobs as given (1 to kMaxJobs), or for 0 one per CPU this process may use.
int ResolveJobs(int jobs);
// Threads per frame for `workers` frames rendered at once: the value given
// (1 to kMaxThreads), or for 0 the CPUs shared among the workers, at least 1.
int ResolveThreads(int threads, int workers);
// A crawl rate as typed: "Conductivity State" per second, a finite number.
double ParseCrawlRate(const std::string& text);
// --motion-blur as typed, "N" or "N:SHUTTER" (ParseShutter, the message
// naming the option).
Shutter ParseMotionBlur(const std::string& text);

// What one frame took, in milliseconds: decoding its input (0 for a still or
// none), the render commands, and encoding (PNG, or RGBA for a video pipe).
struct FrameTimes {
    double decodeMs = 0;
    double renderMs = 0;
    double encodeMs = 0;
};

// What a job tells its front-end as it is planned and run; every member
// may be empty.
struct JobEvents {
    // Planning: the input was opened (a still decoded, a sequence's first
    // frame read to learn the size), in this many milliseconds.
    std::function<void(double milliseconds)> inputOpened;
    // After each frame is written, on the thread that runs the job, with the
    // count written so far, the frame's number and its times. May throw to
    // stop the job (as a failure of that kind).
    std::function<void(int written, int frame, const FrameTimes& times)> frameWritten;
    // Asked after each frame and while waiting for one, every 20 ms, on the
    // thread that runs the job: true stops it as a stop request does.
    std::function<bool()> stopRequested;
    // A warning that does not stop the job (the layer gives "Alpha
    // Obstacle" nothing to steer by), one line; on any thread.
    std::function<void(const std::string& line)> warning;
};

// A job ready to run: what to render, from where, to where.
struct RenderJob {
    explicit RenderJob(ValueSet values) : base(std::move(values)) {}

    ValueSet base;  // values at every frame, before keys; names the Effect
    InputSource input;
    MattePlan matte;  // where the bolts may go, in place of the layer's alpha
    // "Alpha Obstacle" is set: warn when the first frame's layer has no
    // transparency to steer by.
    bool warnOpaqueObstacle = false;
    int downsample = 1;
    FrameRange frames;
    std::vector<Track> tracks;
    Shutter shutter;  // one sample: no motion blur
    // Footage deeper than 8 bits, to an output that keeps it (16-bit PNG, a
    // video): each frame decoded at 16 bits, the effect given it rounded to
    // 8, and the render laid back on the 16-bit plate (CompositeDeep).
    bool deep = false;
    OutputSpec output;
    int jobs = 1;  // frames rendered at once
    double fps = kDefaultFps;
    int pngCompression = -1;  // zlib level of PNG frames; -1: the fast default
    // Opens each worker's instance; empty: the Effect's own Open() (tests
    // open instances with faults here).
    std::function<std::unique_ptr<Instance>()> open;
    // Applied to each rendered frame before it is written (the demo
    // composites here); called on the worker threads, several at once.
    std::function<void(Image& frame)> finish;
    // Written once every frame is: the sound's onsets and envelope
    // (SoundJson) beside the output; "" for none.
    std::string soundStatsPath;
    std::string soundStats;
};

// Renders and writes every frame of the job, one Instance per worker thread
// on the shared Effect, each frame its own render command, results written
// in frame order: the files are byte for byte the same whatever the number
// of workers. Throws ValueError, HostError, or Interrupted; whatever it
// throws, the frames already written stay intact (the message names them),
// and no partial or temporary file is left.
void RunJob(const RenderJob& job, const JobEvents& events = {});
// One frame as RunJob renders it: the values of base and tracks at frame,
// or with motion blur (shutter.samples above 1) the average of renders at
// the shutter's instants, from layer (null: a transparent one of size, made
// by no one) into out; obstacle, when given, steers "Alpha Obstacle" in
// place of the layer (a matte). The first failed render's result is
// returned, out then undefined. Throws as Render does.
RenderResult RenderJobFrame(Instance& instance, const ValueSet& base, const std::vector<Track>& tracks,
                            int frame, const Shutter& shutter, const Image* layer, Size size, int downsample,
                            Image& out, const Image* obstacle = nullptr);

// The frames RunJob renders: the range less the files kept as they were.
int FramesToRender(const RenderJob& job);

// What a front-end asks for, each part as its user gave it.
struct JobRequest {
    std::string input;                    // a file or a frame pattern; "" for layer, else a transparent one
    std::string inputOption = "--input";  // what messages call input
    std::optional<Image> layer;           // a still already in memory, in place of input
    // The same deeper than 8 bits, kept as deep footage is: 16-bit values,
    // or floats (as EXR footage); at most one of the three layers.
    std::optional<DeepImage> deepLayer;
    std::optional<ExrImage> floatLayer;
    std::string size;  // "WxH" of the transparent layer ("" for kDefaultLayerSize)
    // Values and keys to start from, in place of the declared defaults (a
    // front-end that holds its own); they name the Effect, and load is then
    // not called.
    std::optional<ValueSet> values;
    std::vector<Track> tracks;
    std::string preset;             // a preset file, applied first; "" for none
    std::vector<std::string> sets;  // "Name=value", applied after the preset
    std::vector<std::string> keys;  // "Name@frame=value"
    std::string crawl;              // "Conductivity State" per second; "" for none
    // "PARAM=TRACK": a point keyed on every frame from a track file
    // (point_track.h), before the keys, which then nudge it on their frames.
    std::vector<std::string> pointTracks;
    std::string trackOffset;             // "DX,DY" added to every track's positions; "" for none
    std::vector<std::string> reactions;  // "PARAM=audio[:BAND][:GAIN]": a slider driven by the sound
    bool strikeOnBeats = false;          // a new bolt at every onset of the sound, the crawl between
    std::string motionBlur;              // "N[:SHUTTER]"; "" for none
    std::string frames;                  // "A-B" or "N"; "" for the whole sequence or video, else 0
    std::string chunk;                   // "K/N": part K of N of the frames; "" for all
    int downsample = 1;
    std::string out;
    bool overwrite = false;
    bool skipExisting = false;  // keep whole files there and render only the others
    int jobs = 0;               // 0: one per CPU this process may use
    int threads = 0;            // per frame; 0: the CPUs shared among the frames rendered at once
    double fps = 0;             // 0: the input's own rate, else kDefaultFps
    int pngCompression = -1;
    EncodeOptions encode;      // codec, quality, pixel format, and whether to copy the sound
    std::string matte;         // where the bolts may go ("Alpha Obstacle"); "" for none
    std::string matteChannel;  // "alpha", "luma" or "auto"; "" for auto
    // --colorspace (NamedColour): how YUV footage is read and what video
    // outputs are encoded and tagged with; "" for the footage's own tags
    // (the convention, BT.709 from 720 lines up, where it has none).
    std::string colorspace;
    // The times go to standard output: refused with a stream there. With the
    // sound heard, its onsets and envelope go to a file beside the output
    // (SoundStatsPath).
    bool stats = false;
};

// A planned job, or why there is nothing to render.
struct PlannedJob {
    enum class Outcome {
        Ready,         // job is set: run it
        EmptyChunk,    // the chunk holds no frame of the range (an array with more tasks than frames)
        AlreadyThere,  // skipExisting, and every file is there and whole
    };
    Outcome outcome = Outcome::Ready;
    std::optional<RenderJob> job;
    FrameRange shot;    // the frames asked for, before the chunk
    FrameRange frames;  // the chunk's frames (the shot without one)
    Chunk chunk;
    RenderThreads threads;  // what the Effect was loaded with
    // Keys that do not do what their writer meant, frames where a track
    // lost its point; one line each.
    std::vector<std::string> warnings;
    std::vector<std::string> notes;      // unfinished files rendered again, one line each
    std::optional<SoundAnalysis> sound;  // the shot's sound, where reactions or strikes heard it
};

// Said when a render over a picture (an input, a layer) has "Composite on
// Original" off, and so drops the picture: every front-end's one line.
extern const char* const kPictureDroppedWarning;

// Where --stats writes the sound's onsets and envelope: beside the output,
// named after it ("lit.mov": "lit.sound.json", "f_%04d.png": "f.sound.json").
std::string SoundStatsPath(const std::string& out);

// Loads the effect for a job with the threads its frames want (the effect
// a front-end holds already may ignore them).
using EffectLoader = std::function<std::shared_ptr<const Effect>(RenderThreads threads)>;

// Checks a request and plans its job in the order the skyfork command
// always has, so that of several faults the same one is reported: the
// numbers, the preset, the input and its frames, the chunk, the effect, the
// values and keys, the matte, the output, the sound. Nothing is written.
// Throws ValueError, or HostError from load.
PlannedJob PlanJob(const JobRequest& request, const EffectLoader& load, const JobEvents& events = {});

}  // namespace skyfork::standalone
