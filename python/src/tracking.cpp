/*
 * Turns the arguments of a Python call into a TrackRequest, runs the tracker without the GIL and
 * copies the positions found into a numpy array. The callbacks take the GIL back to report
 * progress and to look for Ctrl-C. What they raise is kept in pending, which stops the tracker,
 * and is thrown once it has returned.
 */
#include "tracking.h"

#include <optional>

#include <pybind11/numpy.h>

#include "effect_object.h"
#include "module_limits.h"
#include "py_values.h"
#include "skyfork/standalone/tracking.h"

namespace py = pybind11;

namespace skyfork::python {
namespace {

// A coordinate as the command takes it: a number of pixels, or "40%".
std::string CoordinateText(const py::handle& value, const char* name) {
    // A text goes through as it stands, with no check here that it is a number or a percentage.
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    return standalone::FormatReal(RealArgument(value, name));
}

// Returns one row per position with five columns: frame, x, y, confidence and lost.
py::array_t<double> Track(const py::object& clip, const py::object& point, const py::object& frame,
                          const py::object& frames, const py::object& size, const py::object& out,
                          bool overwrite, const py::object& progress) {
    standalone::TrackRequest request;
    request.input = PathFromPython(clip, "clip");
    request.inputOption = "clip";
    // The test for str keeps out a text such as "40", a sequence of length 2 that would be read as
    // the point ("4", "0").
    if (!py::isinstance<py::sequence>(point) || py::isinstance<py::str>(point) || py::len(point) != 2)
        throw py::type_error("track() needs point=(x, y): pixels, or percentages of the frame as \"40%\"");
    const py::sequence xy = point.cast<py::sequence>();
    request.point = CoordinateText(xy[0], "point x") + "," + CoordinateText(xy[1], "point y");
    // The frame is appended to the point: ("50%", "40%") with frame 12 becomes "50%,40%@12".
    // Without a frame there is no "@" part.
    if (!frame.is_none()) request.point += "@" + std::to_string(IntArgument(frame, "frame", 0, kMaxFrame));
    if (!frames.is_none()) {
        const standalone::FrameRange range = FramesFromPython(frames);
        request.frames = std::to_string(range.first) + "-" + std::to_string(range.last);
    }
    if (!size.is_none()) {
        int32_t width, height;
        SizeFromPython(size, width, height);
        // Joined by a comma, not the "x" a sequence's size takes: (64, 48) gives "64,48".
        request.patch = std::to_string(width) + "," + std::to_string(height);
    }
    if (!out.is_none()) request.out = PathFromPython(out, "out");
    request.overwrite = overwrite;

    std::optional<py::error_already_set> pending;
    standalone::TrackEvents events;
    events.positionFound = [&](int, const standalone::TrackedPosition&, int done, int total) {
        if (progress.is_none()) return;
        py::gil_scoped_acquire locked;
        if (pending) return;
        try {
            progress(done, total);
        } catch (py::error_already_set& e) {
            pending = std::move(e);
        }
    };
    events.stopRequested = [&] {
        py::gil_scoped_acquire locked;
        // With pending already set, signals are not checked again, so a later Ctrl-C cannot
        // replace the first exception.
        if (!pending && PyErr_CheckSignals() != 0) pending.emplace();
        return pending.has_value();
    };
    standalone::PointTrack track;
    try {
        py::gil_scoped_release unlocked;
        // Planning happens inside the try as well, so an Interrupted from either call is handled
        // below.
        track = standalone::RunTrack(standalone::PlanTrack(request), events);
    } catch (const standalone::Interrupted&) {
        // A kept exception, KeyboardInterrupt included, takes the place of Interrupted; with none
        // kept, Interrupted goes on unchanged.
        if (pending) throw std::move(*pending);
        throw;
    }
    // Catches an exception raised too late to stop the tracker, such as one from progress at the
    // last position.
    if (pending) throw std::move(*pending);

    py::array_t<double> rows({static_cast<py::ssize_t>(track.positions.size()), py::ssize_t{5}});
    auto cells = rows.mutable_unchecked<2>();
    for (size_t i = 0; i < track.positions.size(); ++i) {
        const standalone::TrackedPosition& p = track.positions[i];
        const auto row = static_cast<py::ssize_t>(i);
        // Positions are one per frame from track.first on: if that is 10, row 3 is frame 13.
        cells(row, 0) = track.first + static_cast<double>(i);
        cells(row, 1) = p.x;
        cells(row, 2) = p.y;
        cells(row, 3) = p.confidence;
        // The array holds only doubles, so the flag is stored as 1 or 0.
        cells(row, 4) = p.lost ? 1.0 : 0.0;
    }
    return rows;
}

}  // namespace

void BindTracking(py::module_& m) {
    m.def("_track", &Track, py::arg("clip"), py::arg("point"), py::arg("frame"), py::arg("frames"),
          py::arg("size"), py::arg("out"), py::arg("overwrite"), py::arg("progress"),
          "track()'s engine; see skyfork.track.");
}

}  // namespace skyfork::python
