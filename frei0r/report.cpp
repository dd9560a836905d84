#include "report.h"

#include <cstdio>

namespace skyfork::frei0r {
namespace {

// Bounds the memory of a host that sets a new bad value every frame.
constexpr size_t kMaxRemembered = 256;

}  // namespace

void Report(const std::string& message) {
    // One call per line keeps lines whole when several instances write at once.
    std::fprintf(stderr, "skyfork (frei0r): %s\n", message.c_str());
}

void Reporter::Say(const std::string& message) {
    if (said_.count(message) != 0) return;
    if (said_.size() >= kMaxRemembered) said_.clear();
    said_.insert(message);
    Report(message);
}

}  // namespace skyfork::frei0r
