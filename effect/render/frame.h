// The render command from start to end.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

// CmdRender on the host's thread. Returns 0, 4 when a pass's queue cannot be
// allocated, HxErrMissingRecord without an output image, or the non-zero code
// of CopyImage, FillImage or PollAbort unchanged. The output record is not used.
HxErr RenderFrame(HxInData* in, HxOutData* out, HxParamList params, RasterView* output);

}  // namespace skyfork
