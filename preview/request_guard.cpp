/*
 * Decides from the headers alone whether a request may be answered. RefusalReason tests the Host
 * header first, then the fetch site, then the origin, and returns the first objection as text for
 * the client. HostAllowed splits the header into name and port and compares both with the
 * listening address, accepting more names on loopback and wildcard addresses.
 */
#include "request_guard.h"

#include <arpa/inet.h>

namespace skyfork::preview {
namespace {

bool IsIpv4(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool IsIpv6(const std::string& text) {
    in6_addr a{};
    return inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

// "name:port", "[v6]:port", or either without the port.
bool SplitHost(std::string_view host, std::string& name, std::string& port) {
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        // For "[::1]:8080" the bracket closes at 4, so the name is the 3 characters "::1" and the
        // rest is ":8080".
        name = std::string(host.substr(1, close - 1));
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        port = std::string(rest.empty() ? rest : rest.substr(1));
        return IsIpv6(name);
    }
    size_t colon = host.rfind(':');
    name = std::string(host.substr(0, colon));
    port = colon == std::string_view::npos ? std::string() : std::string(host.substr(colon + 1));
    // An IPv6 address without brackets is refused: "::1:8080" would split into "::1" and "8080",
    // which is ambiguous.
    return name.find(':') == std::string::npos;
}

}  // namespace

bool IsLoopback(std::string_view address) {
    std::string text(address);
    if (text == "localhost" || text == "::1" || text == "[::1]") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) != 1) return false;
    return (ntohl(v4.s_addr) >> 24) == 127;
}

bool IsWildcard(std::string_view address) {
    return address == "0.0.0.0" || address == "::" || address == "[::]";
}

bool HostAllowed(const Listening& listening, std::string_view host) {
    std::string name, port;
    if (!SplitHost(host, name, port)) return false;
    if (port.empty() ? listening.port != 80 : port != std::to_string(listening.port)) return false;
    std::string own = listening.address;
    // SplitHost returns names without brackets, so a listening address given as "[::1]" has to
    // lose its own before the comparison.
    if (own.size() > 2 && own.front() == '[') own = own.substr(1, own.size() - 2);
    if (IsLoopback(own)) return name == "localhost" || name == "127.0.0.1" || name == "::1" || name == own;
    if (IsWildcard(own)) return name == "localhost" || IsIpv4(name) || IsIpv6(name);
    return name == own;
}

std::string RefusalReason(const Listening& listening, std::string_view host, std::string_view origin,
                          std::string_view fetchSite) {
    if (host.empty()) return "no Host header";
    if (!HostAllowed(listening, host))
        return "Host \"" + std::string(host) +
               "\" is not this server; open the address skyfork preview printed";
    // "none" is the user typing the address; "same-origin" the page itself.
    if (!fetchSite.empty() && fetchSite != "same-origin" && fetchSite != "none")
        return "requests from other sites (" + std::string(fetchSite) + ") are not accepted";
    if (!origin.empty() && origin != "http://" + std::string(host))
        return "requests from " + std::string(origin) +
               " are not accepted; only the preview page may send them";
    return {};
}

}  // namespace skyfork::preview
