// PNG out: 8-bit RGBA, every row Up-filtered, compressed by the fastest
// deflate that does the level asked for. Rendered frames are soft glows over
// flat ground, where the row above predicts a row best: the Up filter alone
// compresses as well as libpng's choice among filters at a fraction of the
// time. What the compressor costs was measured on a 2160p frame of large
// glows (33 MB of pixels), one core:
//
//   zlib level 2 (libpng before)   64 ms  1.02 MB
//   ISA-L igzip level 1            11 ms  0.94 MB
//   libdeflate level 6             87 ms  0.78 MB   (zlib level 6: 205 ms, 0.75 MB)
//   libdeflate level 9            343 ms  0.75 MB   (zlib level 9: 1.6 s,  0.75 MB)
//
// so levels 1 and 2 (the default) go to igzip, which streams the filtered
// rows a few at a time, and 0 and 3 to 9 to libdeflate at the same level,
// which compresses the whole filtered image at once. A build without igzip
// (SKYFORK_IGZIP off) gives libdeflate every level.
#include <libdeflate.h>
#if SKYFORK_IGZIP
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/png.h"

namespace skyfork::standalone {
namespace {

constexpr int kDefaultCompression = 2;
constexpr int kMaxCompression = 9;
// Each IDAT chunk holds at most this much of the compressed stream.
constexpr size_t kIdatBytes = size_t{1} << 20;
// Rows handed to the streaming compressor at a time: about 256 KiB of them.
constexpr size_t kStreamBytes = size_t{256} << 10;

constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum class Deflater { Igzip, Libdeflate };

struct LevelChoice {
    Deflater deflater;
    int level;  // the deflater's own
};

#if SKYFORK_IGZIP
constexpr Deflater kFastDeflater = Deflater::Igzip;
#else
constexpr Deflater kFastDeflater = Deflater::Libdeflate;
#endif

// The level a user asks for (zlib's 0..9) to the deflater that does it best.
constexpr LevelChoice kLevels[kMaxCompression + 1] = {
    {Deflater::Libdeflate, 0},  // stored: no compression
    {kFastDeflater, 1},        {kFastDeflater, 2},        {Deflater::Libdeflate, 3},
    {Deflater::Libdeflate, 4}, {Deflater::Libdeflate, 5}, {Deflater::Libdeflate, 6},
    {Deflater::Libdeflate, 7}, {Deflater::Libdeflate, 8}, {Deflater::Libdeflate, 9},
};

void PutBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// The PNG being written: chunks appended to one buffer that grows without
// clearing what a compressor is about to overwrite.
class PngBuffer {
public:
    explicit PngBuffer(size_t expected) { Reserve(expected); }

    void Raw(const uint8_t* data, size_t size) {
        Reserve(size_ + size);
        if (size > 0) std::memcpy(data_.get() + size_, data, size);
        size_ += size;
    }
    // A whole chunk: length, type, data, CRC of type and data.
    void Chunk(const char type[4], const uint8_t* data, size_t size) {
        OpenChunk(type);
        Raw(data, size);
        CloseChunk();
    }

    // An IDAT chunk that a compressor fills in place: Room gives the space
    // left in it (at most kIdatBytes), Used says how much it wrote there.
    void OpenIdat() { OpenChunk("IDAT"); }
    size_t IdatSize() const { return size_ - chunkStart_ - 8; }
    uint8_t* Room(size_t* room) {
        *room = kIdatBytes - IdatSize();
        Reserve(size_ + *room);
        return data_.get() + size_;
    }
    void Used(size_t written) { size_ += written; }
    void CloseChunk() {
        const size_t size = IdatSize();
        PutBigEndian(data_.get() + chunkStart_, static_cast<uint32_t>(size));
        uint8_t crc[4];
        PutBigEndian(crc, libdeflate_crc32(0, data_.get() + chunkStart_ + 4, size + 4));
        Raw(crc, sizeof crc);
    }

