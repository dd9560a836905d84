// The render command from start to end.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

HxErr RenderFrame(HxInData* in, HxOutData* out, HxParamList params, RasterView* output);

}  // namespace skyfork
