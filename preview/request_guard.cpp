#include "request_guard.h"

#include <algorithm>

#include <arpa/inet.h>

namespace skyfork::preview {
namespace {

bool Allowed(const std::vector<std::string>& allowed, std::string_view host) {
    return std::find(allowed.begin(), allowed.end(), host) != allowed.end();
}

}  // namespace

bool IsLoopback(std::string_view address) {
    if (address == "localhost" || address == "::1" || address == "[::1]") return true;
    in_addr v4{};
    std::string text(address);
    if (inet_pton(AF_INET, text.c_str(), &v4) != 1) return false;
    return (ntohl(v4.s_addr) >> 24) == 127;
}

std::vector<std::string> AllowedHosts(std::string_view listenAddress, int port) {
    std::vector<std::string> names;
    if (IsLoopback(listenAddress)) {
        names = {"localhost", "127.0.0.1", "[::1]"};
        if (listenAddress != "localhost" && listenAddress != "127.0.0.1" && listenAddress != "::1")
            names.emplace_back(listenAddress);
    } else {
        std::string address(listenAddress);
        if (address.find(':') != std::string::npos && address.front() != '[') address = "[" + address + "]";
        names = {address};
    }
    std::vector<std::string> hosts;
    for (const std::string& name : names) {
        hosts.push_back(name + ":" + std::to_string(port));
        if (port == 80) hosts.push_back(name);
    }
    return hosts;
}

std::string RefusalReason(const std::vector<std::string>& allowedHosts, std::string_view host,
                          std::string_view origin, std::string_view fetchSite) {
    if (host.empty()) return "no Host header";
    if (!Allowed(allowedHosts, host))
        return "Host \"" + std::string(host) +
               "\" is not this server; open the address skyfork preview printed";
    // "none" is the user typing the address; "same-origin" the page itself.
    if (!fetchSite.empty() && fetchSite != "same-origin" && fetchSite != "none")
        return "requests from other sites (" + std::string(fetchSite) + ") are not accepted";
    if (origin.empty()) return {};
    constexpr std::string_view kScheme = "http://";
    if (origin.substr(0, kScheme.size()) != kScheme || !Allowed(allowedHosts, origin.substr(kScheme.size())))
        return "requests from " + std::string(origin) +
               " are not accepted; only the preview page may send them";
    return {};
}

}  // namespace skyfork::preview
