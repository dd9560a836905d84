// PNG in through libpng, and PNG files written whole or not at all (the
// encoding is png_write.cpp's). libpng reports errors by longjmp, which must
// not cross a frame holding C++ objects: every libpng call runs inside a small
// function whose locals are plain data, and all buffers belong to the caller.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/file_read.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/safe_file.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

// Turns PNG bytes into 8-bit ARGB or 16-bit RGBA pictures, encodes 16-bit ones through libpng, and
// writes 8-bit ones to disk. The four read entry points all end in DecodeBytes, which checks the
// signature, has ReadHeader set up the conversion, allocates the picture and lets ReadRows fill it
// in place. An error inside libpng passes through OnError into the ErrorSink of the calling frame;
// the setjmp function then returns false and its caller throws HostError with the stored message.
// Header before allocation before rows is a fixed order, because each step needs the sizes the one
// before found.
constexpr size_t kMaxPngFileBytes = static_cast<size_t>(1) << 30;
// A 1000x1000 RGBA image of 8 bits stores 1000 x 4001 = 4001000 bytes; divided by 1032 that is
// 3876, so a 3875-byte file is refused and one of 3876 bytes goes on to be decoded.
constexpr uint64_t kMaxDeflateRatio = 1032;

struct ErrorSink {
    char message[256] = "unknown libpng error";
};

// libpng requires that an error handler does not return, hence the jump. The message is copied
// first, cut to 255 characters if longer, because the caller reads it only after the jump.
void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    if (sink != nullptr) {
        std::snprintf(sink->message, sizeof sink->message, "%s",
                      message != nullptr ? message : "unknown libpng error");
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// ---- reading --------------------------------------------------------------

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// position never passes size, so the subtraction cannot wrap. png_error does not return, so a
// short read copies nothing.
void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position) png_error(png, "the file is truncated");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

struct ReadHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on normal return and on every throw from DecodeBytes, so no error path there frees
    // libpng's structs by hand.
    ~ReadHandles() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

// Reads the header and sets up conversion of every colour type to 8-bit ARGB.
// storedBytes: the size of the image data as the file stores it, filtered
// and uncompressed.
bool ReadHeader(png_structp png, png_infop info, MemoryReader* reader, png_uint_32* width,
                png_uint_32* height, uint64_t* storedBytes, bool deep) {
    // setjmp gives 0 when first called and 1 when OnError jumps back here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, &ReadBytes);
    // The limits must be set before png_read_info, which checks the header's width and height
    // against them.
    png_set_user_limits(png, png_uint_32(kMaxImageSide), png_uint_32(kMaxImageSide));
    // The size below has to be taken between this call and png_read_update_info, while rowbytes
    // still describes the file's own layout. The extra 1 is each row's filter byte: a 1-bit grey
    // row 10 pixels wide counts 2 + 1 = 3 bytes, though it becomes 40 as ARGB.
    png_read_info(png, info);
    *storedBytes = static_cast<uint64_t>(png_get_image_height(png, info)) *
                   (static_cast<uint64_t>(png_get_rowbytes(png, info)) + 1);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Transparency given as a tRNS chunk becomes a real alpha channel, which is why the branches
    // below add an opaque one only when hasTrns is false.
    if (hasTrns) png_set_tRNS_to_alpha(png);
    // Scaling rounds where dropping the low byte would not: 0x00FF becomes 1, not 0.
    if (depth == 16 && !deep) png_set_scale_16(png);
    // Widening repeats the byte, so 0x80 becomes 0x8080 and full white stays full white.
    if (depth < 16 && deep) png_set_expand_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (deep) {
        // 16-bit RGBA in this machine's order: an added alpha goes last.
        if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns) png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // PNG stores 16-bit samples high byte first, so 0x1234 would otherwise read as 0x3412.
        // Samples widened from 8 bits have two equal bytes and read the same either way.
        png_set_swap(png);
#endif
    } else if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns) {
        // libpng swaps only an alpha channel the file has (tRNS included); an
        // added opaque channel goes in front directly.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    } else {
        png_set_swap_alpha(png);  // RGBA to ARGB
    }
    // Lets png_read_image merge the passes of an interlaced file into whole rows; it must be
    // requested before png_read_update_info.
    png_set_interlace_handling(png);
    // From here the getters report the converted layout, which the check below depends on.
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // ReadRows writes straight into the picture, so a row must be exactly as long as Allocate
    // makes it: 100 pixels take 400 bytes at 8 bits and 800 at 16. Any other layout would overrun
    // or misplace rows.
    const int bits = deep ? 16 : 8;
    if (png_get_bit_depth(png, info) != bits || png_get_channels(png, info) != 4 ||
        png_get_rowbytes(png, info) != size_t(*width) * 4 * (bits / 8)) {
        // Jumps to the setjmp above, so this failure reports through the sink and returns false
        // like libpng's own.
        png_error(png, deep ? "the image cannot be converted to 16-bit RGBA"
                            : "the image cannot be converted to 8-bit ARGB");
    }
    return true;
}

