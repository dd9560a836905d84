// Tracking: a point of a clip followed forwards and backwards from the frame
// it was given on, as a track (point_track.h) that a render then keys a point
// from, so the bolt leaves a hand or hits a moving target. The one tracker
// under the command (skyfork track), the preview page and the Python module;
// they give what their user gave and show what comes back.
//
// Failures are the library's (errors.h): ValueError for what the user gave,
// found before anything is written; HostError for ffmpeg or the disk;
// Interrupted for a stop. Messages name the options as skyfork track spells
// them ("--point", "--frames").
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/point_track.h"

namespace skyfork::standalone {

// The patch followed: its sides, odd so that the point is its middle pixel.
constexpr Size kDefaultPatch{31, 31};
constexpr int32_t kMinPatchSide = 5;
constexpr int32_t kMaxPatchSide = 255;
// Tracking backwards reads the clip again in runs going back from the
// point's frame, each decoded forwards (ffmpeg seeks to its first frame) and
// kept as luma to be followed in reverse: a run holds at most this much, so
// a point picked late in a shot of any length is tracked in bounded memory.
// 512 MiB is 258 frames of 1080p, 64 of 4K: a run starts next to a keyframe
// where one lies within it, and else decodes what lies between the keyframe
// before and its start only to throw it away.
constexpr size_t kMaxHeldFrameBytes = static_cast<size_t>(512) << 20;

// What a front-end asks for, each part as its user gave it.
struct TrackRequest {
    std::string input;                    // a video or a numbered sequence
    std::string inputOption = "--input";  // what messages call input
    std::string point;                    // "X,Y@FRAME", pixels or "X%,Y%"; without @FRAME the first frame
    std::string frames;                   // "A-B"; "" for the whole clip
    std::string patch;                    // "W,H" or "WxH"; "" for kDefaultPatch
    std::string out;                      // the track file; "" to keep it in memory
    bool overwrite = false;
};

// A tracking job, checked and ready to run.
struct TrackPlan {
    InputSource input;
    FrameRange frames;
    int frame = 0;  // the point's
    double x = 0, y = 0;
    Size patch = kDefaultPatch;
    std::string out;
    bool overwrite = false;
    // The most the frames read back to track backwards hold at once (at
    // least one frame is read at a time, whatever this says).
    size_t heldBytes = kMaxHeldFrameBytes;
};

// Checks a request: the clip and its frames, the point within them and the
// frame, the patch, the output. Throws
// ValueError; nothing is read beyond what the clip holds, nothing written.
TrackPlan PlanTrack(const TrackRequest& request);

struct TrackEvents {
    // Each frame's position as it is found, forwards and backwards at once,
    // one call at a time: the frame, where, and how many of the frames are
    // done. May throw to stop the tracking (as a failure of that kind).
    std::function<void(int frame, const TrackedPosition& position, int done, int total)> positionFound;
    // Asked after every frame: true stops the tracking as a stop request does.
    std::function<bool()> stopRequested;
};

// Tracks every frame of the plan, and writes the track to plan.out when it
// names a file. Throws ValueError for a point with nothing to follow (a flat
// patch), HostError, or Interrupted; nothing is written then.
PointTrack RunTrack(const TrackPlan& plan, const TrackEvents& events = {});

}  // namespace skyfork::standalone
