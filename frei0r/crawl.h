// The "crawl" parameter: "Conductivity State" advancing with the host's clock,
// so the bolts crawl without keyframes. frei0r defines the time passed to
// f0r_update in seconds, and MLT and GStreamer pass seconds; ffmpeg 5.1
// passes milliseconds. The text names the rate and the host's unit, and the
// unit must be said: a rate read in the wrong unit would run 1000 times too
// fast or too slow with nothing to show why.
//   "" or "0"           no crawl
//   "24 s"              24 states per second, host time in seconds
//   "24 ms"             24 states per second, host time in milliseconds
// Pure functions; safe on any thread.
#pragma once

#include <string_view>

namespace skyfork::frei0r {

struct Crawl {
    double statesPerSecond = 0;
    double hostUnitsPerSecond = 1;  // 1 for seconds, 1000 for milliseconds
};

// Throws standalone::ValueError with the accepted forms.
Crawl ParseCrawl(std::string_view text);

// The state at host time `time`: base + rate * seconds, brought back into
// [lo, hi] by wrapping around when a long clip runs past either end (the
// state's noise has no natural end, so wrapping keeps the bolts moving).
// A time that is not finite counts as 0.
double CrawlState(double base, const Crawl& crawl, double time, double lo, double hi);

}  // namespace skyfork::frei0r
