// skyfork render: the options as a job request, the job planned and run by
// the host library, and what it did printed.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "commands.h"
#include "help_format.h"
#include "plugin_loader.h"
#include "progress.h"
#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/video_codecs.h"

namespace skyfork::cli {
namespace {

// Turns the command line into a JobRequest, has PlanJob check it and load the effect, and then
// lets RunJob render, reporting through callbacks. Planning may end with nothing to do, in which
// case Run returns before any rendering. Human messages go to stderr and the --stats lines to
// stdout. The callbacks are set in two steps: the one for the opened input before PlanJob, those
// for warnings and written frames before RunJob. Errors are thrown to the caller, and the progress
// bar's destructor then ends its line.
constexpr const char* kRenderHelp = R"(Renders one frame or an animation through the plug-in.

Values (--set, --key and presets) use the display names of "skyfork params",
matched in any case; checkboxes by their label ("Decay Main Core"); the second
point as "Contextual Control" or by its current label ("Direction",
"Outer Radius"). Forms:
  popup     item text or number     "Lightning Type=Two-Way Strike",
                                    "Fractal Type=3"
  point     x,y in full-res pixels  "Origin=960,40"
  slider    a number in its range   "Core Opacity=75", "Forking=0.6"
  checkbox  on, off, true, false    "Composite on Original=on"
  colour    #RRGGBB                 "Glow Color=#3250FF"
A preset is a JSON object of the same names, with its keys and crawl if
it has them (--key adds to its keys, --crawl replaces its crawl):
  {"Forking": 0.6, "Origin": [960, 40],
   "Keys": {"Core Opacity": [[0, 20], [48, 90]]}, "Crawl": 1.2}
Presets the preview page and the Python module save are of this form.

Over an --input, "Composite on Original" starts on: the bolts are painted on
the input's picture, as the preview page and the editors show them. Set it
off for the bolts alone on a transparent layer (the command then says that
the picture is dropped); without an input it starts off.

Keys ("Name@frame=value") animate sliders and points: linear between keys,
held before the first and after the last. "Conductivity State" crawls
smoothly at about 0.05 per frame (0 to 2.4 over 48 frames; --crawl 1.2 at
24 fps); 1 or more per frame makes a new bolt every frame, which --motion-blur
turns into motion. Two keys on one frame, or keys outside the rendered
frames, are warned about.

Driven by the footage: --track "Origin=hand.json" keys a point on every frame
from a track (skyfork track's, a CSV of frame,x,y, or Blender's markers
exported by python/examples/blender_track_export.py), the frames where it
lost the point holding the last position found (and named in a warning).
--react "Glow Radius=audio:low" moves a slider with the loudness of the
input's sound; --strike-on-beats makes a whole new bolt at each onset (a hit,
a note) and crawls between them.

Outputs: out.png (one frame), frame_%04d.png (a sequence; also .exr, .jpg, .tif),
or a video through ffmpeg: .mov is ProRes 4444 with alpha (--codec qtrle for
QuickTime Animation), .mp4 H.264, .mkv H.264, .webm VP9 with alpha, .gif.
"--out -" writes a NUT stream of RGBA frames to standard output, for
"| ffplay -" or "| ffmpeg -f nut -i - ..."; with --codec raw, bare RGBA frames
(width x height x 4 bytes each). Files appear complete or not at all.

Without -y no file is replaced, not even one that appears while rendering.

Many machines: --chunk K/N renders part K (from 0) of N equal parts of the
frames, and --skip-existing renders only the frames whose file is missing
or not whole (an empty or cut-short file is named and rendered again), so a
task run again after it stopped, or beside another doing the same chunk,
finishes the sequence with every frame written once. docs/farm.md shows
Slurm, Dask and Kubernetes.

Exit codes: 0 done, 1 the plug-in, effect, encoder or disk failed, 2 bad
input (found before rendering: nothing written), 128 + N stopped by signal N
(130 Ctrl-C, 143 SIGTERM). A sequence that stops keeps the frames it
finished; no partial file is ever left.)";

// Spells the singular apart, so 1 gives "1 frame" and 0 or 48 give "0 frames" and "48 frames".
std::string Frames(int count) {
    return count == 1 ? "1 frame" : std::to_string(count) + " frames";
}

