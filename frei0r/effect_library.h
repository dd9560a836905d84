// The effect library that every adapter instance in the process shares:
// located and loaded on first use, kept until the adapter is unloaded.
// Library() is safe to call from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "param_table.h"
#include "skyfork/standalone/host.h"

namespace skyfork::frei0r {

struct EffectLibrary {
    std::unique_ptr<standalone::Plugin> plugin;  // null when no usable library was found
    std::vector<FreiParam> params;               // always holds preset and crawl
    std::string error;                           // why plugin is null: one line, for stderr
};

const EffectLibrary& Library();

// Loads from the first candidate that works, probing its parameters with a
// throw-away session. Never throws; a failure is described in error.
EffectLibrary LoadEffectLibrary(const std::vector<std::string>& candidates);

}  // namespace skyfork::frei0r
