// A point followed through footage: where it is on every frame of a range,
// how sure the tracker was of each position, and the frames where it lost
// what it followed. Made by the tracker (tracking.h) or read from elsewhere,
// then keyed onto a point parameter so the bolt follows what moves.
//
// Three forms are read, told apart by their text:
//   our own JSON, as the tracker writes it ("format": "skyfork-track"):
//     {"format": "skyfork-track", "version": 1, "width": 1920, "height": 1080,
//      "first": 0, "reference": {"frame": 0, "x": 960, "y": 540},
//      "points": [[960, 540, 1], [962.5, 541, 0.97], ...],   x, y, confidence
//      "lost": [17, 18]}
//   Blender's tracking markers, as python/examples/blender_track_export.py
//   writes them ("format": "blender-markers"): positions as Blender holds
//   them, a fraction of the frame from its bottom-left corner, and the
//   video's frame numbers counted from 0;
//   CSV, one "frame,x,y" row per frame in pixels (a header row, blank lines
//   and "#" comments are skipped; ';' and tabs separate as well as ',').
// A frame a CSV or Blender track has no position for counts as lost.
// Plain values; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// The most frames a track holds: an hour at 60 frames per second, one key
// each when keyed.
constexpr int kMaxTrackFrames = 216000;
// The largest track file taken (a full-length track in our JSON is about
// 30 bytes a frame).
constexpr size_t kMaxTrackBytes = static_cast<size_t>(64) << 20;
// Confidence of a position: 0 (a guess) to 1 (certain).
constexpr double kMinConfidence = 0;
constexpr double kMaxConfidence = 1;

struct TrackedPosition {
    double x = 0, y = 0;    // full-resolution pixels of the frame
    double confidence = 1;  // kMinConfidence to kMaxConfidence
    bool lost = false;      // not found: x, y hold the last position found
};

struct PointTrack {
    int first = 0;                           // frame of positions[0]
    std::vector<TrackedPosition> positions;  // one per frame from first on
    Size size;                               // the frames' size; 0 x 0 when unknown (CSV)
    // Where the point was given: the frame the tracker started from.
    int referenceFrame = 0;
    double referenceX = 0, referenceY = 0;

    int last() const { return first + static_cast<int>(positions.size()) - 1; }
    FrameRange frames() const { return FrameRange{first, last()}; }
    const TrackedPosition& at(int frame) const { return positions.at(static_cast<size_t>(frame - first)); }
    std::vector<int> LostFrames() const;
};

// Reads a track in any of the three forms. origin names it in messages (the
// file). Throws ValueError "origin: what was wrong" for text of no known
// form, a position that is not a finite number, frames out of order, more
// than kMaxTrackFrames frames, or no position found at all.
PointTrack ParsePointTrack(const std::string& text, const std::string& origin);

// The track in our own JSON form; ParsePointTrack gives it back exactly.
std::string PointTrackJson(const PointTrack& track);

// Lost positions made to hold: each lost frame takes the last position found
// before it, or, before the first one found, the first found.
void HoldLostPositions(PointTrack& track);

// Keys the point parameter `index` on every frame of `frames` at the track's
// position plus (dx, dy), in full-resolution pixels, replacing keys there.
// layer: the size of the rendered frames; a track of a known size must have
// been made on frames of that size. Throws ValueError naming origin when the
// parameter is no point, when the track does not hold every frame of
// frames, or when its size differs. Returns the lost frames among frames.
std::vector<int> KeyPointTrack(const ValueSet& values, std::vector<Track>& tracks, int32_t index,
                               const PointTrack& track, double dx, double dy, FrameRange frames, Size layer,
                               const std::string& origin);

// "12, 14-16, 40" for frames in ascending order: the lost frames in a warning,
// at most kMaxFramesNamed runs of them, then how many more.
constexpr size_t kMaxFramesNamed = 8;
std::string FramesText(const std::vector<int>& frames);

}  // namespace skyfork::standalone
