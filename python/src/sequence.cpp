/*
 * Turns a Python call into one JobRequest, has PlanJob check it and RunJob carry it out. Arguments
 * are converted with the GIL held, many into the text a command-line option would carry; planning
 * and rendering run without it, and the callbacks take it back while they touch Python. A Python
 * exception raised in a callback waits in Pending until RunJob has returned, and makes
 * stopRequested answer true meanwhile. The small helpers bound at the end share the same argument
 * converters.
 */
#include "sequence.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "arrays.h"
#include "effect_object.h"
#include "engine.h"
#include "module_limits.h"
#include "py_values.h"
#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/safe_file.h"
#include "skyfork/standalone/whole_file.h"

namespace py = pybind11;

namespace skyfork::python {
namespace {

// What the Python side raised while the renderer ran: kept until it returns.
struct Pending {
    // The first exception wins: each callback checks this before it runs Python code again. It
    // refers to Python objects, so it is set and moved out with the GIL held.
    std::optional<py::error_already_set> error;
};

// react as the renderer's --react texts: one text, or any iterable of them.
std::vector<std::string> Reactions(const py::object& react) {
    if (react.is_none()) return {};
    // Tested before iterable, because a str is iterable too and would be split into one-letter
    // texts.
    if (py::isinstance<py::str>(react)) return {react.cast<std::string>()};
    if (!py::isinstance<py::iterable>(react))
        throw py::type_error("react must be \"PARAM=audio[:low|mid|high][:GAIN]\" or a list of such texts");
    std::vector<std::string> texts;
    for (const py::handle& text : react) {
        if (!py::isinstance<py::str>(text))
            throw py::type_error("react's items must be texts such as \"Glow Radius=audio:low\", not " +
                                 ShortRepr(text));
        texts.push_back(text.cast<std::string>());
    }
    return texts;
}

// track as the renderer's --track texts: a dict of point names to track files.
std::vector<std::string> PointTracks(const py::object& track) {
    if (track.is_none()) return {};
    if (!py::isinstance<py::dict>(track))
        throw py::type_error(
            "track must be a dict of points to track files, e.g. {\"Origin\": \"hand.json\"}");
    std::vector<std::string> texts;
    for (const auto& [name, path] : track.cast<py::dict>()) {
        if (!py::isinstance<py::str>(name)) throw py::type_error("track's keys must be parameter names");
        // One text for each entry: {"Origin": "hand.json"} gives "Origin=hand.json".
        texts.push_back(name.cast<std::string>() + "=" + PathFromPython(path, "track file"));
    }
    return texts;
}

// Writes files and returns nothing. An optional argument left as None keeps the request's own
// default. Conversion errors are thrown before PlanJob is called, so a bad argument never starts a
// render.
void RenderSequence(const EffectObject& effect, const py::object& outputPath, const py::object& frameSpec,
                    const py::object& layer, const py::object& size, const IntLike& downsampleObject,
                    const IntLike& jobsObject, bool overwrite, bool skipExisting, const py::object& fps,
                    const py::object& progress, const py::object& matte, const py::object& matteChannel,
                    const py::object& motionBlur, bool audio, const py::object& codec, const py::object& crf,
                    const py::object& bitrate, const py::object& pixFmt, const py::object& react,
                    bool strikeOnBeats, const py::object& track, const py::object& trackOffset) {
    standalone::JobRequest request;
    request.reactions = Reactions(react);
    request.strikeOnBeats = strikeOnBeats;
    request.pointTracks = PointTracks(track);
    if (!trackOffset.is_none()) {
        // A str is a sequence as well, so "10" would pass the length test as two items; it is
        // ruled out before the length is asked for.
        if (!py::isinstance<py::sequence>(trackOffset) || py::isinstance<py::str>(trackOffset) ||
            py::len(trackOffset) != 2)
            throw py::type_error("track_offset must be (dx, dy) in full-resolution pixels");
        const py::sequence offset = trackOffset.cast<py::sequence>();
        request.trackOffset = standalone::FormatReal(RealArgument(offset[0], "track_offset dx")) + "," +
                              standalone::FormatReal(RealArgument(offset[1], "track_offset dy"));
    }
    // The options skyfork render takes, by their keyword names.
    if (!matte.is_none()) request.matte = PathFromPython(matte, "matte");
    if (!matteChannel.is_none()) request.matteChannel = py::str(matteChannel).cast<std::string>();
    // Needs no test for None, which ShutterText turns into the empty text.
    request.motionBlur = ShutterText(motionBlur);
    request.encode.audio = audio;
    if (!codec.is_none()) request.encode.codec = py::str(codec).cast<std::string>();
    // Only the lower bound is checked here: -1 raises ValueError.
    if (!crf.is_none())
        request.encode.crf =
            IntArgument(crf, "crf", 0, std::numeric_limits<int>::max());  // the codec checks its range
    if (!bitrate.is_none()) request.encode.bitrate = py::str(bitrate).cast<std::string>();
    if (!pixFmt.is_none()) request.encode.pixFmt = py::str(pixFmt).cast<std::string>();
    request.out = PathFromPython(outputPath, "output");
    const standalone::FrameRange frames = FramesFromPython(frameSpec);
    // Both ends are included: range(0, 48) arrives as first 0 and last 47 and becomes "0-47".
    request.frames = std::to_string(frames.first) + "-" + std::to_string(frames.last);
    request.downsample = IntArgument(downsampleObject.value, "downsample", 1, kMaxDownsample);
    request.jobs = IntArgument(jobsObject.value, "jobs", 1, kMaxJobs);
    if (!fps.is_none()) {
        request.fps = RealArgument(fps, "fps");
        standalone::CheckFps(request.fps);
    }
    request.overwrite = overwrite;
    request.skipExisting = skipExisting;
    // Over a layer "Composite on Original" starts on, as render()'s does.
    request.values = effect.BaseValues(!layer.is_none());
    request.tracks = effect.tracks();
    // The layer comes in one of three forms: None, which makes size compulsory, a path as str or
    // path object, or an array. size is read only in the first case. Paths are tried before
    // arrays, so whatever is neither None nor a path goes to LayerFromArray.
    if (layer.is_none()) {
        if (size.is_none())
            throw py::type_error(
                "render_sequence() needs a layer, or size=(width, height) for a transparent frame");
        int32_t width, height;
        SizeFromPython(size, width, height);
        // (1920, 1080) becomes "1920x1080".
        request.size = std::to_string(width) + "x" + std::to_string(height);
    } else if (py::isinstance<py::str>(layer) || py::hasattr(layer, "__fspath__")) {
        request.input = PathFromPython(layer, "layer");
        request.inputOption = "layer";
    } else {
        Layer still = LayerFromArray(layer);
        // Declared after still, so it is destroyed first: the GIL is back before still lets go of
        // what it holds of the array. Nothing in the rest of this branch may touch Python.
        py::gil_scoped_release unlocked;
        // A uint16 or float32 layer is deep footage: kept at its depth, as render() keeps it.
        if (still.type == Layer::Type::Uint16) {
            request.deepLayer = DeepPlate(still);
        } else if (still.type == Layer::Type::Float32) {
            request.floatLayer = FloatPlate(still);
        } else {
            // The remaining layer type is reordered from RGBA into an ARGB image, which is moved
            // into the request.
            PrepareLayer(still);
            standalone::Image argb;
            standalone::RgbaToArgb(still.view, argb);
            request.layer = std::move(argb);
        }
    }

    standalone::PlannedJob planned;
    {
        // The inner block gives the GIL back before the warnings below are raised, and also when
        // PlanJob throws, so that the exception reaches pybind11 with the GIL held.
        py::gil_scoped_release unlocked;
        planned = standalone::PlanJob(request, nullptr);
    }
    // Any other outcome leaves nothing to run: the call returns without an error, before the
    // plan's warnings are shown and without calling progress.
    if (planned.outcome != standalone::PlannedJob::Outcome::Ready) return;
    // What the command prints as warnings and notes, said as Python says them.
    for (const auto* lines : {&planned.warnings, &planned.notes})
        for (const std::string& line : *lines)
            if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 1) != 0) throw py::error_already_set();

