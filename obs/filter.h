// The "Skyfork Lightning" filter: an asynchronous video filter that paints
// the bolts into each CPU frame of the source it is on, on the effect's
// threads, the conductivity crawling with the source's timestamps.
#pragma once

#include <obs-module.h>

#include <memory>

#include "skyfork/standalone/effect.h"

namespace skyfork::obs {

// The filter's description for obs_register_source; effect outlives every
// filter made from it (the module keeps it until it is unloaded).
obs_source_info FilterInfo();
void SetFilterEffect(std::shared_ptr<const standalone::Effect> effect);

}  // namespace skyfork::obs
