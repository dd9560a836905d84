// PNG files and bytes, the host's own still format: read through libpng,
// written by our own encoder (png_write.cpp: igzip and libdeflate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

// PNG in: 8- or 16-bit, grey, grey+alpha, palette, RGB or RGBA, with or
// without tRNS, converted to 8-bit straight ARGB. Throws HostError with the
// file name and the reason.
Image ReadPng(const std::string& path);
// PNG out: 8-bit RGBA, straight alpha, written as safe_file.h writes (and
// flushed to the disk), so a failure never leaves a partial file behind.
// compression is zlib's level 0-9; -1 picks the fast default.
void WritePng(const std::string& path, const Image& image, int compression = -1);
// Encodes to memory (used by tests and pipes).
std::vector<uint8_t> EncodePng(const Image& image, int compression = -1);
Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& nameForErrors);

// Deep footage: a PNG read at 16 bits a channel (an 8-bit one widened, v x
// 257), and 16-bit RGBA PNGs written through libpng. Throw HostError.
bool PngIsDeep(const std::string& path);  // its header says 16 bits a sample
DeepImage ReadPngDeep(const std::string& path);
DeepImage DecodePngDeep(const std::vector<uint8_t>& bytes, const std::string& nameForErrors);
std::vector<uint8_t> EncodePngDeep(const DeepImage& image, int compression = -1);

}  // namespace skyfork::standalone
