// The two kinds of failure the standalone host library reports. Both carry a
// one-line message meant for the user.
#pragma once

#include <stdexcept>

namespace skyfork::standalone {

// A failure of the plug-in or of the host itself (not a code returned by the
// effect's render, which comes back as a RenderResult).
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refused name or value from a user, a file or a host. what() is one line:
// what was wrong and how to fix it.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace skyfork::standalone
