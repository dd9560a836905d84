// Tracking jobs: the request checked, then the point followed forwards on
// this thread as the clip is decoded, and backwards on another through runs
// of the frames before it, each read from its first and followed from its
// last, so that memory stays bounded however late the point's frame.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "luma_frames.h"
#include "skyfork/standalone/patch_tracker.h"
#include "skyfork/standalone/stop.h"
#include "skyfork/standalone/text.h"
#include "skyfork/standalone/track_file.h"
#include "skyfork/standalone/tracking.h"

namespace skyfork::standalone {
namespace {

// A coordinate "12.5" or "40%"; percent is of side.
bool ParseCoordinate(std::string_view text, int32_t side, double& value) {
    text = Trim(text);
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) text.remove_suffix(1);
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end || !std::isfinite(value)) return false;
    if (percent) value = value / 100.0 * side;
    return true;
}

void ParsePoint(const std::string& text, const InputSource& input, FrameRange frames, TrackPlan& plan) {
    const std::string origin = "--point \"" + text + "\"";
    const std::string form = "expected X,Y@FRAME, e.g. 640,360@0 (pixels, or 50%,50%@0)";
    const size_t at = text.rfind('@');
    const std::string where = text.substr(0, at);
    const size_t comma = where.find(',');
    if (comma == std::string::npos ||
        !ParseCoordinate(std::string_view(where).substr(0, comma), input.size.width, plan.x) ||
        !ParseCoordinate(std::string_view(where).substr(comma + 1), input.size.height, plan.y))
        throw ValueError(origin + ": " + form);
    plan.frame = frames.first;
    if (at != std::string::npos) {
        const std::string_view frameText = Trim(std::string_view(text).substr(at + 1));
        const char* end = frameText.data() + frameText.size();
        auto [ptr, error] = std::from_chars(frameText.data(), end, plan.frame);
        if (frameText.empty() || error != std::errc() || ptr != end) throw ValueError(origin + ": " + form);
    }
    if (plan.frame < frames.first || plan.frame > frames.last)
        throw ValueError(origin + ": frame " + std::to_string(plan.frame) +
                         " is not among the tracked frames " + std::to_string(frames.first) + "-" +
                         std::to_string(frames.last) + "; give the point on one of them");
    if (plan.x < 0 || plan.y < 0 || plan.x >= input.size.width || plan.y >= input.size.height)
        throw ValueError(origin + ": " + FormatReal(plan.x) + "," + FormatReal(plan.y) +
                         " lies outside the " + std::to_string(input.size.width) + "x" +
                         std::to_string(input.size.height) + " frame; give a point on the picture");
}

Size ParsePatch(const std::string& text) {
    if (text.empty()) return kDefaultPatch;
    const size_t split = text.find_first_of(",xX");
    int32_t w = 0, h = 0;
    const auto whole = [](std::string_view part, int32_t& value) {
        part = Trim(part);
        const char* end = part.data() + part.size();
        auto [ptr, error] = std::from_chars(part.data(), end, value);
        return !part.empty() && error == std::errc() && ptr == end;
    };
    if (split == std::string::npos || !whole(std::string_view(text).substr(0, split), w) ||
        !whole(std::string_view(text).substr(split + 1), h))
        throw ValueError("bad --size \"" + text + "\": give the patch followed as W,H in pixels, e.g. 31,31");
    if (w < kMinPatchSide || h < kMinPatchSide || w > kMaxPatchSide || h > kMaxPatchSide)
        throw ValueError("--size " + text + " is out of range: each side of the patch must be " +
                         std::to_string(kMinPatchSide) + " to " + std::to_string(kMaxPatchSide) + " pixels");
    return Size{w, h};
}

void CheckOut(const std::string& out, bool overwrite) {
    struct stat info {};
    if (::lstat(out.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw ValueError("--out \"" + out + "\" is a folder; give a file name");
        if (!overwrite) throw ValueError("--out \"" + out + "\" exists; add -y to replace it");
    }
    const size_t slash = out.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw ValueError("--out \"" + out + "\": the folder \"" + folder + "\" does not exist");
}

// Where the run of the way back that ends on frame last starts: as far back
// as heldFrames reach, and, when the run has to seek, just after a keyframe
// where one lies within it (ffmpeg's seek decodes from the keyframe at or
// before the frame asked for, and a run starting on one would be sought a
// hair before it, from the keyframe before).
int RunStart(int last, int heldFrames, int firstTracked, const std::vector<int>& keyframes) {
    const int first = std::max(firstTracked, last - heldFrames + 1);
    const auto key = std::lower_bound(keyframes.begin(), keyframes.end(), first - 1);
    if (first > firstTracked && key != keyframes.end() && *key + 1 <= last) return *key + 1;
    return first;
}

}  // namespace

