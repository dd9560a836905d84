// A finished frame as the bytes of its file: PNG encoded here, JPEG and TIFF
// by ffmpeg. Called on the worker threads, several at once.
#pragma once

#include <cstdint>
#include <vector>

#include "output.h"
#include "skyfork/standalone/image.h"

namespace skyfork::cli {

// pngCompression: zlib's level 0-9, -1 for the fast default. Throws RenderError.
std::vector<uint8_t> EncodeStill(const OutputSpec& spec, const standalone::Image& frame, int pngCompression);

}  // namespace skyfork::cli
