// Loading the effect for a command.
#pragma once

#include <memory>
#include <string>

#include "skyfork/standalone/effect.h"

namespace skyfork::cli {

// Loads and sets up the effect as Effect::Locate finds it: the library
// --plugin names, else $SKYFORK_PLUGIN, else the first of the places beside
// the command that loads, with the catalogue ("" for none), its renders
// using threads as given. Throws
// standalone::HostError that says how to point the command at the library, or
// standalone::ValueError for a catalogue it cannot read.
std::shared_ptr<const standalone::Effect> LoadEffect(const std::string& explicitPath,
                                                     const std::string& catalogue,
                                                     standalone::RenderThreads threads = {});

}  // namespace skyfork::cli
