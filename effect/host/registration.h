// The answer to PluginDataEntryFunction: offers the library's effects to the host.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

HxErr RegisterEffects(void* hostData, HxRegisterEffectFn registerEffect);

}  // namespace skyfork