// Needs a setjmp of its own, since the jump target set in ReadHeader died when that function
// returned. png_read_end reads on to the end chunk, so a file cut off after its pixels still
// fails.
bool ReadRows(png_structp png, png_infop info, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

}  // namespace

namespace {

// The rows of a decoded image: 8-bit ARGB or 16-bit RGBA.
uint8_t* RowOf(Image& image, png_uint_32 y) {
    return image.pixel(0, static_cast<int32_t>(y));
}
// libpng addresses rows as bytes, whatever the sample size; a row here is width x 4 values of two
// bytes. The overloads of RowOf and Allocate let DecodeBytes serve both picture types.
uint8_t* RowOf(DeepImage& image, png_uint_32 y) {
    return reinterpret_cast<uint8_t*>(image.pixel(0, static_cast<int32_t>(y)));
}
void Allocate(Image& image, png_uint_32 width, png_uint_32 height) {
    image = Image::Transparent(static_cast<int32_t>(width), static_cast<int32_t>(height));
}
void Allocate(DeepImage& image, png_uint_32 width, png_uint_32 height) {
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
}

template <typename Picture>
Picture DecodeBytes(const uint8_t* data, size_t size, const std::string& nameForErrors) {
    constexpr bool deep = std::is_same_v<Picture, DeepImage>;
    const std::string prefix = "cannot read PNG " + nameForErrors + ": ";
    // The size test comes first so that png_sig_cmp never reads past a short or empty buffer.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        throw HostError(prefix + "not a PNG file");
    }
    // Declared before handles and so destroyed after it: libpng keeps a pointer to the sink for as
    // long as its struct lives.
    ErrorSink sink;
    ReadHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, &OnError, &OnWarning);
    if (handles.png != nullptr) handles.info = png_create_info_struct(handles.png);
    if (handles.png == nullptr || handles.info == nullptr) throw HostError(prefix + "out of memory");
    // Starts at 0 although the signature was already checked, because libpng reads those 8 bytes
    // again itself.
    MemoryReader reader{data, size, 0};
    png_uint_32 width = 0, height = 0;
    uint64_t storedBytes = 0;
    if (!ReadHeader(handles.png, handles.info, &reader, &width, &height, &storedBytes, deep)) {
        throw HostError(prefix + sink.message);
    }
    // Deflate packs at most 1032 bytes into one: a file too small to hold its
    // image is refused before the image is allocated.
    if (storedBytes / kMaxDeflateRatio > size) {
        throw HostError(prefix + "the file is truncated: " + std::to_string(size) + " bytes cannot hold a " +
                        std::to_string(width) + "x" + std::to_string(height) + " image");
    }
    Picture image;
    Allocate(image, width, height);
    // The table points into image's pixels, so image must not be resized until ReadRows is done.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = RowOf(image, y);
    if (!ReadRows(handles.png, handles.info, rows.data())) throw HostError(prefix + sink.message);
    return image;
}

}  // namespace

Image DecodePng(const std::vector<uint8_t>& bytes, const std::string& nameForErrors) {
    return DecodeBytes<Image>(bytes.data(), bytes.size(), nameForErrors);
}

