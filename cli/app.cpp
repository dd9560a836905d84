#include "app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#include "help_format.h"
#include "interrupt.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/stop.h"
#include "skyfork/standalone/video_codecs.h"
#include "suggest.h"

namespace skyfork::cli {
namespace {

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

Outputs: out.png (one frame), frame_%04d.png (a sequence; also .jpg, .tif),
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

constexpr const char* kParamsHelp = R"(With --frei0r: the frei0r filter's parameters as ffmpeg takes them, by
position, and the last line the -vf argument that gives the filter the
values of --preset and --set, positions left empty where it keeps its own
(applied to a clip it starts with "Composite on Original" on).

Examples:
  skyfork params
  skyfork params --frei0r --set "Lightning Type=Strike" \
      --set "Glow Radius=30"
  skyfork params --frei0r --preset storm.json --size 1920x1080)";

constexpr const char* kFooter = R"(Examples:
  skyfork demo
  skyfork render --size 1280x720 --set "Lightning Type=Strike" \
      --out strike.png
  skyfork render --input plate.png --preset storm.json --out lit.png
  skyfork render --frames 0-47 --key "Conductivity State@0=0" \
      --key "Conductivity State@47=2.4" --out bolt.mov
  skyfork render --input sky.mp4 --matte tower.png \
      --set "Alpha Obstacle=40" --out lit.mov
  skyfork preview --input plate.png --out renders --open
  skyfork params --json)";

// lines, each indented as an item of a list, which help keeps a line apiece.
std::string ListLines(const std::string& lines) {
    std::string out = "  ";
    for (char c : lines)
        out += c == '\n' ? std::string("\n  ") : std::string(1, c);
    return out;
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "skyfork: %s\n", message.c_str());
}

// Prints a failed command's message and gives its exit code. After a
// terminating signal, whatever failed failed because of it (a child it
// stopped, a wait it cut short): the command was interrupted.
int Outcome(int code, const std::string& message) {
    if (!standalone::StopRequested()) {
        PrintError(message);
        return code;
    }
    PrintError(code == kExitInterrupted ? message : "interrupted; no output was written");
    return SignalExitCode();
}

// code, once standard output is flushed; a failure if it cannot be: a
// listing, help or statistics cut short by a full disk or a closed
// descriptor must not end as a success with half a file.
int FinishStandardOutput(int code) {
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return code;
    const int error = errno;
    PrintError(std::string("cannot write standard output: ") +
               (error != 0 ? std::strerror(error) : "a write failed") + "; what it holds is incomplete");
    return code == kExitOk ? kExitFailure : code;
}

// The name of an option given an empty value, or "". Left unchecked, an
// empty value reads as an option not given: "--chunk \"$TASK\"" with TASK
// unset would render every frame in every task.
std::string OptionGivenEmpty(const CLI::App& app) {
    std::vector<const CLI::App*> commands = {&app};
    for (const CLI::App* command : app.get_subcommands())
        commands.push_back(command);
    for (const CLI::App* command : commands)
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_type_size_max() == 0) continue;  // a flag
            for (const std::string& value : option->results())
                if (value.empty()) return option->get_name();
        }
    return "";
}

}  // namespace

