/*
 * Moves pixels between OpenEXR files, float RGBA in memory and the 8-bit and 16-bit integer
 * images. Reading widens the file's channels to float and remembers in a flag whether they were
 * half; encoding uses that flag to choose the type it writes. For painting, ExrToArgb reduces the
 * plate to bytes, and CompositeExr later lays the painted bytes back over the floats. Both go
 * through ToByte, and must keep doing so: an unpainted pixel is recognised only because the two
 * reductions agree exactly.
 */
#include "skyfork/standalone/exr_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "skyfork/standalone/errors.h"

#if SKYFORK_EXR
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#endif

namespace skyfork::standalone {
namespace {

#if SKYFORK_EXR

// An EXR file built in memory, so that it is placed whole like every output.
class MemoryOut : public Imf::OStream {
public:
    MemoryOut() : Imf::OStream("memory") {}
    void write(const char c[], int n) override {
        // Grows only when a write runs past the end. After a seek back, bytes already there are
        // overwritten in place: with 100 bytes held, 8 written at position 20 leave the size at
        // 100.
        if (at_ + static_cast<size_t>(n) > bytes.size()) bytes.resize(at_ + static_cast<size_t>(n));
        std::memcpy(bytes.data() + at_, c, static_cast<size_t>(n));
        at_ += static_cast<size_t>(n);
    }
    uint64_t tellp() override { return at_; }
    void seekp(uint64_t pos) override { at_ = static_cast<size_t>(pos); }
    std::vector<uint8_t> bytes;

private:
    size_t at_ = 0;
};

#endif

uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 255;
    // Rounds to nearest, halves upwards: 0.5 gives 127.5, so 128.
    return static_cast<uint8_t>(std::lround(static_cast<double>(v) * 255.0));
}

}  // namespace

#if SKYFORK_EXR
ExrImage ReadExr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // The window's corners are both inside it, hence the + 1: x from -10 to 9 is 20 pixels.
        // Widening to 64 bits before subtracting keeps extreme corners from overflowing an int.
        const int64_t w = static_cast<int64_t>(window.max.x) - window.min.x + 1;
        const int64_t h = static_cast<int64_t>(window.max.y) - window.min.y + 1;
        // Checked before anything is allocated, since the sizes come from the file's header.
        if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide)
            throw HostError("cannot read EXR " + path + ": it is " + std::to_string(w) + "x" +
                            std::to_string(h) + "; each side must be 1 to " + std::to_string(kMaxImageSide));
        ExrImage image;
        image.width = static_cast<int32_t>(w);
        image.height = static_cast<int32_t>(h);
        image.rgba.assign(static_cast<size_t>(w * h * 4), 0.0f);
        const Imf::ChannelList& channels = file.header().channels();
        const bool grey = !channels.findChannel("R") && channels.findChannel("Y");
        const Imf::Channel* first = channels.findChannel(grey ? "Y" : "R");
        // One channel decides the type for the whole image; the pixels are read as float either
        // way.
        image.half = first == nullptr || first->type == Imf::HALF;
        Imf::FrameBuffer buffer;
        // The slices point where pixel (min.x, min.y) lands on rgba[0].
        char* origin = reinterpret_cast<char*>(image.rgba.data()) -
                       (static_cast<ptrdiff_t>(window.min.y) * w + window.min.x) * 4 * sizeof(float);
        // OpenEXR addresses a pixel as origin + y * yStride + x * xStride, with the window's own
        // coordinates. For a window 10 wide starting at (2, 1), the first pixel is 1 * 10 + 2 = 12
        // pixels past origin, which cancels the offset taken off above.
        const size_t xStride = 4 * sizeof(float), yStride = static_cast<size_t>(w) * xStride;
        const char* names[4] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c) {
            const char* name = grey && c < 3 ? "Y" : names[c];
            // The library writes this value where the file lacks the channel: opaque for alpha,
            // black for a colour.
            const float fill = c == 3 ? 1.0f : 0.0f;
            buffer.insert(name,
                          Imf::Slice(Imf::FLOAT, origin + c * sizeof(float), xStride, yStride, 1, 1, fill));
        }
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        return image;
    } catch (const HostError&) {
        // The size refusal already names the path, so it leaves unchanged instead of being wrapped
        // as a library error.
        throw;
    } catch (const std::exception& e) {
        throw HostError("cannot read EXR " + path + ": " + e.what());
    }
}

