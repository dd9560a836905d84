/*
 * Turns the crawl text into a rate and a clock unit, then turns those, a base state and a host
 * time into the state for one frame. Nothing is kept between calls: the caller holds the Crawl and
 * passes it back in. Refused text throws before a Crawl is returned, so the caller's earlier one
 * stays usable.
 */
#include "crawl.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/text.h"

namespace skyfork::frei0r {
namespace {

using standalone::EqualNoCase;
using standalone::Trim;

// Beyond this a frame would skip through the whole range at once.
constexpr double kMaxRate = 32767.0;

[[noreturn]] void Refuse(std::string_view text, std::string_view why) {
    throw standalone::ValueError("bad value \"" + std::string(text) +
                                 "\" for \"crawl\": " + std::string(why) +
                                 "give states per second and the unit of the host's clock, \"24 s\" in MLT, "
                                 "Kdenlive, Shotcut and GStreamer or \"24 ms\" in ffmpeg 5.1, rate -32767 to "
                                 "32767; empty for none");
}

}  // namespace

Crawl ParseCrawl(std::string_view raw) {
    std::string_view text = Trim(raw);
    Crawl crawl;
    if (text.empty()) return crawl;
    size_t end = 0;
    // The run is gathered by character alone, in whatever order; strtod must then use all of it,
    // so "1-2" is refused although each character fits.
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == '-' ||
            text[end] == '+' || text[end] == 'e' || text[end] == 'E'))
        ++end;
    std::string number(text.substr(0, end));
    if (number.empty()) Refuse(raw, "");
    char* stop = nullptr;
    double rate = std::strtod(number.c_str(), &stop);
    if (stop != number.c_str() + number.size() || !std::isfinite(rate) || std::fabs(rate) > kMaxRate)
        Refuse(raw, "");
    std::string_view unit = Trim(text.substr(end));
    // Zero needs no unit because no clock can change it; "0 min" still falls through and is
    // refused.
    if (unit.empty() && rate == 0) return crawl;
    if (unit.empty())
        Refuse(raw, "the unit is missing; ");
    else if (EqualNoCase(unit, "s"))
        crawl.hostUnitsPerSecond = 1;
    else if (EqualNoCase(unit, "ms"))
        crawl.hostUnitsPerSecond = 1000;
    else
        Refuse(raw, "");
    crawl.statesPerSecond = rate;
    return crawl;
}

double CrawlState(double base, const Crawl& crawl, double time, double lo, double hi) {
    if (crawl.statesPerSecond == 0) return base;
    double seconds = std::isfinite(time) ? time / crawl.hostUnitsPerSecond : 0.0;
    double state = base + crawl.statesPerSecond * seconds;
    if (!std::isfinite(state)) return base;
    double span = hi - lo;
    if (!(span > 0)) return lo;
    // With lo 0 and hi 100, 250 wraps to 50; -30 leaves fmod at -30, so the span is added to give
    // 70. A state exactly at hi is kept, not folded to lo.
    if (state > hi || state < lo) {
        state = std::fmod(state - lo, span);
        if (state < 0) state += span;
        state += lo;
    }
    return state;
}

}  // namespace skyfork::frei0r
