// Which requests the preview server answers. A page on another site must not
// drive it (cross-site requests), nor a name that resolves to this machine
// after the fact (DNS rebinding): the Host header must name the address the
// server listens on, and a browser's Origin must be that same address.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skyfork::preview {

// Host header values the server accepts: "localhost", "127.0.0.1" and "[::1]"
// on loopback, else the --listen address; each with ":port" (bare too on 80).
std::vector<std::string> AllowedHosts(std::string_view listenAddress, int port);

// The reason a request is refused, or "" when it may be answered. host,
// origin and fetchSite are the raw Host, Origin and Sec-Fetch-Site headers
// ("" when absent). Browsers send Origin with every cross-origin request and
// every POST, and Sec-Fetch-Site with every request; a request without them
// comes from a program, not from a page.
std::string RefusalReason(const std::vector<std::string>& allowedHosts, std::string_view host,
                          std::string_view origin, std::string_view fetchSite);

// True for an address on this machine only (127.0.0.0/8, ::1, localhost).
bool IsLoopback(std::string_view address);

}  // namespace skyfork::preview
