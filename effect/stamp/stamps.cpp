// StampCore and StampGlow: the fastest kernel path this processor offers
// (stamp_kernels.h), chosen at the first stamp and kept for the process.
#include "stamp/stamps.h"

#include <initializer_list>

#include "stamp/stamp_kernels.h"

namespace skyfork {

namespace {

// Forwards each public stamp call to a function pointer held in one kernel table. The first call
// builds that table by trying the vector paths in order of preference and copying the functions of
// the first one that both the build and the processor support. Preprocessor conditions settle what
// is compiled in, then a runtime processor query chooses among it. The scalar set needs neither
// and ends the search, so the table is complete on every platform.
constexpr bool kX86 =
#if defined(__x86_64__) || defined(__i386__)
    true;
#else
    false;
#endif

bool ProcessorHas(StampPath path) {
#if defined(__x86_64__) || defined(__i386__)
    // Needed when a stamp runs from a static initializer, possibly before the compiler's runtime
    // has filled in its processor data.
    __builtin_cpu_init();
    switch (path) {
        case StampPath::Sse2:
            return __builtin_cpu_supports("sse2");
        case StampPath::Avx2:
            // Also false where the operating system does not keep the
            // 256-bit registers.
            return __builtin_cpu_supports("avx2");
        case StampPath::Avx512:
            // And the 512-bit ones and their mask registers.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512dq");
        default:
            break;
    }
#endif
    (void)path;
    return false;
}

// Read once: the answer cannot change while the process runs.
const StampKernels& ChosenKernels() {
    // Initialisation of a local static is thread-safe, so bands starting on several threads wait
    // for one selection and then share it.
    static const StampKernels chosen = KernelsFor(BestStampPath());
    return chosen;
}

}  // namespace

bool StampPathAvailable(StampPath path) {
    switch (path) {
        case StampPath::Scalar:
            return true;
        case StampPath::Portable:
            return SKYFORK_SIMD != 0;
        case StampPath::Sse2:
        case StampPath::Avx2:
        case StampPath::Avx512:
            // Short-circuiting leaves the processor unqueried when the build alone rules the path
            // out.
            return SKYFORK_SIMD != 0 && kX86 && ProcessorHas(path);
    }
    return false;
}

StampKernels KernelsFor(StampPath path) {
    if (StampPathAvailable(path)) {
        switch (path) {
#if SKYFORK_SIMD
            // Naming a kernel requires its definition at link time, so these cases are compiled
            // under the same conditions that StampPathAvailable tests.
            case StampPath::Portable:
                return StampKernels{path,
                                    "portable",
                                    portable::StampCore,
                                    portable::StampGlow,
                                    portable::StampCoreRows,
                                    portable::StampGlowRows};
#if defined(__x86_64__) || defined(__i386__)
            case StampPath::Sse2:
                return StampKernels{
                    path, "sse2", sse2::StampCore, sse2::StampGlow, sse2::StampCoreRows, sse2::StampGlowRows};
            case StampPath::Avx2:
                return StampKernels{
                    path, "avx2", avx2::StampCore, avx2::StampGlow, avx2::StampCoreRows, avx2::StampGlowRows};
            case StampPath::Avx512:
                return StampKernels{path,
                                    "avx512",
                                    avx512::StampCore,
                                    avx512::StampGlow,
                                    avx512::StampCoreRows,
                                    avx512::StampGlowRows};
#endif
#endif
            default:
                break;
        }
    }
    // An unavailable path gets scalar, not the next best vector set; the path field then reads
    // Scalar, which tells the caller.
    return StampKernels{StampPath::Scalar,     "scalar",
                        scalar::StampCore,     scalar::StampGlow,
                        scalar::StampCoreRows, scalar::StampGlowRows};
}

StampPath BestStampPath() {
    // List order is the preference: with AVX2 but no AVX-512 the second entry wins, while arm64
    // falls through to Portable.
    for (const StampPath path : {StampPath::Avx512, StampPath::Avx2, StampPath::Sse2, StampPath::Portable}) {
        if (StampPathAvailable(path)) return path;
    }
    return StampPath::Scalar;
}

void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    ChosenKernels().core(image, x, y, r, p, color);
}

void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    ChosenKernels().glow(image, x, y, r, p, color);
}

void StampCoreRows(const RasterView& image, int32_t firstRow, int32_t lastRow, float x, float y, float r,
                   float p, HxPixel color) {
    // Both rows are inclusive. PrepareDisc intersects them with the clipped box: box rows 10 to 20
    // in band 16 to 31 leave 16 to 20, and a reversed band leaves nothing.
    ChosenKernels().coreRows(image, stamp_geometry::Rows{firstRow, lastRow}, x, y, r, p, color);
}

void StampGlowRows(const RasterView& image, int32_t firstRow, int32_t lastRow, float x, float y, float r,
                   float p, HxPixel color) {
    ChosenKernels().glowRows(image, stamp_geometry::Rows{firstRow, lastRow}, x, y, r, p, color);
}

}  // namespace skyfork
