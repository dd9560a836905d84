// The recording plug-in: the effect linked with its two stamp functions
// wrapped (the linker's --wrap), so that every stamp the painter lays is
// logged and then drawn as usual. For benchmarks only; never shipped.
#include <vector>

#include "recorder/stamp_log.h"

using skyfork::bench::RecordedStamp;
using skyfork::bench::StampKind;

namespace {

std::vector<RecordedStamp>& Log() {
    static std::vector<RecordedStamp> log;
    return log;
}

}  // namespace

extern "C" {

// The real functions, as the linker names them under --wrap.
void __real__ZN7skyfork9StampCoreERK10RasterViewffff7HxPixel(const RasterView&, float, float, float, float,
                                                             HxPixel);
void __real__ZN7skyfork9StampGlowERK10RasterViewffff7HxPixel(const RasterView&, float, float, float, float,
                                                             HxPixel);

void __wrap__ZN7skyfork9StampCoreERK10RasterViewffff7HxPixel(const RasterView& image, float x, float y,
                                                             float r, float p, HxPixel color) {
    Log().push_back(RecordedStamp{StampKind::Core, x, y, r, p, color});
    __real__ZN7skyfork9StampCoreERK10RasterViewffff7HxPixel(image, x, y, r, p, color);
}

void __wrap__ZN7skyfork9StampGlowERK10RasterViewffff7HxPixel(const RasterView& image, float x, float y,
                                                             float r, float p, HxPixel color) {
    Log().push_back(RecordedStamp{StampKind::Glow, x, y, r, p, color});
    __real__ZN7skyfork9StampGlowERK10RasterViewffff7HxPixel(image, x, y, r, p, color);
}

__attribute__((visibility("default"))) const RecordedStamp* SkyforkStampLog(size_t* count) {
    *count = Log().size();
    return Log().data();
}

__attribute__((visibility("default"))) void SkyforkStampLogClear() {
    Log().clear();
}

}  // extern "C"
