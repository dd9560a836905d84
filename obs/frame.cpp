/*
 * Gives the effect a view of an OBS frame's own memory without copying any pixels. PixelsOf takes
 * the packed RGB formats and YuvOf the Y'CbCr ones, while LayoutOf decides for both IsYuv and
 * YuvOf which formats count as Y'CbCr. PixelsOf and YuvOf return either pointers, sizes and
 * strides, or nothing with why filled in. The views point into the frame, so they last no longer
 * than its buffers do.
 */
#include "frame.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "skyfork/standalone/image.h"

namespace skyfork::obs {

std::optional<standalone::RgbaView> PixelsOf(obs_source_frame* frame, std::string& why) {
    standalone::PixelOrder order;
    switch (frame->format) {
        case VIDEO_FORMAT_RGBA:
            order = standalone::PixelOrder::Rgba;
            break;
        case VIDEO_FORMAT_BGRA:
        case VIDEO_FORMAT_BGRX:
            order = standalone::PixelOrder::Bgra;
            break;
        default:
            why = std::string("frames in ") + get_video_format_name(frame->format) +
                  " pass through unpainted: the filter paints 8-bit RGBA, BGRA, BGRX, I420, NV12, YUY2, "
                  "UYVY, I422 and I444 frames";
            return std::nullopt;
    }
    // Rows may be padded but never shorter than their pixels: at 4 bytes a pixel, a 1920 wide
    // frame needs a linesize of at least 7680.
    if (frame->width < 1 || frame->height < 1 ||
        frame->width > static_cast<uint32_t>(standalone::kMaxImageSide) ||
        frame->height > static_cast<uint32_t>(standalone::kMaxImageSide) || frame->data[0] == nullptr ||
        frame->linesize[0] < frame->width * 4) {
        why = "a frame of " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
              " pixels passes through unpainted: the effect takes 1 to " +
              std::to_string(standalone::kMaxImageSide) + " a side";
        return std::nullopt;
    }
    if (frame->flip) {
        // Its rows run bottom to top: the bolts would be painted upside down.
        why = "frames stored upside down pass through unpainted";
        return std::nullopt;
    }
    // This writes into the OBS frame itself, so it comes after every refusal: a frame that is
    // turned away keeps its bytes. Rows are stepped by linesize, which leaves any padding alone.
    if (frame->format == VIDEO_FORMAT_BGRX) {
        for (uint32_t y = 0; y < frame->height; ++y) {
            uint8_t* row = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0];
            for (uint32_t x = 0; x < frame->width; ++x)
                row[x * 4 + 3] = 0xFF;
        }
    }
    return standalone::RgbaView{frame->data[0], static_cast<int32_t>(frame->width),
                                static_cast<int32_t>(frame->height),
                                static_cast<ptrdiff_t>(frame->linesize[0]), order};
}

namespace {

// A format added here is accepted by IsYuv and YuvOf at once, but the list of formats in
// PixelsOf's message is plain text and has to be kept in step by hand.
std::optional<standalone::YuvLayout> LayoutOf(video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
            return standalone::YuvLayout::I420;
        case VIDEO_FORMAT_NV12:
            return standalone::YuvLayout::Nv12;
        case VIDEO_FORMAT_YUY2:
            return standalone::YuvLayout::Yuy2;
        case VIDEO_FORMAT_UYVY:
            return standalone::YuvLayout::Uyvy;
        case VIDEO_FORMAT_I422:
            return standalone::YuvLayout::I422;
        case VIDEO_FORMAT_I444:
            return standalone::YuvLayout::I444;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool IsYuv(const obs_source_frame* frame) {
    return LayoutOf(frame->format).has_value();
}

std::optional<YuvPixels> YuvOf(obs_source_frame* frame, std::string& why) {
    const std::optional<standalone::YuvLayout> layout = LayoutOf(frame->format);
    if (!layout) {
        why = std::string("frames in ") + get_video_format_name(frame->format) +
              " are not Y'CbCr the filter paints";
        return std::nullopt;
    }
    if (frame->flip) {
        why = "frames stored upside down pass through unpainted";
        return std::nullopt;
    }
    YuvPixels pixels;
    pixels.frame.layout = *layout;
    // Cast directly, a side above INT32_MAX would turn negative; capped, it stays a huge positive
    // number for CheckYuv to judge.
    pixels.frame.width = static_cast<int32_t>(std::min<uint32_t>(frame->width, INT32_MAX));
    pixels.frame.height = static_cast<int32_t>(std::min<uint32_t>(frame->height, INT32_MAX));
    for (int p = 0; p < 3; ++p) {
        pixels.frame.planes[p] = frame->data[p];
        pixels.frame.strides[p] = static_cast<ptrdiff_t>(frame->linesize[p]);
    }
    std::copy(std::begin(frame->color_matrix), std::end(frame->color_matrix), pixels.matrix.m);
    // CheckYuv reports by throwing, so its message becomes the reason in why. It needs the planes,
    // strides and matrix filled in first.
    try {
        standalone::CheckYuv(pixels.frame, pixels.matrix);
    } catch (const std::exception& e) {
        why = std::string(e.what()) + "; the frame passes through unpainted";
        return std::nullopt;
    }
    return pixels;
}

}  // namespace skyfork::obs
