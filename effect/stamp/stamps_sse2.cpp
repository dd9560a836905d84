// The stamp kernel (stamp_kernel.inc) compiled for one instruction set.
// Four pixels at a time in SSE2, the x86-64 baseline, for processors without AVX2.
#include "stamp/stamp_kernels.h"

#if SKYFORK_SIMD && (defined(__x86_64__) || defined(__i386__))

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "stamp/lanes_sse2.h"
#include "stamp/stamp_geometry.h"

// Per function, not per file: inline functions of shared headers compiled in
// this file must stay baseline code for every other caller.
#define SKYFORK_LANES __attribute__((target("sse2")))
#define SKYFORK_LANES_INLINE SKYFORK_SSE2_FN

namespace skyfork::sse2 {

using namespace lanes_sse2;

#include "stamp/stamp_kernel.inc"

}  // namespace skyfork::sse2

#endif
