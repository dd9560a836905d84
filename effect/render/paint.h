// Turns one queued seed into core and glow stamps along its path. Called on
// the render command's thread: PaintBolt by RenderFrame once per seed, in
// queue order; the recording form by the banded frame (frame_bands.h) from
// any of the host's threads.
#pragma once

#include <cstdint>
#include <vector>

#include "bolt/path.h"
#include "bolt/seed.h"
#include "skyfork/host_api.h"

namespace skyfork {

struct BoltSettings;

// Paints the seed at queue.current; 0, or the cancel code of PollAbort.
HxErr PaintBolt(BoltQueue& queue, const BoltSettings& settings);

// One stamp as PaintBolt lays it, in output pixels.
struct StampRecord {
    float x;
    float y;
    float r;
    float p;
    bool glow;  // StampGlow with the glow colour, else StampCore with the core colour
};

// The stamps of one path in the order PaintBolt lays them, and where it
// would ask PollAbort: pollsBefore[k] is the number of stamps laid before
// the k-th poll. A cancel answered there keeps exactly those stamps.
struct BoltStamps {
    std::vector<StampRecord> stamps;
    std::vector<int32_t> pollsBefore;
};

// Records instead of painting and polling; asks the host nothing. Throws
// std::bad_alloc.
void RecordStamps(const BoltPath& path, const BoltSettings& settings, BoltStamps& out);

// Blends recorded stamps into rows firstRow .. lastRow of the settings'
// output image. Pixel math only, any thread, one band per thread.
void PaintStampRows(const BoltStamps& recorded, size_t count, const BoltSettings& settings, int32_t firstRow,
                    int32_t lastRow);

}  // namespace skyfork
