// Motion blur for a fast crawl: a frame as the average of renders at several
// instants within its shutter, so a bolt that moves a lot between frames
// reads as movement instead of flicker. Shared by every front-end that
// renders animations; plain values, safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

constexpr int kMaxMotionSamples = 64;

// samples renders per frame, spread over `shutter` of the interval between
// two frames (0.5 is a 180-degree shutter), centred on the frame.
struct Shutter {
    int samples = 1;
    double shutter = 0.5;
};

// "N" or "N:SHUTTER": N from 1 to 64, SHUTTER above 0 and at most 1.
// Throws ValueError.
Shutter ParseShutter(std::string_view text);

// The instants, in frames, of the samples of frame: frame + shutter *
// ((i + 0.5) / samples - 0.5) for i = 0 to samples - 1; one sample is the frame.
std::vector<double> SampleTimes(int frame, const Shutter& shutter);

// values with every track's value at a fractional instant: linear between
// the whole frames around it, as between keys; integer sliders rounded.
ValueSet ValuesAtTime(const ValueSet& values, const std::vector<Track>& tracks, double time);

// The average of frames of one size, weighted by alpha (what a camera's
// exposure adds up), in the effect's straight ARGB.
class FrameAverage {
public:
    // Throws HostError for a frame of another size than the first.
    void Add(const Image& frame);
    int count() const { return count_; }
    // Rounded to the nearest byte; transparent where every sample was.
    Image Result() const;

private:
    int32_t width_ = 0, height_ = 0;
    int count_ = 0;
    std::vector<uint32_t> sums_;  // per pixel: alpha, then red, green, blue times alpha
};

}  // namespace skyfork::standalone
