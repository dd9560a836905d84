// Following a patch of the picture from frame to frame by normalised
// cross-correlation (OpenCV's template matching): the patch as it looked on
// the frame before, found in a window around where its motion so far says it
// will be, then anchored to the patch as it looked on the reference frame
// so that small errors do not add up; the peak refined to a fraction of a
// pixel. Measured against OpenCV's KCF and CSRT trackers on the same clips
// (bench/track_bench.cpp), it is both the closest and the fastest.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/point_track.h"

namespace skyfork::standalone {

// A frame as the tracker sees it: one byte of luma a pixel, rows packed.
struct LumaFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

class PatchTracker {
public:
    // The patch of patch's size centred on (x, y), full-resolution pixels
    // with (0, 0) the top-left corner of the top-left pixel. Throws
    // ValueError when the patch does not lie wholly inside the frame or
    // holds no detail to follow (a flat colour).
    PatchTracker(const LumaFrame& reference, double x, double y, Size patch);
    ~PatchTracker();
    PatchTracker(PatchTracker&&) noexcept;
    PatchTracker& operator=(PatchTracker&&) noexcept;

    // Where the patch is on the next frame (of the reference's size): its
    // centre, how well the best match correlates (0 to 1), and lost when
    // that is too poor to trust, in which case the position is the last one
    // found and the search widens on the frames after.
    TrackedPosition Follow(const LumaFrame& next);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skyfork::standalone
