// The crawl: "Conductivity State" growing at a steady rate per second of
// video, as two keys on the rendered range. The shorthand every front-end
// offers for the one animation almost every bolt wants.
#pragma once

#include <vector>

#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// Keys the state at first to its value in values and at last to that plus
// ratePerSecond * (last - first) / fps. Throws ValueError when the state
// already has keys, or when the crawl would leave the state's range.
void AddCrawl(const ValueSet& values, std::vector<Track>& tracks, double ratePerSecond, double fps, int first,
              int last);

// A crawl by a host's clock, for front-ends that are handed each frame's time
// instead of a range of frames: the state `seconds` into the video when it
// is base at 0, base + rate * seconds, brought back into [lo, hi] by
// wrapping around when a long clip runs past either end (the state's noise
// has no natural end, so wrapping keeps the bolts moving). A time or a state
// that is not finite gives base. Pure.
double CrawlState(double base, double ratePerSecond, double seconds, double lo, double hi);
// values' "Conductivity State" crawled that way, in place.
void ApplyCrawl(ValueSet& values, double ratePerSecond, double seconds);

// Crawl rates a front-end takes, in states per second: beyond this a frame
// would skip through the whole range at once.
constexpr double kMaxCrawlRate = 32767.0;

}  // namespace skyfork::standalone
