// CmdParamsSetup: declares the thirty parameters to the host, in table order.
// Called through DispatchCommand on the host's thread.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

// Returns 0, or the code of the first declaration the host refused; the
// parameter count is written only when all thirty were accepted.
HxErr DeclareParams(HxInData* in, HxOutData* out, HxParamList params);

}  // namespace skyfork
