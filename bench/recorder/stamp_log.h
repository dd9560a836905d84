// The stamps one render of the recording plug-in laid, in order, for the
// stamp benchmarks to replay through each kernel path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork::bench {

enum class StampKind : int32_t { Core = 0, Glow = 1 };

struct RecordedStamp {
    StampKind kind;
    float x;
    float y;
    float r;
    float p;
    HxPixel color;
};

}  // namespace skyfork::bench

// Exported by the recording plug-in beside its two entries: the stamps laid
// since the last call of SkyforkStampLogClear.
#define SKYFORK_STAMP_LOG_SYMBOL "SkyforkStampLog"
#define SKYFORK_STAMP_LOG_CLEAR_SYMBOL "SkyforkStampLogClear"
using SkyforkStampLogFn = const skyfork::bench::RecordedStamp* (*)(size_t* count);
using SkyforkStampLogClearFn = void (*)();