int RunApp(int argc, char** argv) {
    CLI::App app{"skyfork: animated branching lightning, rendered through the Skyfork plug-in", "skyfork"};
    // Before the subcommands, which take their parent's formatter when made.
    app.formatter(MakeHelpFormatter(HelpWidth()));
    app.set_version_flag("--version", std::string("skyfork ") + SKYFORK_VERSION);
    app.require_subcommand(1);
    GlobalArgs global;
    app.add_option(
        "--plugin", global.plugin,
        "plug-in library (default: $SKYFORK_PLUGIN, else ../lib/libskyfork.so beside the command, else the "
        "installed one)");
    app.add_option("--lang", global.catalogue,
                   "translation catalogue: a JSON object of string keys to texts");

    RenderArgs render;
    CLI::App* renderCmd = app.add_subcommand("render", "render one frame or an animation");
    renderCmd->footer(kRenderHelp);
    renderCmd->fallthrough();
    renderCmd->add_option("--input,-i", render.input,
                          "input layer: a PNG, a numbered sequence such as in_%04d.png (numbered from\n"
                          "wherever its first file is), or any video or image ffmpeg decodes");
    renderCmd->add_option("--size", render.size,
                          "size of a transparent input layer, WxH (default 1920x1080)");
    renderCmd->add_option("--preset", render.preset,
                          "JSON object of parameter names to values, with its keys and crawl");
    renderCmd->add_option("--set", render.sets, "\"Name=value\", applied after the preset; repeatable");
    renderCmd->add_option("--key", render.keys, "\"Name@frame=value\" keyframe; repeatable");
    renderCmd->add_option(
        "--crawl", render.crawl,
        "RATE: \"Conductivity State\" grows by RATE per second from its set value, as two\n"
        "keys on the rendered frames; about 1.2 at 24 fps crawls smoothly, 24 is a new bolt\n"
        "every frame");
    renderCmd->add_option(
        "--motion-blur", render.motionBlur,
        "N[:SHUTTER]: each frame the average of N renders spread over SHUTTER of the\n"
        "frame interval (default 0.5, a 180-degree shutter), so a fast crawl reads as motion");
    renderCmd->add_option("--frames", render.frames,
                          "frame range FIRST-LAST, or one frame N (default: every frame of a video or\n"
                          "sequence input, else 0)");
    renderCmd->add_option("--chunk", render.chunk,
                          "render part K of N equal parts of the frames, K counting from 0 as array\n"
                          "task and job indices do, e.g. --chunk \"$SLURM_ARRAY_TASK_ID/8\"");
    renderCmd->add_option("--downsample", render.downsample,
                          "render at 1/N resolution, N from 1 to 8 (default 1)");
    renderCmd
        ->add_option("--out,-o", render.out,
                     "output: FILE.png, FILE_%04d.png (or .jpg, .tif), a video\n(" +
                         standalone::ContainerList() + "), or - for a NUT stream on standard output")
        ->required();
    renderCmd->add_flag("-y,--overwrite", render.overwrite, "overwrite existing output files");
    renderCmd->add_flag("--skip-existing", render.skipExisting,
                        "keep the output files that are there and whole, and render the others, to\n"
                        "resume an interrupted or requeued render");
    renderCmd->add_option("--jobs,-j", render.jobs,
                          "frames rendered at once (default 0: one per CPU this process may use)");
    renderCmd->add_option("--threads", render.threads,
                          "threads per frame, 1 to 256 (default 0: the cores left to each of the --jobs)");
    renderCmd->add_option("--fps", render.fps, "frame rate of a video (default: the input's, else 25)");
    renderCmd->add_flag("--quiet,-q", render.quiet, "no progress bar or summary");
    renderCmd->add_option("--png-compression", render.pngCompression,
                          "zlib level of PNG output, 0 to 9: 6 to 9 for the smallest files (default: fast)");
    renderCmd->add_option(
        "--codec", render.codec,
        "video codec by name (default: by the output's extension):\n" + ListLines(standalone::CodecList()));
    renderCmd->add_option("--crf", render.crf,
                          "constant quality of h264, h265, vp9, av1 (lower is better) or jpeg");
    renderCmd->add_option("--bitrate", render.bitrate, "target bitrate of h264, h265, vp9 or av1, e.g. 8M");
    renderCmd->add_option("--pix-fmt", render.pixFmt,
                          "ffmpeg pixel format of the video (default: the codec's)");
    renderCmd->add_option("--matte", render.matte,
                          "where the bolts may go: \"Alpha Obstacle\" steers by the alpha of this still,\n"
                          "sequence or video in place of the input's; the bolts are painted on the input\n"
                          "as without a matte");
    renderCmd->add_option(
        "--matte-channel", render.matteChannel,
        "alpha, luma, or auto (default: alpha where the matte has transparency, else luma)");
    renderCmd->add_flag("--audio", render.audio, "copy the sound of a video --input into the video output");
    renderCmd->add_flag(
        "--stats", render.stats,
        "print per frame the milliseconds of the render command, input decoding and output encoding");

    DemoArgs demo;
    CLI::App* demoCmd = app.add_subcommand("demo", "render the built-in demo scene to skyfork-demo.png");
    demoCmd->fallthrough();
    demoCmd->add_option("--out,-o", demo.out,
                        "output (default skyfork-demo.png, or skyfork-demo.mp4 with --animate)");
    demoCmd->add_flag("-y,--overwrite", demo.overwrite, "overwrite an existing output");
    demoCmd->add_flag("--animate", demo.animate,
                      "render a two-second clip of the conductivity state crawling");
    demoCmd->add_option("--size", demo.size, "WxH (default 1280x720, 960x540 with --animate)");
    demoCmd->add_option("--jobs,-j", demo.jobs,
                        "frames rendered at once (default 0: one per CPU this process may use)");
    demoCmd->add_flag("--quiet,-q", demo.quiet, "no progress bar or summary");

    PreviewArgs preview;
    CLI::App* previewCmd =
        app.add_subcommand("preview", "tune the effect live in the browser: a page on a local web server");
    previewCmd->footer(kPreviewHelp);
    previewCmd->fallthrough();
    previewCmd->add_option("--input,-i", preview.input,
                           "input layer: an image, a numbered sequence such as in_%04d.png, or a video");
    previewCmd->add_option("--size", preview.size,
                           "size of a transparent input layer, WxH (default 1920x1080)");
    previewCmd->add_option("--preset", preview.preset,
                           "JSON object of parameter names to values to start from");
    previewCmd->add_option("--set", preview.sets,
                           "\"Name=value\" to start from, after the preset; repeatable");
    previewCmd->add_option("--key", preview.keys, "\"Name@frame=value\" keyframe to start from; repeatable");
    previewCmd->add_option(
        "--frames", preview.frames,
        "the timeline, FIRST-LAST (default: the whole input sequence or video, else 0-99)");
    previewCmd->add_option("--fps", preview.fps,
                           "frame rate of playback and of rendered videos (default: the input's, else 25)");
    previewCmd->add_option("--out,-o", preview.out,
                           "folder the page's Render writes into (default: Render is off)");
    previewCmd->add_option("--port", preview.port, "port to listen on (default 8190; 0 picks a free one)");
    previewCmd->add_option("--listen", preview.listen,
                           "address to listen on (default 127.0.0.1); others can then reach the page");
    previewCmd->add_flag("--open", preview.open, "open the page in the browser");
    previewCmd->add_option(
        "--threads", preview.threads,
        "threads each frame is rendered on, 1 to 256 (default 0: one per CPU this process may use)");

    ParamsArgs params;
    CLI::App* paramsCmd = app.add_subcommand("params", "list the effect's parameters");
    paramsCmd->footer(kParamsHelp);
    paramsCmd->fallthrough();
    CLI::Option* jsonFlag =
        paramsCmd->add_flag("--json", params.json, "print a JSON array instead of a table");
    paramsCmd
        ->add_flag("--frei0r", params.frei0r,
                   "the frei0r filter's parameters in ffmpeg's order, and the -vf argument that\n"
                   "gives it these values (--preset, --set)")
        ->excludes(jsonFlag);
    paramsCmd->add_option("--preset", params.preset, "with --frei0r: the preset the filter is given");
    paramsCmd->add_option("--set", params.sets,
                          "with --frei0r: \"Name=value\", after the preset; repeatable");
    paramsCmd->add_option("--size", params.size,
                          "with --frei0r: the video's WxH, which points given in pixels need");

    CLI::App* aboutCmd = app.add_subcommand("about", "print the effect's about text");
    aboutCmd->fallthrough();
    // After the subcommands, which would each take it as their own when made.
    app.footer(kFooter);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::ParseError& e) {
        // A mistyped word explains most refusals better than what it led to ("--out is required").
        std::string message = DescribeUnknownWord(app, argc, argv);
        if (message.empty()) message = e.what();
        if (message.empty()) message = "bad arguments";
        PrintError(message + " (see skyfork --help)");
        return kExitUsage;
    }

    if (std::string name = OptionGivenEmpty(app); !name.empty()) {
        PrintError(name + " was given an empty value: give it one, or leave the option out (see skyfork " +
                   "--help)");
        return kExitUsage;
    }

    const int code = [&] {
        try {
            if (renderCmd->parsed() || demoCmd->parsed()) InstallSignalHandlers();
            if (renderCmd->parsed())
                RunRenderCommand(global, render);
            else if (previewCmd->parsed())
                RunPreviewCommand(global, preview);
            else if (demoCmd->parsed())
                RunDemoCommand(global, demo);
            else if (paramsCmd->parsed())
                RunParamsCommand(global, params);
            else if (aboutCmd->parsed())
                RunAboutCommand(global);
            return kExitOk;
        } catch (const standalone::ValueError& e) {
            return Outcome(kExitUsage, e.what());
        } catch (const standalone::Interrupted& e) {
            return Outcome(kExitInterrupted, e.what());
        } catch (const standalone::HostError& e) {
            return Outcome(kExitFailure, e.what());
        } catch (const std::bad_alloc&) {
            return Outcome(kExitFailure,
                           "out of memory; try a smaller --size, a --downsample or fewer --jobs");
        } catch (const std::exception& e) {
            return Outcome(kExitFailure, e.what());
        } catch (...) {
            return Outcome(kExitFailure, "unexpected failure");
        }
    }();
    return FinishStandardOutput(code);
}

}  // namespace skyfork::cli