// Reports a finished job, so it is called only after RunJob has returned. Quiet drops this line
// but not the warnings printed in Run.
void Summary(const standalone::RenderJob& job, bool quiet) {
    if (quiet) return;
    // Rounds up, so a partial last column or row counts as a whole pixel: 1920x1080 at downsample
    // 7 is (1920 + 6) / 7 = 275 by (1080 + 6) / 7 = 155. A downsample of 0 would divide by zero,
    // so the job must hold at least 1.
    int w = (job.input.size.width + job.downsample - 1) / job.downsample;
    int h = (job.input.size.height + job.downsample - 1) / job.downsample;
    const int kept = static_cast<int>(job.output.existing.size());
    // Frames whose files were kept are not counted as written: 48 frames with 12 existing files
    // read "36 frames, 12 kept as they were".
    std::string what = Frames(job.frames.count() - kept);
    if (kept > 0) what += ", " + std::to_string(kept) + " kept as they were";
    // Goes to stderr because stdout may be carrying the NUT stream of "--out -" or the --stats
    // lines.
    std::fprintf(stderr, "skyfork: wrote %s (%dx%d, %s)\n", job.output.path.c_str(), w, h, what.c_str());
}

// Stdout carries the --stats lines: a failed write is an error, not a
// silently shorter report.
void FlushStats() {
    // printf often only fills the buffer, so an error such as a full disk shows up when the buffer
    // is written out. The printf results are not checked; this flush is where a failure is
    // noticed.
    if (std::fflush(stdout) != 0)
        throw standalone::HostError(std::string("cannot write --stats to standard output: ") +
                                    std::strerror(errno));
}

