/*
 * Turns the crawl text into a rate and a clock unit, then uses both to move a state along with the
 * host's time. ParseCrawl returns a Crawl it has checked in full or throws through Refuse, so
 * CrawlState can divide by hostUnitsPerSecond, which parsing leaves at 1 or 1000. Nothing is kept
 * between calls.
 */
#include "crawl.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "filter_limits.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/text.h"

namespace skyfork::frei0r {
namespace {

using standalone::EqualNoCase;
using standalone::Trim;

// The reason lands in mid-message, so a non-empty one must bring its own "; " at the end.
[[noreturn]] void Refuse(std::string_view text, std::string_view why) {
    throw standalone::ValueError("bad value \"" + std::string(text) +
                                 "\" for \"crawl\": " + std::string(why) +
                                 "give states per second and the unit of the host's clock, \"24 s\" in MLT, "
                                 "Kdenlive, Shotcut and GStreamer or \"24 ms\" in ffmpeg 5.1, rate " +
                                 std::to_string(-static_cast<long>(kMaxCrawlRate)) + " to " +
                                 std::to_string(static_cast<long>(kMaxCrawlRate)) + "; empty for none");
}

}  // namespace

Crawl ParseCrawl(std::string_view raw) {
    std::string_view text = Trim(raw);
    Crawl crawl;
    if (text.empty()) return crawl;
    // The scan stops at the first character no number uses: "24ms" splits into "24" and "ms"
    // without a space.
    size_t end = 0;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == '-' ||
            text[end] == '+' || text[end] == 'e' || text[end] == 'E'))
        ++end;
    std::string number(text.substr(0, end));
    if (number.empty()) Refuse(raw, "");
    char* stop = nullptr;
    double rate = std::strtod(number.c_str(), &stop);
    // strtod must use up the whole run: "1-2" stops after the 1 and is refused, as is "1e999",
    // which overflows to infinity.
    if (stop != number.c_str() + number.size() || !std::isfinite(rate) || std::fabs(rate) > kMaxCrawlRate)
        Refuse(raw, "");
    std::string_view unit = Trim(text.substr(end));
    // Zero needs no unit, but "0 x" is still refused below.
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
    // With "24 ms", a time of 500 is 0.5 seconds, so 12 states past base before wrapping.
    const double seconds = std::isfinite(time) ? time / crawl.hostUnitsPerSecond : 0.0;
    return standalone::CrawlState(base, crawl.statesPerSecond, seconds, lo, hi);
}

}  // namespace skyfork::frei0r