std::vector<uint8_t> EncodeExr(const ExrImage& image) {
    // The slices below point straight into the pixels and carry no length, so a short vector would
    // be read past its end.
    if (image.width < 1 || image.height < 1 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        throw HostError("cannot encode an EXR of " + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + " from " + std::to_string(image.rgba.size()) +
                        " values");
    try {
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        const Imf::PixelType type = image.half ? Imf::HALF : Imf::FLOAT;
        const char* names[4] = {"R", "G", "B", "A"};
        for (const char* name : names)
            header.channels().insert(name, Imf::Channel(type));
        // Half channels are written from halves: each float converts exactly
        // where it came from a half.
        std::vector<half> halves;
        Imf::FrameBuffer buffer;
        if (image.half) {
            halves.reserve(image.rgba.size());
            for (float v : image.rgba)
                halves.push_back(half(v));
            // The slices hold raw pointers into halves: it must be filled before this loop and
            // outlive writePixels, which is why it is declared outside the branch.
            for (int c = 0; c < 4; ++c)
                buffer.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(halves.data() + c),
                                                   4 * sizeof(half),
                                                   static_cast<size_t>(image.width) * 4 * sizeof(half)));
        } else {
            for (int c = 0; c < 4; ++c)
                buffer.insert(
                    names[c],
                    Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(image.rgba.data()) + c),
                               4 * sizeof(float), static_cast<size_t>(image.width) * 4 * sizeof(float)));
        }
        MemoryOut out;
        {
            // The inner scope matters: the file's destructor goes back to fill in the table of
            // line offsets, so it must run before the bytes are taken.
            Imf::OutputFile file(out, header);
            file.setFrameBuffer(buffer);
            file.writePixels(image.height);
        }
        // A member is not moved implicitly on return; without std::move the whole file would be
        // copied.
        return std::move(out.bytes);
    } catch (const std::exception& e) {
        throw HostError(std::string("cannot encode an EXR: ") + e.what());
    }
}

#else
ExrImage ReadExr(const std::string& path) {
    throw HostError("cannot read EXR " + path + ": this build has no OpenEXR (libopenexr-dev)");
}
std::vector<uint8_t> EncodeExr(const ExrImage&) {
    throw HostError("cannot write EXR: this build has no OpenEXR (libopenexr-dev)");
}
#endif

// Alpha moves from last to first. Both layouts use four values a pixel, so one index serves both.
Image ExrToArgb(const ExrImage& image) {
    Image out = Image::Transparent(image.width, image.height);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        out.argb[i] = ToByte(image.rgba[i + 3]);
        out.argb[i + 1] = ToByte(image.rgba[i]);
        out.argb[i + 2] = ToByte(image.rgba[i + 1]);
        out.argb[i + 3] = ToByte(image.rgba[i + 2]);
    }
    return out;
}

// The values stay full floats here; rounding to half happens only in EncodeExr.
ExrImage ExrFromDeep(const DeepImage& image) {
    ExrImage out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.reserve(image.rgba.size());
    for (uint16_t v : image.rgba)
        out.rgba.push_back(static_cast<float>(v) / 65535.0f);
    return out;
}

DeepImage DeepFromExr(const ExrImage& image) {
    DeepImage out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.reserve(image.rgba.size());
    for (float v : image.rgba) {
        // NaN fails the comparison and becomes 0, infinity becomes 1.
        const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
        out.rgba.push_back(static_cast<uint16_t>(std::lround(static_cast<double>(clamped) * 65535.0)));
    }
    return out;
}

ExrImage CompositeExr(const ExrImage& plate, const Image& rendered, int n, bool composited) {
    // The render's sides are the plate's divided by n, rounded up: 1921 at n = 2 gives 961.
    if (n < 1 || (plate.width + n - 1) / n != rendered.width || (plate.height + n - 1) / n != rendered.height)
        throw HostError("the EXR plate does not fit the rendered frame");
    ExrImage out;
    out.width = rendered.width;
    out.height = rendered.height;
    out.half = plate.half;
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Takes the top left pixel of each n by n block, without averaging. Column 960 at n =
            // 2 reads plate column 1920, the last of 1921.
            const float* p =
                &plate.rgba[(static_cast<size_t>(y) * n * plate.width + static_cast<size_t>(x) * n) * 4];
            const uint8_t* e = rendered.pixel(x, y);  // A R G B
            float* o = &out.rgba[(static_cast<size_t>(y) * out.width + x) * 4];
            // Put in the render's A R G B order so that the two compare byte by byte.
            const uint8_t reduced[4] = {ToByte(p[3]), ToByte(p[0]), ToByte(p[1]), ToByte(p[2])};
            // Copying the floats keeps what bytes cannot hold: a highlight of 3.5 reduces to 255,
            // matches, and stays 3.5.
            if (composited && std::equal(e, e + 4, reduced)) {
                std::copy(p, p + 4, o);
                continue;
            }
            if (!composited || reduced[0] != 255 || e[0] != 255) {
                for (int c = 0; c < 3; ++c)
                    o[c] = e[c + 1] / 255.0f;
                o[3] = e[0] / 255.0f;
                continue;
            }
            // Each channel is judged alone. A plate value of 0.5 reduces to 128; lit to 178 it
            // becomes 0.5 + 50 / 255, about 0.696, keeping the plate's own fraction. A plate value
            // of -0.2 counts as 0 before light is added, so that 51 steps of light show as 0.2.
            for (int c = 0; c < 3; ++c) {
                const int lit = e[c + 1], was = reduced[c + 1];
                if (lit == was)
                    o[c] = p[c];
                else if (lit == 255)
                    o[c] = std::max(p[c], 1.0f);
                else
                    o[c] = std::max(p[c], 0.0f) + static_cast<float>(lit - was) / 255.0f;
            }
            // Both alphas round to 255 here, so the plate's exact one is kept.
            o[3] = p[3];
        }
    }
    return out;
}

}  // namespace skyfork::standalone
