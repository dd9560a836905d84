#include "report.h"

#include <cstdio>

#include "filter_limits.h"

namespace skyfork::frei0r {

void Report(const std::string& message) {
    // One call per line keeps lines whole when several instances write at once.
    std::fprintf(stderr, "skyfork (frei0r): %s\n", message.c_str());
}

void Reporter::Say(const std::string& message) {
    if (said_.count(message) != 0) return;
    if (said_.size() >= kMaxRememberedMessages) said_.clear();
    said_.insert(message);
    Report(message);
}

}  // namespace skyfork::frei0r
