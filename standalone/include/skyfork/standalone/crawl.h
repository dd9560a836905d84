// The crawl: "Conductivity State" growing at a steady rate per second of
// video, as two keys on the rendered range. The shorthand every front-end
// offers for the one animation almost every bolt wants.
#pragma once

#include <vector>

#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// The declaration index of "Conductivity State" (its name may be translated).
constexpr int32_t kConductivityStateIndex = 4;

// Keys the state at first to its value in values and at last to that plus
// ratePerSecond * (last - first) / fps. Throws ValueError when the state
// already has keys, or when the crawl would leave the state's range.
void AddCrawl(const ValueSet& values, std::vector<Track>& tracks, double ratePerSecond, double fps, int first,
              int last);

}  // namespace skyfork::standalone
