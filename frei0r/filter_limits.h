// The frei0r filter's bounds, in one place: what a host (ffmpeg, MLT and its
// editors, GStreamer) may hand it. The host library's own bounds that the
// filter applies are named here beside the filter's own, so that one table
// says what the filter takes. A value past one is refused with the limit in
// the message and the last good value kept; a frame past one passes through.
#pragma once

#include <cstddef>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/preset.h"

namespace skyfork::frei0r {

// A frame's width and height, given to f0r_construct.
using standalone::kMaxImageSide;
// The crawl parameter's rate, in states per second.
using standalone::kMaxCrawlRate;
// A preset file, and the keys in it (refused by the preset reader).
using standalone::kMaxPresetBytes;
using standalone::kMaxPresetKeyframes;

// The longest text a parameter takes (a preset's path, a crawl rate, an item
// name: far below it); a longer one is refused, not cut.
constexpr size_t kMaxHostText = 64 * 1024;

// Distinct messages one instance remembers having said, so that a host
// setting the same bad value every frame is told once; past it the memory
// starts again (a host setting a new bad value every frame is told each).
constexpr size_t kMaxRememberedMessages = 256;

}  // namespace skyfork::frei0r
