// The stamp kernels behind StampCore and StampGlow, one set per instruction
// path, for the dispatch in stamps.cpp and for tests and benchmarks that must
// run every path side by side. Same contract as stamps.h: pixel math only, no
// host, no allocation, no state; any thread, one image per thread.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"
#include "stamp/stamp_geometry.h"

namespace skyfork {

enum class StampPath : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Portable = 3, Avx512 = 4 };

using StampFunction = void (*)(const RasterView& image, float x, float y, float r, float p, HxPixel color);
// The same, touching only the rows of one band.
using StampRowsFunction = void (*)(const RasterView& image, stamp_geometry::Rows rows, float x, float y,
                                   float r, float p, HxPixel color);

struct StampKernels {
    StampPath path;
    const char* name;
    StampFunction core;
    StampFunction glow;
    StampRowsFunction coreRows;
    StampRowsFunction glowRows;
};

// Literal forms: the clipped box visited pixel by pixel with the blend's plain
// integer division. Every other path must equal these bit for bit.
namespace scalar {
#include "stamp/kernel_entries.inc"
}  // namespace scalar

// The vector kernel (stamp_kernel.inc) per instruction set; each only where
// StampPathAvailable says so. None of them in a build with SKYFORK_SIMD off.
namespace portable {  // four lanes in plain C++, any processor
#include "stamp/kernel_entries.inc"
}  // namespace portable
namespace sse2 {  // four lanes, x86
#include "stamp/kernel_entries.inc"
}  // namespace sse2
namespace avx2 {  // eight lanes, x86
#include "stamp/kernel_entries.inc"
}  // namespace avx2
namespace avx512 {  // sixteen lanes, x86 with AVX-512 F, BW and DQ
#include "stamp/kernel_entries.inc"
}  // namespace avx512

// Whether this build has the path and this processor (and its operating
// system) can run it.
bool StampPathAvailable(StampPath path);

// The kernels of an available path; the scalar ones for any other.
StampKernels KernelsFor(StampPath path);

// The fastest available path: what StampCore and StampGlow use, chosen once
// per process.
StampPath BestStampPath();

}  // namespace skyfork