    // The callbacks capture this, total and progress by reference. That holds because RunJob is
    // called from this same function, so they outlive every use the job makes of them.
    Pending pending;
    const int total = planned.frames.count();
    standalone::JobEvents events;
    // Called while the GIL is released, so it is taken before progress runs. The test for None
    // comes first and only compares a pointer, which spares a job without a callback the wait for
    // the lock.
    events.frameWritten = [&](int written, int, const standalone::FrameTimes&) {
        if (progress.is_none()) return;
        py::gil_scoped_acquire locked;
        // Frames may still be reported after progress has raised, until the job acts on the stop;
        // progress is not called again for them.
        if (pending.error) return;
        try {
            progress(written, total);
        } catch (py::error_already_set& e) {
            // Kept rather than thrown, so that it does not unwind through the renderer; the next
            // stopRequested then answers true and ends the job.
            pending.error = std::move(e);
        }
    };
    // The job's own warnings while it runs (an opaque layer "Alpha Obstacle"
    // cannot steer by); a filter that makes them errors stops the job.
    events.warning = [&](const std::string& line) {
        py::gil_scoped_acquire locked;
        if (pending.error) return;
        // A nonzero result means that a Python exception is set. The default constructor of
        // error_already_set takes it over and clears Python's error indicator.
        if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 1) != 0) pending.error.emplace();
    };
    events.stopRequested = [&] {
        py::gil_scoped_acquire locked;
        // Python only notes a Ctrl-C while native code runs; this call runs the handler, which
        // normally raises KeyboardInterrupt. It does so only on Python's main thread and returns 0
        // on others.
        if (!pending.error && PyErr_CheckSignals() != 0) pending.error.emplace();
        // Also true for an exception kept by frameWritten or warning, which is how those stop the
        // job.
        return pending.error.has_value();
    };

    try {
        // Destroyed on leaving the try block, before a handler is entered, so the catch below
        // holds the GIL and may use the Python API.
        py::gil_scoped_release unlocked;
        standalone::RunJob(*planned.job, events);
    } catch (const standalone::Interrupted& e) {
        // Stopped from here: what the progress callback raised, or a
        // KeyboardInterrupt with the renderer's message (the frames kept).
        if (pending.error && !pending.error->matches(PyExc_KeyboardInterrupt))
            throw std::move(*pending.error);
        // Reached with a pending KeyboardInterrupt, or with nothing pending when the renderer
        // stopped of its own accord; both end as a KeyboardInterrupt carrying the renderer's text.
        PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
        throw py::error_already_set();
    }
    // A callback can raise after the last stop check, on the final frame for instance. RunJob then
    // returns normally, and the exception would be lost without this line.
    if (pending.error) throw std::move(*pending.error);
}

}  // namespace

