// The outcomes of a command other than success, by exit code. Thrown inside
// the command and turned into one line on stderr by RunApp.
#pragma once

#include <stdexcept>
#include <string>

namespace skyfork::cli {

// Exit 2: the user's arguments, files or values are at fault; nothing written.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit 1: the plug-in, the effect or an encoder failed.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit 130: stopped by SIGINT or SIGTERM; no partial file left, frames
// already finished are kept (the message says which).
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted; no output was written") {}
    explicit Interrupted(const std::string& what) : std::runtime_error(what) {}
};

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

}  // namespace skyfork::cli
