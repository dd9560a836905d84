// FilterMain's routing of one host command. Called on the host's thread, one
// command at a time per effect instance.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

HxErr DispatchCommand(int32_t command, HxInData* in, HxOutData* out, HxParamList params, RasterView* output,
                      void* extra);

}  // namespace skyfork
