// Which requests the preview server answers: the Host must be the address it
// listens on (no DNS rebinding), and a browser's Origin and Sec-Fetch-Site
// must say the request comes from the page itself (no cross-site requests).
#include <gtest/gtest.h>

#include "request_guard.h"

namespace skyfork::preview {
namespace {

struct Case {
    const char* listen;
    const char* host;
    const char* origin;
    const char* fetchSite;
    bool allowed;
};

const Case kCases[] = {
    // The page on loopback, by every loopback name.
    {"127.0.0.1", "127.0.0.1:8190", "", "", true},
    {"127.0.0.1", "localhost:8190", "http://localhost:8190", "same-origin", true},
    {"127.0.0.1", "[::1]:8190", "http://[::1]:8190", "same-origin", true},
    {"127.0.0.1", "127.0.0.1:8190", "", "none", true},
    {"127.0.0.2", "127.0.0.2:8190", "", "", true},
    {"::1", "[::1]:8190", "", "", true},
    // DNS rebinding: a foreign name resolving to this machine.
    {"127.0.0.1", "evil.example:8190", "http://evil.example:8190", "same-origin", false},
    {"127.0.0.1", "evil.example", "", "", false},
    {"127.0.0.1", "", "", "", false},
    {"127.0.0.1", "127.0.0.1.evil.example:8190", "", "", false},
    // The right host on another port is another server.
    {"127.0.0.1", "127.0.0.1:8191", "", "", false},
    {"127.0.0.1", "127.0.0.1", "", "", false},
    {"127.0.0.1", "127.0.0.1:8190x", "", "", false},
    // Cross-site requests to the right host.
    {"127.0.0.1", "127.0.0.1:8190", "http://evil.example", "", false},
    {"127.0.0.1", "127.0.0.1:8190", "null", "", false},
    {"127.0.0.1", "127.0.0.1:8190", "https://127.0.0.1:8190", "", false},
    {"127.0.0.1", "127.0.0.1:8190", "http://127.0.0.1:8191", "", false},
    {"127.0.0.1", "127.0.0.1:8190", "http://localhost:8190", "", false},  // another origin than the page's
    {"127.0.0.1", "127.0.0.1:8190", "", "cross-site", false},
    {"127.0.0.1", "127.0.0.1:8190", "", "same-site", false},
    // --listen on another address: only that address, not loopback names.
    {"192.0.2.7", "192.0.2.7:8190", "http://192.0.2.7:8190", "same-origin", true},
    {"192.0.2.7", "localhost:8190", "", "", false},
    {"192.0.2.7", "192.0.2.8:8190", "", "", false},
    // On every interface: any address of the machine, never a name.
    {"0.0.0.0", "192.0.2.7:8190", "http://192.0.2.7:8190", "same-origin", true},
    {"0.0.0.0", "localhost:8190", "", "", true},
    {"0.0.0.0", "[2001:db8::1]:8190", "", "", true},
    {"0.0.0.0", "myhost.example:8190", "", "", false},
    {"::", "[::1]:8190", "", "", true},
};

TEST(RequestGuard, AnswersOnlyThePageOnItsOwnAddress) {
    for (const Case& c : kCases) {
        std::string reason = RefusalReason(Listening{c.listen, 8190}, c.host, c.origin, c.fetchSite);
        EXPECT_EQ(reason.empty(), c.allowed)
            << "listen " << c.listen << ", Host \"" << c.host << "\", Origin \"" << c.origin
            << "\", Sec-Fetch-Site \"" << c.fetchSite << "\": " << reason;
    }
}

TEST(RequestGuard, PortEightyMayGoUnwritten) {
    EXPECT_EQ(RefusalReason(Listening{"127.0.0.1", 80}, "localhost", "http://localhost", ""), "");
}

TEST(RequestGuard, LoopbackAndWildcardAddresses) {
    for (const char* yes : {"127.0.0.1", "127.1.2.3", "localhost", "::1"})
        EXPECT_TRUE(IsLoopback(yes)) << yes;
    for (const char* no : {"0.0.0.0", "192.168.1.4", "::", "128.0.0.1", "localhost.evil.example", ""})
        EXPECT_FALSE(IsLoopback(no)) << no;
    EXPECT_TRUE(IsWildcard("0.0.0.0"));
    EXPECT_TRUE(IsWildcard("::"));
    EXPECT_FALSE(IsWildcard("127.0.0.1"));
}

}  // namespace
}  // namespace skyfork::preview
