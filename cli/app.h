// The skyfork command line: parses the arguments, runs one subcommand and
// returns the process exit code. Never throws.
#pragma once

namespace skyfork::cli {

int RunApp(int argc, char** argv);

}  // namespace skyfork::cli
