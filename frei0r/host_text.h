// A text parameter as a host hands it over. frei0r passes a string
// parameter as a pointer to a `char*`; GStreamer 1.22 (gstfrei0r.c, setting a
// property on an element that already has its instance, as Pitivi does while
// it plays) passes the `char*` itself. Read the one way, the other crashes
// the host, so the text is found without touching memory that is not there.
#pragma once

#include <optional>
#include <string>

namespace skyfork::frei0r {

// The text param stands for: the string its `char*` points at, or, where
// that pointer cannot be one (not a user-space address, or nothing readable
// there), the string at param itself. std::nullopt when neither is readable
// text of at most kMaxHostText bytes; "" for a null `char*`.
constexpr size_t kMaxHostText = 1 << 16;
std::optional<std::string> HostText(const void* param);

}  // namespace skyfork::frei0r