TrackPlan PlanTrack(const TrackRequest& request) {
    if (request.input.empty())
        throw ValueError("tracking needs a clip: give " + request.inputOption +
                         " CLIP (a video or a sequence)");
    if (request.point.empty()) throw ValueError("tracking needs a point: give --point X,Y@FRAME");
    TrackPlan plan;
    plan.out = request.out;
    plan.overwrite = request.overwrite;
    plan.input = InputSource::Open(request.input, "input", request.inputOption);
    if (!plan.input.perFrame())
        throw ValueError("input \"" + request.input +
                         "\" is a still picture; a point is followed through a video or a numbered sequence");
    plan.frames = request.frames.empty() ? plan.input.available : ParseFrameRange(request.frames);
    if (plan.frames.count() > kMaxTrackFrames)
        throw ValueError("--frames " + request.frames + " holds " + std::to_string(plan.frames.count()) +
                         " frames, more than the " + std::to_string(kMaxTrackFrames) +
                         " a track holds; track the shot in parts");
    plan.input.Prepare(plan.frames);
    ParsePoint(request.point, plan.input, plan.frames, plan);
    plan.patch = ParsePatch(request.patch);
    const double halfW = plan.patch.width / 2.0, halfH = plan.patch.height / 2.0;
    if (std::lround(plan.x - halfW) < 0 || std::lround(plan.y - halfH) < 0 ||
        std::lround(plan.x - halfW) + plan.patch.width > plan.input.size.width ||
        std::lround(plan.y - halfH) + plan.patch.height > plan.input.size.height)
        throw ValueError("--point \"" + request.point + "\": the " + std::to_string(plan.patch.width) + "x" +
                         std::to_string(plan.patch.height) +
                         " patch around it leaves the frame; pick a point " +
                         "further in or a smaller patch (--size)");
    if (!plan.out.empty()) CheckOut(plan.out, plan.overwrite);
    return plan;
}

PointTrack RunTrack(const TrackPlan& plan, const TrackEvents& events) {
    PointTrack track;
    track.first = plan.frames.first;
    track.size = plan.input.size;
    track.referenceFrame = plan.frame;
    track.referenceX = plan.x;
    track.referenceY = plan.y;
    track.positions.resize(static_cast<size_t>(plan.frames.count()));

    const size_t frameBytes =
        static_cast<size_t>(plan.input.size.width) * static_cast<size_t>(plan.input.size.height);
    const int heldFrames = static_cast<int>(
        std::clamp<size_t>(plan.heldBytes / std::max<size_t>(1, frameBytes), 1, kMaxTrackFrames));
    // Where a run may start without decoding what comes before it: a
    // video's keyframes, as frame numbers.
    std::vector<int> keyframes;
    if (plan.input.kind == InputSource::Kind::Video)
        for (int k : plan.input.videoInfo().keyframes)
            keyframes.push_back(plan.input.available.first + k);

    std::mutex reporting;
    std::atomic<bool> stop{false};
    int done = 0;
    const int total = plan.frames.count();
    // True once the tracking is to stop. Called with reporting held.
    const auto stopping = [&] {
        if (StopRequested() || (events.stopRequested && events.stopRequested())) stop = true;
        return stop.load();
    };
    // Reads frames into run; false once the tracking is to stop.
    const std::string ended = "input \"" + plan.input.path + "\" ended before frame ";
    const auto read = [&](LumaFrames& reading, std::vector<LumaFrame>& run) {
        for (LumaFrame& frame : run) {
            if (!reading.Next(frame)) throw HostError(ended + std::to_string(reading.position()));
            std::lock_guard<std::mutex> lock(reporting);
            if (stopping()) return false;
        }
        return true;
    };

    // The run of the way back nearest the point and the way forwards are
    // one reading: from that run's first frame through the point's to the
    // last. A clip whose frames before the point fit in a run is read once.
    int last = plan.frame - 1;
    int first =
        last < plan.frames.first ? plan.frame : RunStart(last, heldFrames, plan.frames.first, keyframes);
    LumaFrames frames(plan.input, first);
    std::vector<LumaFrame> run(static_cast<size_t>(plan.frame - first));
    if (!read(frames, run)) throw Interrupted("interrupted; no track was written");
    LumaFrame reference;
    if (!frames.Next(reference)) throw HostError(ended + std::to_string(plan.frame));
    PatchTracker forward(reference, plan.x, plan.y, plan.patch);
    PatchTracker backward = PatchTracker(reference, plan.x, plan.y, plan.patch);

    // Records a frame's position and tells the front-end; false once the
    // tracking is to stop.
    const auto found = [&](int frame, const TrackedPosition& position) {
        track.positions[static_cast<size_t>(frame - track.first)] = position;
        std::lock_guard<std::mutex> lock(reporting);
        if (stop) return false;
        ++done;
        if (events.positionFound) events.positionFound(frame, position, done, total);
        return !stopping();
    };

    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(reporting);
        if (!failure) failure = error;
        stop = true;
    };
    try {
        found(plan.frame, TrackedPosition{plan.x, plan.y, 1, false});
    } catch (...) {
        fail(std::current_exception());
    }
    std::thread backwards([&] {
        try {
            // Each run followed back from its last frame, each frame let go
            // once followed; then the run before it read.
            while (last >= plan.frames.first && !stop) {
                for (int frame = last; frame >= first; --frame) {
                    LumaFrame& held = run[static_cast<size_t>(frame - first)];
                    const TrackedPosition position = backward.Follow(held);
                    held = LumaFrame{};
                    if (!found(frame, position)) return;
                }
                last = first - 1;
                if (last < plan.frames.first) break;
                first = RunStart(last, heldFrames, plan.frames.first, keyframes);
                run.resize(static_cast<size_t>(last - first + 1));
                LumaFrames reading(plan.input, first);
                if (!read(reading, run)) return;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    try {
        LumaFrame next;
        for (int frame = plan.frame + 1; frame <= plan.frames.last && !stop; ++frame) {
            if (!frames.Next(next)) throw HostError(ended + std::to_string(frame));
            if (!found(frame, forward.Follow(next))) break;
        }
    } catch (...) {
        fail(std::current_exception());
    }
    backwards.join();
    if (failure) std::rethrow_exception(failure);
    if (stop) throw Interrupted("interrupted; no track was written");
    if (!plan.out.empty()) WritePointTrack(plan.out, track, plan.overwrite);
    return track;
}

}  // namespace skyfork::standalone
