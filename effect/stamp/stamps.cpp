// StampCore and StampGlow: each call runs the fastest kernel path this
// processor offers (stamp_kernels.h).
#include "stamp/stamps.h"

#include "stamp/stamp_kernels.h"

namespace skyfork {

#if SKYFORK_SIMD && (defined(__x86_64__) || defined(__i386__))

bool StampPathAvailable(StampPath path) {
    switch (path) {
        case StampPath::Scalar:
            return true;
        case StampPath::Sse2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("sse2");
        case StampPath::Avx2:
            // Also false where the operating system does not keep the
            // 256-bit registers.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
    }
    return false;
}

StampKernels KernelsFor(StampPath path) {
    switch (path) {
        case StampPath::Sse2:
            return StampKernels{path, "sse2", sse2::StampCore, sse2::StampGlow, sse2::BlendRun};
        case StampPath::Avx2:
            return StampKernels{path, "avx2", avx2::StampCore, avx2::StampGlow, avx2::BlendRun};
        case StampPath::Scalar:
            break;
    }
    return StampKernels{StampPath::Scalar, "scalar", scalar::StampCore, scalar::StampGlow, scalar::BlendRun};
}

// Asked per stamp rather than remembered: the processor's answer is read
// from data the runtime filled before the library's code first ran, and
// the effect keeps no state of its own between calls.
StampPath BestStampPath() {
    if (StampPathAvailable(StampPath::Avx2)) return StampPath::Avx2;
    if (StampPathAvailable(StampPath::Sse2)) return StampPath::Sse2;
    return StampPath::Scalar;
}

void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    if (StampPathAvailable(StampPath::Avx2)) {
        avx2::StampCore(image, x, y, r, p, color);
    } else {
        sse2::StampCore(image, x, y, r, p, color);
    }
}

void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    if (StampPathAvailable(StampPath::Avx2)) {
        avx2::StampGlow(image, x, y, r, p, color);
    } else {
        sse2::StampGlow(image, x, y, r, p, color);
    }
}

#else

bool StampPathAvailable(StampPath path) {
    return path == StampPath::Scalar;
}

StampKernels KernelsFor(StampPath) {
    return StampKernels{StampPath::Scalar, "scalar", scalar::StampCore, scalar::StampGlow, scalar::BlendRun};
}

StampPath BestStampPath() {
    return StampPath::Scalar;
}

void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    scalar::StampCore(image, x, y, r, p, color);
}

void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    scalar::StampGlow(image, x, y, r, p, color);
}

#endif

}  // namespace skyfork
