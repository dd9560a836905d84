// The stamp kernel (stamp_kernel.inc) compiled for one instruction set.
// Sixteen pixels at a time in AVX-512.
#include "stamp/stamp_kernels.h"

#if SKYFORK_SIMD && (defined(__x86_64__) || defined(__i386__))

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "stamp/lanes_avx512.h"
#include "stamp/stamp_geometry.h"

// Per function, not per file: inline functions of shared headers compiled in
// this file must stay baseline code for every other caller.
#define SKYFORK_LANES __attribute__((target(SKYFORK_AVX512_TARGET)))
#define SKYFORK_LANES_INLINE SKYFORK_AVX512_FN

namespace skyfork::avx512 {

using namespace lanes_avx512;

#include "stamp/stamp_kernel.inc"

}  // namespace skyfork::avx512

#endif