    std::vector<uint8_t> Take() const { return std::vector<uint8_t>(data_.get(), data_.get() + size_); }

private:
    void OpenChunk(const char type[4]) {
        chunkStart_ = size_;
        const uint8_t header[8] = {
            0, 0, 0, 0, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
        Raw(header, sizeof header);
    }
    void Reserve(size_t wanted) {
        if (wanted <= capacity_) return;
        const size_t capacity = std::max(wanted, capacity_ * 2);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }

    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t chunkStart_ = 0;
};

// Bytewise a - b, modulo 256, four bytes in a word.
inline uint32_t SubtractBytes(uint32_t a, uint32_t b) {
    constexpr uint32_t kHigh = 0x80808080u;
    return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

// A pixel's A R G B bytes as PNG's R G B A.
inline uint32_t ArgbToRgba(uint32_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (word >> 8) | (word << 24);
#else
    return (word << 8) | (word >> 24);
#endif
}

// One row as the file stores it: its filter type, then its pixels as RGBA,
// less the pixels above when there is a row above (the Up filter). Sixteen
// bytes at a time in the compiler's vectors: one pass over the row, however
// wide the processor's registers.
void FilterRow(const uint8_t* argb, const uint8_t* above, int32_t width, uint8_t* out) {
    typedef uint8_t Bytes __attribute__((vector_size(16)));
    typedef uint32_t Words __attribute__((vector_size(16)));
    *out++ = above != nullptr ? kFilterUp : kFilterNone;
    const size_t bytes = static_cast<size_t>(width) * 4;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        Bytes pixels;
        std::memcpy(&pixels, argb + i, 16);
        if (above != nullptr) {
            Bytes up;
            std::memcpy(&up, above + i, 16);
            pixels -= up;
        }
        Words words = reinterpret_cast<Words&>(pixels);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        words = (words >> 8) | (words << 24);
#else
        words = (words << 8) | (words >> 24);
#endif
        std::memcpy(out + i, &words, 16);
    }
    for (; i < bytes; i += 4) {
        uint32_t word;
        std::memcpy(&word, argb + i, 4);
        if (above != nullptr) {
            uint32_t up;
            std::memcpy(&up, above + i, 4);
            word = SubtractBytes(word, up);
        }
        word = ArgbToRgba(word);
        std::memcpy(out + i, &word, 4);
    }
}

// Rows first .. first + count - 1, filtered, one after the other.
void FilterRows(const Image& image, int32_t first, int32_t count, uint8_t* out) {
    const size_t stride = static_cast<size_t>(image.width) * 4 + 1;
    for (int32_t y = first; y < first + count; ++y, out += stride)
        FilterRow(image.pixel(0, y), y > 0 ? image.pixel(0, y - 1) : nullptr, image.width, out);
}

#if SKYFORK_IGZIP
// igzip's state (80 KiB, on the heap) and the buffer its level works in.
struct IgzipStream {
    isal_zstream stream;
    std::unique_ptr<uint8_t[]> levelBuffer;
};

// The zlib stream of the filtered rows from igzip, a band of rows at a time.
void DeflateWithIgzip(const Image& image, int level, PngBuffer& png) {
    const auto z = std::make_unique<IgzipStream>();
    isal_deflate_init(&z->stream);
    const uint32_t levelBytes = level <= 1 ? ISAL_DEF_LVL1_DEFAULT : ISAL_DEF_LVL2_DEFAULT;
    z->levelBuffer.reset(new uint8_t[levelBytes]);
    z->stream.level = static_cast<uint32_t>(level);
    z->stream.level_buf = z->levelBuffer.get();
    z->stream.level_buf_size = levelBytes;
    z->stream.gzip_flag = IGZIP_ZLIB;
    z->stream.flush = NO_FLUSH;
    isal_zstream& stream = z->stream;

    const size_t stride = static_cast<size_t>(image.width) * 4 + 1;
    const int32_t rowsPerBand = static_cast<int32_t>(std::max<size_t>(1, kStreamBytes / stride));
    std::vector<uint8_t> band(stride * static_cast<size_t>(std::min(rowsPerBand, image.height)));
    png.OpenIdat();
    for (int32_t first = 0; first < image.height; first += rowsPerBand) {
        const int32_t count = std::min(rowsPerBand, image.height - first);
        FilterRows(image, first, count, band.data());
        stream.next_in = band.data();
        stream.avail_in = static_cast<uint32_t>(stride * static_cast<size_t>(count));
        stream.end_of_stream = first + count == image.height ? 1 : 0;
        // Until igzip has taken the band (and, after the last, written the end).
        while (stream.avail_in > 0 || (stream.end_of_stream && stream.internal_state.state != ZSTATE_END)) {
            size_t room = 0;
            uint8_t* at = png.Room(&room);
            stream.next_out = at;
            stream.avail_out = static_cast<uint32_t>(room);
            const int result = isal_deflate(&stream);
            png.Used(room - stream.avail_out);
            if (result != COMP_OK)
                throw HostError("cannot encode PNG: igzip failed with code " + std::to_string(result));
            if (png.IdatSize() == kIdatBytes) {
                png.CloseChunk();
                png.OpenIdat();
            }
        }
    }
    png.CloseChunk();
}

#endif

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The zlib stream of the whole filtered image at once from libdeflate.
void DeflateWithLibdeflate(const Image& image, int level, PngBuffer& png) {
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) throw std::bad_alloc();
    const size_t stride = static_cast<size_t>(image.width) * 4 + 1;
    std::vector<uint8_t> filtered(stride * static_cast<size_t>(image.height));
    FilterRows(image, 0, image.height, filtered.data());
    std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                 stream.data(), stream.size());
    if (size == 0) throw HostError("cannot encode PNG: libdeflate's output did not fit its own bound");
    for (size_t done = 0; done < size; done += kIdatBytes)
        png.Chunk("IDAT", stream.data() + done, std::min(kIdatBytes, size - done));
}

void CheckImage(const Image& image) {
    if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
        throw HostError("cannot write PNG: image size " + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + " is outside 1.." + std::to_string(kMaxImageSide) +
                        " per side");
    }
    if (image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        throw HostError("cannot write PNG: the image holds " + std::to_string(image.argb.size()) +
                        " bytes, not width x height x 4");
    }
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image, int compression) {
    CheckImage(image);
    if (compression < -1 || compression > kMaxCompression) {
        throw HostError("PNG compression level " + std::to_string(compression) +
                        " is outside 0..9 (or -1 for the default)");
    }
    const LevelChoice choice = kLevels[compression == -1 ? kDefaultCompression : compression];
    try {
        PngBuffer png(image.argb.size() / 16 + 1024);
        png.Raw(kSignature, sizeof kSignature);
        uint8_t header[13];
        PutBigEndian(header, static_cast<uint32_t>(image.width));
        PutBigEndian(header + 4, static_cast<uint32_t>(image.height));
        header[8] = 8;   // bits per channel
        header[9] = 6;   // RGBA
        header[10] = 0;  // deflate
        header[11] = 0;  // adaptive filtering, one filter type per row
        header[12] = 0;  // not interlaced
        png.Chunk("IHDR", header, sizeof header);
#if SKYFORK_IGZIP
        if (choice.deflater == Deflater::Igzip)
            DeflateWithIgzip(image, choice.level, png);
        else
#endif
            DeflateWithLibdeflate(image, choice.level, png);
        png.Chunk("IEND", nullptr, 0);
        return png.Take();
    } catch (const std::bad_alloc&) {
        throw HostError("cannot encode PNG: out of memory");
    }
}

}  // namespace skyfork::standalone