Image ReadPng(const std::string& path) {
    FileRead file = ReadRegularFile(path, kMaxPngFileBytes);
    if (!file.ok) throw HostError("cannot read PNG " + path + ": " + file.reason);
    return DecodeBytes<Image>(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size(), path);
}

DeepImage ReadPngDeep(const std::string& path) {
    FileRead file = ReadRegularFile(path, kMaxPngFileBytes);
    if (!file.ok) throw HostError("cannot read PNG " + path + ": " + file.reason);
    return DecodeBytes<DeepImage>(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size(),
                                  path);
}

DeepImage DecodePngDeep(const std::vector<uint8_t>& bytes, const std::string& nameForErrors) {
    return DecodeBytes<DeepImage>(bytes.data(), bytes.size(), nameForErrors);
}

// A file that is missing, too short or not a PNG also gives false, so false does not mean a
// readable 8-bit image.
bool PngIsDeep(const std::string& path) {
    // The header's bit depth: after the signature, IHDR's length, type, width and height.
    unsigned char head[25];
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // The length test comes first because a short read leaves the rest of head unset. Width and
    // height fill bytes 16 to 23, which puts the depth at 24.
    return got == sizeof head && png_sig_cmp(head, 0, 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0 &&
           head[24] == 16;
}

namespace {

bool WriteDeep(png_structp png, png_infop info, png_bytep* rows, png_uint_32 width, png_uint_32 height,
               int compression) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, compression);
    // Must precede png_set_swap, which acts only once libpng knows the depth is 16, and writing
    // the header is what tells it.
    png_write_info(png, info);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    png_set_swap(png);
#endif
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush. With a null here libpng would install its
// default, which treats the io pointer as a FILE.
void Flush(png_structp) {}

}  // namespace

// A negative compression means level 1 here, whereas EncodePng takes -1 as its default of 2 and
// refuses anything lower.
std::vector<uint8_t> EncodePngDeep(const DeepImage& image, int compression) {
    // Keeps every row pointer inside rgba: a 2x3 image must hold exactly 24 values. Sides below 1
    // are refused before the casts to size_t could turn a negative into a huge number.
    if (image.width < 1 || image.height < 1 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        throw HostError("cannot encode a 16-bit PNG of " + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + " from " + std::to_string(image.rgba.size()) +
                        " values");
    ErrorSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, &OnError, &OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, since it is also null when png could not be created.
    if (info == nullptr) {
        if (png != nullptr) png_destroy_write_struct(&png, nullptr);
        throw HostError("cannot encode a 16-bit PNG: out of memory");
    }
    std::vector<uint8_t> bytes;
    png_set_write_fn(png, &bytes, &AppendBytes, &Flush);
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    // The const_cast only satisfies libpng's row type; it swaps bytes in its own copy of each row
    // and leaves the image unchanged.
    for (int32_t y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<uint16_t*>(image.pixel(0, y)));
    const bool ok = WriteDeep(png, info, rows.data(), static_cast<png_uint_32>(image.width),
                              static_cast<png_uint_32>(image.height), compression < 0 ? 1 : compression);
    // Freed before the throw so that failure leaks nothing; the message survives because the sink
    // is a local here.
    png_destroy_write_struct(&png, &info);
    if (!ok) throw HostError(std::string("cannot encode a 16-bit PNG: ") + sink.message);
    return bytes;
}

void WritePng(const std::string& path, const Image& image, int compression) {
    if (path.empty()) throw HostError("cannot write PNG: empty file name");
    // Encoding finishes before the path is touched, so a refused image or level leaves an existing
    // file as it was.
    const std::vector<uint8_t> bytes = EncodePng(image, compression);
    const std::string prefix = "cannot write PNG " + path + ": ";
    int error = 0;
    // Failures arrive in two forms, a thrown HostError or a nonzero errno value; both leave here
    // as a HostError that names the path.
    try {
        error = WriteFileSafely(path, bytes, true, true);
    } catch (const HostError& e) {
        throw HostError(prefix + e.what());
    }
    if (error != 0) throw HostError(prefix + std::strerror(error));
}

}  // namespace skyfork::standalone
