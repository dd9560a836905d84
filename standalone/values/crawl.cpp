/*
 * Moves the conductivity state steadily with time, in two ways. AddCrawl turns the rate into keys
 * on a track and refuses a crawl that would leave the valid range. ApplyCrawl instead changes the
 * value in place for one moment, through CrawlState, which wraps round the range rather than
 * refusing.
 */
#include "skyfork/standalone/crawl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "skyfork/standalone/effect_model.h"

namespace skyfork::standalone {

void AddCrawl(const ValueSet& values, std::vector<Track>& tracks, double ratePerSecond, double fps, int first,
              int last) {
    const ParamInfo& state = values.effect().params()[params::kConductivityState.index];
    const std::string name = state.displayName;
    if (!std::isfinite(ratePerSecond))
        throw ValueError("the crawl rate must be a number of \"" + name + "\" per second, e.g. 1.2");
    // Both checks above the first AddKey and the range check below throw before tracks is touched.
    if (std::any_of(tracks.begin(), tracks.end(),
                    [](const Track& t) { return t.index == params::kConductivityState.index; }))
        throw ValueError("a crawl and keys of \"" + name + "\" both given: drop the keys or the crawl");
    const double start = values.Get(params::kConductivityState.index).number;
    // At 1.2 per second and 24 fps, frames 0 to 48 add 1.2 * 48 / 24 = 2.4.
    const double end = start + ratePerSecond * static_cast<double>(last - first) / fps;
    if (end < state.validMin || end > state.validMax)
        throw ValueError("a crawl of " + FormatReal(ratePerSecond) + " per second takes \"" + name +
                         "\" from " + FormatReal(start) + " to " + FormatReal(end) + ", outside " +
                         FormatReal(state.validMin) + " to " + FormatReal(state.validMax) +
                         "; start elsewhere or crawl slower");
    AddKey(values, tracks, params::kConductivityState.index, Key{first, Value{start}});
    // A single-frame range has end equal to start, so one key is enough.
    if (last != first) AddKey(values, tracks, params::kConductivityState.index, Key{last, Value{end}});
}

double CrawlState(double base, double ratePerSecond, double seconds, double lo, double hi) {
    if (ratePerSecond == 0) return base;
    if (!std::isfinite(seconds)) seconds = 0;
    double state = base + ratePerSecond * seconds;
    if (!std::isfinite(state)) return base;
    const double span = hi - lo;
    if (!(span > 0)) return lo;
    if (state > hi || state < lo) {
        // fmod keeps the sign of its first argument, hence the added span: in 0 to 10, 11 wraps to
        // 1, and -1 to 9. A state exactly at hi is left there.
        state = std::fmod(state - lo, span);
        if (state < 0) state += span;
        state += lo;
    }
    return state;
}

void ApplyCrawl(ValueSet& values, double ratePerSecond, double seconds) {
    const ParamInfo& state = values.effect().params()[params::kConductivityState.index];
    Value v = values.Get(params::kConductivityState.index);
    v.number = CrawlState(v.number, ratePerSecond, seconds, state.validMin, state.validMax);
    // The result replaces the base, so seconds must count from the value now held in values.
    values.Set(params::kConductivityState.index, v);
}

}  // namespace skyfork::standalone