// Holds one render's request from parsing to Run. Add binds the options to its members by
// reference, so the object must outlive the parse and Run must come after it.
class Render : public Subcommand {
public:
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand("render", "render one frame or an animation");
        command->footer(kRenderHelp);
        // Lets the global options, such as the plug-in and catalogue that Run reads from
        // GlobalArgs, be given after the word render as well.
        command->fallthrough();
        command->add_option(
            "--input,-i", request_.input,
            "input layer: a PNG or OpenEXR file, a numbered sequence such as in_%04d.png\n"
            "(numbered from wherever its first file is), or any video or image ffmpeg decodes");
        command->add_option("--size", request_.size,
                            "size of a transparent input layer, WxH (default 1920x1080)");
        command->add_option("--preset", request_.preset,
                            "JSON object of parameter names to values, with its keys and crawl");
        command->add_option("--set", request_.sets, "\"Name=value\", applied after the preset; repeatable");
        command->add_option("--key", request_.keys, "\"Name@frame=value\" keyframe; repeatable");
        // The rate is per second while the help's keys count per frame: 1.2 at 24 fps is 1.2 / 24
        // = 0.05 per frame, or 2.4 over 48 frames, and 24 at 24 fps is 1 per frame, the point
        // where each frame gets a new bolt.
        command->add_option(
            "--crawl", request_.crawl,
            "RATE: \"Conductivity State\" grows by RATE per second from its set value, as two\n"
            "keys on the rendered frames; about 1.2 at 24 fps crawls smoothly, 24 is a new bolt\n"
            "every frame");
        // The shutter is a fraction of the frame interval, not a time: 0.5 at 24 fps spreads the N
        // renders over 1/48 of a second. Preview takes the same form.
        command->add_option(
            "--motion-blur", request_.motionBlur,
            "N[:SHUTTER]: each frame the average of N renders spread over SHUTTER of the\n"
            "frame interval (default 0.5, a 180-degree shutter), so a fast crawl reads as motion");
        command->add_option("--track", request_.pointTracks,
                            "\"PARAM=TRACK\": key a point on every frame from a track (skyfork track's\n"
                            "JSON, CSV frame,x,y, or Blender markers); --key then nudges it; repeatable");
        command->add_option("--track-offset", request_.trackOffset,
                            "DX,DY added to every --track position, in full-resolution pixels");
        // GAIN scales the slider's whole span: with 0.5, a slider running from 0 to 100 moves by
        // 50 at the loudest frame.
        command->add_option("--react", request_.reactions,
                            "\"PARAM=audio[:low|mid|high][:GAIN]\": a slider follows the loudness of the\n"
                            "input's sound, moving by GAIN (default 1) times its slider's span at the\n"
                            "loudest frame (a band: the loudest band's; a quieter band moves it as\n"
                            "much less); repeatable");
        command->add_flag("--strike-on-beats", request_.strikeOnBeats,
                          "a whole new bolt at every onset of the input's sound, crawling between at\n"
                          "the --crawl rate (default 1.2)");
        command->add_option("--frames", request_.frames,
                            "frame range FIRST-LAST, or one frame N (default: every frame of a video or\n"
                            "sequence input, else 0)");
        command->add_option("--chunk", request_.chunk,
                            "render part K of N equal parts of the frames, K counting from 0 as array\n"
                            "task and job indices do, e.g. --chunk \"$SLURM_ARRAY_TASK_ID/8\"");
        command->add_option("--downsample", request_.downsample,
                            "render at 1/N resolution, N from 1 to 8 (default 1)");
        // The parser refuses a command line without --out, so Run is not reached with the option
        // left out. The containers named in the help come from the library's own list.
        command
            ->add_option("--out,-o", request_.out,
                         "output: FILE.png, FILE_%04d.png (or .exr, .jpg, .tif), a video\n(" +
                             standalone::ContainerList() + "), or - for a NUT stream on standard output")
            ->required();
        command->add_flag("-y,--overwrite", request_.overwrite, "overwrite existing output files");
        // Differs from -y, which replaces what is there. When planning finds the whole output
        // present, Run ends in the AlreadyThere case; otherwise Summary counts the kept files
        // apart.
        command->add_flag("--skip-existing", request_.skipExisting,
                          "keep the output files that are there and whole, and render the others, to\n"
                          "resume an interrupted or requeued render");
        command->add_option("--jobs,-j", request_.jobs,
                            "frames rendered at once (default 0: one per CPU this process may use)");
        command->add_option("--threads", request_.threads,
                            "threads per frame, 1 to 256 (default 0: the cores left to each of the --jobs)");
        command->add_option("--fps", request_.fps, "frame rate of a video (default: the input's, else 25)");
        // Kept outside the request because it changes only what this command prints, not the job
        // that is planned and run.
        command->add_flag("--quiet,-q", quiet_, "no progress bar or summary");
        command->add_option(
            "--png-compression", request_.pngCompression,
            "zlib level of PNG output, 0 to 9: 6 to 9 for the smallest files (default: fast)");
        // The codec names come from the library, one to a line, so this help needs no edit when
        // that list changes.
        command->add_option("--codec", request_.encode.codec,
                            "video codec by name (default: by the output's extension):\n" +
                                ListLines(standalone::CodecList()));
        command->add_option("--crf", request_.encode.crf,
                            "constant quality of h264, h265, vp9, av1 (lower is better) or jpeg");
        command->add_option("--bitrate", request_.encode.bitrate,
                            "target bitrate of h264, h265, vp9 or av1, e.g. 8M");
        command->add_option("--pix-fmt", request_.encode.pixFmt,
                            "ffmpeg pixel format of the video (default: the codec's; from footage of more\n"
                            "than 8 bits, its deep one where it has one: 10-bit H.264, H.265, VP9 and AV1,\n"
                            "16-bit FFV1 and --out -; a codec that keeps 8 bits says so)");
        command->add_option("--matte", request_.matte,
                            "where the bolts may go: \"Alpha Obstacle\" steers by the alpha of this still,\n"
                            "sequence or video in place of the input's; the bolts are painted on the input\n"
                            "as without a matte");
        command->add_option(
            "--matte-channel", request_.matteChannel,
            "alpha, luma, or auto (default: alpha where the matte has transparency, else luma)");
        command->add_option(
            "--colorspace", request_.colorspace,
            std::string("colour space of the footage and of video outputs: ") + standalone::kColourNames +
                " (default: the input's own tags; untagged footage is BT.709 from 720 lines up,\n"
                "BT.601 below, as ffmpeg and the editors take it)");
        command->add_flag("--audio", request_.encode.audio,
                          "copy the sound of a video --input into the video output");
        // Also turns the progress bar off in Run, since the per-frame lines take its place.
        command->add_flag(
            "--stats", request_.stats,
            "print per frame the milliseconds of the render command, input decoding and output\n"
            "encoding; with --react or --strike-on-beats, write the sound's onsets and envelope\n"
            "to OUT.sound.json beside the output");
        return command;
    }
    // Preview does not override this: its server installs the signal handlers itself shortly
    // before it starts serving.
    bool stopsOnSignal() const override { return true; }
    void Run(const GlobalArgs& global) override;

private:
    // Filled by the parser and read by PlanJob. Run looks at it directly only for the input, the
    // stats flag and the chunk's text; what it prints about the job comes from the plan.
    standalone::JobRequest request_;
    bool quiet_ = false;
};

