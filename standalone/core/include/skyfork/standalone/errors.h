// The three ways an operation of the host library ends other than done. Each
// carries a one-line message meant for the user; front-ends map them onto
// their host's outcomes (the command's exit codes 2, 1 and 130).
#pragma once

#include <stdexcept>
#include <string>

namespace skyfork::standalone {

// A failure of the plug-in, the effect, an encoder, the disk or the host
// itself: nothing the user typed was wrong. (A code returned by the effect's
// render comes back as a RenderResult; a render job turns it into this.)
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refused name, value, file or option from a user, a file or a host, found
// before anything was written. what() is one line: what was wrong and how to
// fix it.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stopped on request (stop.h: a terminating signal, a front-end's cancel):
// no partial file is left, and frames already finished are kept (the
// message says which).
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted; no output was written") {}
    explicit Interrupted(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace skyfork::standalone
