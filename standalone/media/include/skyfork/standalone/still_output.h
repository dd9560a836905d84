// A finished frame as the bytes of its file: PNG encoded here, JPEG and TIFF
// by ffmpeg. Called on the worker threads, several at once.
#pragma once

#include <cstdint>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/output.h"

namespace skyfork::standalone {

// pngCompression: zlib's level 0-9, -1 for the fast default. Throws HostError.
std::vector<uint8_t> EncodeStill(const OutputSpec& spec, const Image& frame, int pngCompression);

}  // namespace skyfork::standalone