// Plans first and renders second, so bad input is thrown from PlanJob before a frame is made.
// Between the two it prints what planning found, while no progress bar is on the terminal yet.
void Render::Run(const GlobalArgs& global) {
    standalone::JobEvents events;
    // Must be set before PlanJob, which gets events and opens the input. A transparent layer has
    // nothing to decode, so it prints no such line.
    if (request_.stats && !request_.input.empty()) {
        // A still is decoded here once; a sequence's first frame is decoded
        // here to learn the size, and every frame again when it is rendered.
        events.inputOpened = [](double ms) { std::printf("input: decode %.2f ms\n", ms); };
    }
    // The result owns the job that the rest of Run refers to, so it has to live until RunJob and
    // Summary are done.
    const standalone::PlannedJob planned = standalone::PlanJob(
        request_,
        [&](standalone::RenderThreads threads) {
            // PlanJob supplies the thread counts, so the effect is loaded from inside planning and
            // not before it. The capture by reference holds because global outlives this call.
            return LoadEffect(global.plugin, global.catalogue, threads);
        },
        events);
    // The first two cases return normally, without an exception, so a scheduler does not see a
    // failed task where there was simply nothing to render.
    switch (planned.outcome) {
        // Shot is the whole range before it is split, which is why the message counts its frames:
        // frames 0-3 in 8 chunks read "4 frames in 8 chunks", and at least four of those chunks
        // must be empty. This case does not touch planned.job.
        case standalone::PlannedJob::Outcome::EmptyChunk:
            // No failure: an array of more tasks than frames leaves the extra ones nothing to do.
            if (!quiet_)
                std::fprintf(
                    stderr,
                    "skyfork: chunk %s of frames %d-%d holds no frame (%s in %d chunks); nothing to do\n",
                    request_.chunk.c_str(), planned.shot.first, planned.shot.last,
                    Frames(planned.shot.count()).c_str(), planned.chunk.count);
            return;
        // The job is set here as well, since its output path is printed, but it is not run.
        case standalone::PlannedJob::Outcome::AlreadyThere:
            if (!quiet_)
                std::fprintf(stderr, "skyfork: %s is there already (%s); nothing to render\n",
                             planned.job->output.path.c_str(), Frames(planned.frames.count()).c_str());
            return;
        case standalone::PlannedJob::Outcome::Ready:
            break;
    }
    // Dereferenced only once the switch has let the Ready case through.
    const standalone::RenderJob& job = *planned.job;
    // Warnings are printed even with --quiet, as are the notes below; quiet covers only the bar,
    // the summary and the nothing-to-do messages.
    for (const std::string& warning : planned.warnings)
        std::fprintf(stderr, "skyfork: warning: %s\n", warning.c_str());
    for (const std::string& note : planned.notes)
        std::fprintf(stderr, "skyfork: %s\n", note.c_str());
    if (request_.stats) {
        // Shows the counts that planning settled on, which matter when --jobs or --threads was
        // left at 0.
        std::printf("threads: jobs %d, per frame %d, CPUs usable %d\n", planned.threads.renders,
                    planned.threads.perRender, standalone::UsableCpus());
        // Set only when planning has analysed sound; without it there are no onsets to count and
        // no path to name.
        if (planned.sound)
            std::printf("sound: %zu onsets; onsets and envelope in %s\n", planned.sound->onsets.size(),
                        job.soundStatsPath.c_str());
    }

    // The bar redraws one line in place, which would litter a log file, hence the terminal check;
    // --stats prints its own lines and a single frame needs no bar. It is declared before RunJob
    // so that, if that throws, its destructor ends the line before the error message.
    ProgressBar progress(stderr, standalone::FramesToRender(job),
                         !quiet_ && !request_.stats && job.frames.count() > 1 && ::isatty(STDERR_FILENO));
    // Set only now because it serves the run; warnings found while planning came back in
    // planned.warnings and are already printed.
    events.warning = [](const std::string& line) {
        std::fprintf(stderr, "skyfork: warning: %s\n", line.c_str());
    };
    // Written is a running count for the bar, while frame is the number on the timeline: in a
    // render of frames 100-109, the count may be 1 when the frame is 100. The captured bar and
    // request must stay alive until RunJob returns.
    events.frameWritten = [&](int written, int frame, const standalone::FrameTimes& times) {
        progress.Update(written);
        if (request_.stats) {
            std::printf("frame %d: render %.2f ms, decode %.2f ms, encode %.2f ms\n", frame, times.renderMs,
                        times.decodeMs, times.encodeMs);
            // Flushing at each frame lets a reader follow a long render and raises a failed write
            // at that frame, not after the last one.
            FlushStats();
        }
    };
    // Everything after this call runs only on success; a failure leaves Run as an exception, so no
    // summary claims files were written.
    standalone::RunJob(job, events);
    // Ends the bar's line first, so the summary starts on a line of its own.
    progress.Finish();
    Summary(job, quiet_);
}

}  // namespace

// Gives the caller sole ownership through the base type, which keeps Render itself private to this
// source.
std::unique_ptr<Subcommand> RenderCommand() {
    return std::make_unique<Render>();
}

}  // namespace skyfork::cli
