// The built plug-in, loaded once for the tests of a folder.
#pragma once

#include <memory>

#include "skyfork/standalone/effect.h"

namespace skyfork::standalone {

std::shared_ptr<const Effect> TheEffect();

}  // namespace skyfork::standalone
