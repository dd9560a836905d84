// The stamp kernels behind StampCore and StampGlow, one set per instruction
// path, for the dispatch in stamps.cpp and for tests and benchmarks that must
// run every path side by side. Same contract as stamps.h: pixel math only, no
// host, no allocation, no state; any thread, one image per thread.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

enum class StampPath : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2 };

using StampFunction = void (*)(const RasterView& image, float x, float y, float r, float p, HxPixel color);

// Blends count pixels: source i is color with its alpha byte set to alpha[i].
using BlendRunFunction = void (*)(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count);

struct StampKernels {
    StampPath path;
    const char* name;
    StampFunction core;
    StampFunction glow;
    BlendRunFunction blendRun;
};

// Literal forms: the clipped box visited pixel by pixel with the blend's plain
// integer division. Every other path must equal these bit for bit.
namespace scalar {
void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color);
void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color);
void BlendRun(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count);
}  // namespace scalar

// Four lanes in SSE2, the x86-64 baseline.
namespace sse2 {
void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color);
void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color);
void BlendRun(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count);
}  // namespace sse2

// Eight lanes in AVX2; only to be called where the processor has AVX2.
namespace avx2 {
void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color);
void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color);
void BlendRun(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count);
}  // namespace avx2

// Whether this processor (and its operating system) can run the path.
bool StampPathAvailable(StampPath path);

StampKernels KernelsFor(StampPath path);

// The fastest available path; what StampCore and StampGlow use.
StampPath BestStampPath();

}  // namespace skyfork
