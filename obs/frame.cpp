#include "frame.h"

#include <cstring>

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
                  " pass through unpainted: the filter paints RGBA, BGRA and BGRX frames (a media source "
                  "decoding a video with alpha, or a PNG, QuickTime Animation or FFV1 file, gives them)";
            return std::nullopt;
    }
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

}  // namespace skyfork::obs
