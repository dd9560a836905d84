// The OBS frames the filter paints, seen as the effect's pixels: packed
// 8-bit RGBA, BGRA and BGRX, painted where they lie, and the 8-bit Y'CbCr
// of cameras and compressed video (I420, NV12, YUY2, UYVY, I422, I444),
// read by the frame's own colour matrix and written back where painted.
#pragma once

#include <obs-module.h>

#include <optional>
#include <string>

#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/yuv.h"

namespace skyfork::obs {

// The frame's pixels, or nothing (with why set to the reason, for the user)
// for a format, size or layout the effect cannot paint. BGRX frames get
// their unused fourth byte set to opaque, so that the effect reads them as
// the opaque pixels OBS shows.
std::optional<standalone::RgbaView> PixelsOf(obs_source_frame* frame, std::string& why);

// The same for the Y'CbCr formats: the frame's planes and its matrix.
struct YuvPixels {
    standalone::YuvFrame frame;
    standalone::YuvMatrix matrix;
};
std::optional<YuvPixels> YuvOf(obs_source_frame* frame, std::string& why);

// Whether the frame is in one of the Y'CbCr formats above.
bool IsYuv(const obs_source_frame* frame);

}  // namespace skyfork::obs
