// The stamp kernel (stamp_kernel.inc) compiled for one instruction set.
// Four pixels at a time in plain C++, for processors without a set of their own here (arm64 among them).
#include "stamp/stamp_kernels.h"

#if SKYFORK_SIMD

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "stamp/lanes_portable.h"
#include "stamp/stamp_geometry.h"

// Plain functions: this set is the baseline of whatever processor it is built for.
#define SKYFORK_LANES
#define SKYFORK_LANES_INLINE SKYFORK_PORTABLE_FN

namespace skyfork::portable {

using namespace lanes_portable;

#include "stamp/stamp_kernel.inc"

}  // namespace skyfork::portable

#endif
