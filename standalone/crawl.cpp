/*
 * Moves the parameter at kConductivityStateIndex at a steady rate. AddCrawl expresses the motion
 * as keys on a track and refuses one that leaves the valid range, while ApplyCrawl sets the value
 * for a single moment through CrawlState, which wraps around the range instead.
 */
#include "skyfork/standalone/crawl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "skyfork/standalone/effect.h"

namespace skyfork::standalone {

void AddCrawl(const ValueSet& values, std::vector<Track>& tracks, double ratePerSecond, double fps, int first,
              int last) {
    const ParamInfo& state = values.effect().params()[kConductivityStateIndex];
    const std::string name = state.displayName;
    if (!std::isfinite(ratePerSecond))
        throw ValueError("the crawl rate must be a number of \"" + name + "\" per second, e.g. 1.2");
    if (std::any_of(tracks.begin(), tracks.end(),
                    [](const Track& t) { return t.index == kConductivityStateIndex; }))
        throw ValueError("a crawl and keys of \"" + name + "\" both given: drop the keys or the crawl");
    const double start = values.Get(kConductivityStateIndex).number;
    // Frames become seconds through fps: 1.2 per second over 60 frames at 30 fps adds 2.4.
    const double end = start + ratePerSecond * static_cast<double>(last - first) / fps;
    if (end < state.validMin || end > state.validMax)
        throw ValueError("a crawl of " + FormatReal(ratePerSecond) + " per second takes \"" + name +
                         "\" from " + FormatReal(start) + " to " + FormatReal(end) + ", outside " +
                         FormatReal(state.validMin) + " to " + FormatReal(state.validMax) +
                         "; start elsewhere or crawl slower");
    AddKey(values, tracks, kConductivityStateIndex, Key{first, Value{start}});
    // A single-frame range gets one key, since both would fall on the same frame.
    if (last != first) AddKey(values, tracks, kConductivityStateIndex, Key{last, Value{end}});
}

double CrawlState(double base, double ratePerSecond, double seconds, double lo, double hi) {
    if (ratePerSecond == 0) return base;
    if (!std::isfinite(seconds)) seconds = 0;
    double state = base + ratePerSecond * seconds;
    if (!std::isfinite(state)) return base;
    const double span = hi - lo;
    // Written as a negation so that a NaN span is caught too.
    if (!(span > 0)) return lo;
    if (state > hi || state < lo) {
        // fmod keeps the sign of its first operand, so a negative remainder is lifted by one span:
        // in 0 to 10, 23 gives 3 and -3 gives 7. A state exactly at hi stays there.
        state = std::fmod(state - lo, span);
        if (state < 0) state += span;
        state += lo;
    }
    return state;
}

void ApplyCrawl(ValueSet& values, double ratePerSecond, double seconds) {
    const ParamInfo& state = values.effect().params()[kConductivityStateIndex];
    Value v = values.Get(kConductivityStateIndex);
    v.number = CrawlState(v.number, ratePerSecond, seconds, state.validMin, state.validMax);
    values.Set(kConductivityStateIndex, v);
}

}  // namespace skyfork::standalone
