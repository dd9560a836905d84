// The command's exit codes, one per way a subcommand ends: the host
// library's exceptions (skyfork/standalone/errors.h) mapped by RunApp, each
// with one line on stderr.
#pragma once

namespace skyfork::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;        // HostError: the plug-in, effect, an encoder or the disk failed
constexpr int kExitUsage = 2;          // ValueError: the arguments, files or values; nothing written
constexpr int kExitInterrupted = 130;  // Interrupted by SIGINT (128 + the signal for others)

}  // namespace skyfork::cli
