// Which requests the preview server answers. A page on another site must not
// drive it (cross-site requests), nor a name that resolves to this machine
// after the fact (DNS rebinding): the Host header must name the address the
// server listens on, and a browser's Origin must be the page's own, that
// same Host. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace skyfork::preview {

struct Listening {
    std::string address;  // as given to --listen: "127.0.0.1", "::1", "0.0.0.0", "192.0.2.7"
    int port = 0;
};

// True for an address on this machine only (127.0.0.0/8, ::1, localhost).
bool IsLoopback(std::string_view address);
// True for an address that listens on every interface (0.0.0.0, ::).
bool IsWildcard(std::string_view address);

// Whether a Host header names the server: its port (or none on port 80), and
// on loopback "localhost", "127.0.0.1", "[::1]" or the address itself; on a
// wildcard address any IP address (names could be rebound) or "localhost";
// on any other address that address alone.
bool HostAllowed(const Listening& listening, std::string_view host);

// The reason a request is refused, or "" when it may be answered. host,
// origin and fetchSite are the raw Host, Origin and Sec-Fetch-Site headers
// ("" when absent). Browsers send Origin with every cross-origin request and
// every POST, and Sec-Fetch-Site with every request; a request without them
// comes from a program, not from a page.
std::string RefusalReason(const Listening& listening, std::string_view host, std::string_view origin,
                          std::string_view fetchSite);

}  // namespace skyfork::preview