void BindSequence(py::module_& m) {
    // The names must stay in the order of RenderSequence's parameters. None has a default, so the
    // caller passes every argument, with None for an option not given.
    m.def("_render_sequence", &RenderSequence, py::arg("effect"), py::arg("output"), py::arg("frames"),
          py::arg("layer"), py::arg("size"), py::arg("downsample"), py::arg("jobs"), py::arg("overwrite"),
          py::arg("skip_existing"), py::arg("fps"), py::arg("progress"), py::arg("matte"),
          py::arg("matte_channel"), py::arg("motion_blur"), py::arg("audio"), py::arg("codec"),
          py::arg("crf"), py::arg("bitrate"), py::arg("pix_fmt"), py::arg("react"),
          py::arg("strike_on_beats"), py::arg("track"), py::arg("track_offset"),
          "render_sequence()'s engine; see skyfork.render_sequence.");
    // Whether a file left under an output's name is a finished one, as
    // render_sequence(skip_existing=True) judges it: "missing", "whole",
    // "unfinished" (rendered again) or "not a file" (refused), and why.
    m.def(
        "_file_state",
        [](const py::object& path) {
            const standalone::FileCheck check = standalone::CheckWholeFile(PathFromPython(path, "path"));
            // Indexed by the value of check.state, so the order must match the enum's, and a state
            // added there needs a name here.
            static const char* const kNames[] = {"missing", "whole", "unfinished", "not a file"};
            return py::make_tuple(kNames[static_cast<int>(check.state)], check.why);
        },
        py::arg("path"));
    m.def("_cpu_count", [] { return standalone::UsableCpus(); });
    // The renderer's frames, chunks and names, for skyfork.dask: the same
    // rules as skyfork render --frames, --chunk and a frame pattern.
    m.def(
        "_frame_range",
        [](const py::object& frames) {
            // The pair includes both ends: range(0, 48) gives (0, 47), not (0, 48).
            const standalone::FrameRange range = FramesFromPython(frames);
            return py::make_tuple(range.first, range.last);
        },
        py::arg("frames"));
    m.def(
        "_chunks",
        [](int first, int last, const IntLike& countObject) {
            const int frames = last - first + 1;
            // There can be no more chunks than frames: 1 to 10 allows 1 to 10 chunks. For an empty
            // range, last below first, max keeps the bounds valid and only 1 is accepted.
            const int count = IntArgument(countObject.value, "chunks", 1, std::max(1, frames));
            py::list parts;
            for (int k = 0; k < count; ++k) {
                standalone::FrameRange part;
                // k counts from 0. A chunk for which ChunkOf returns false is left out, so the
                // list may be shorter than count.
                if (standalone::ChunkOf(standalone::FrameRange{first, last}, standalone::Chunk{k, count},
                                        part))
                    parts.append(py::make_tuple(part.first, part.last));
            }
            return parts;
        },
        py::arg("first"), py::arg("last"), py::arg("count"));
    m.def(
        "_frame_name",
        [](const py::object& pattern, int frame) {
            const std::string text = PathFromPython(pattern, "output");
            // Checked first, so that FrameFileName is only given a text that has a place for the
            // frame number.
            if (!standalone::HasFramePattern(text))
                throw py::value_error(
                    "output \"" + text +
                    "\" has no frame pattern: chunks write a sequence of files, so give a name "
                    "such as f_%04d.png");
            return standalone::FrameFileName(text, frame);
        },
        py::arg("pattern"), py::arg("frame"));
    m.def(
        "_is_temporary_of",
        [](const std::string& name, const py::object& path) {
            return standalone::IsTemporaryFileOf(name, PathFromPython(path, "path"));
        },
        py::arg("name"), py::arg("path"));
}

}  // namespace skyfork::python
