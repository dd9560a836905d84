// The OBS frames the filter paints, seen as the effect's pixels: packed
// 8-bit RGBA, BGRA and BGRX, painted where they lie.
#pragma once

#include <obs-module.h>

#include <optional>
#include <string>

#include "skyfork/standalone/pixels.h"

namespace skyfork::obs {

// The frame's pixels, or nothing (with why set to the reason, for the user)
// for a format, size or layout the effect cannot paint. BGRX frames get
// their unused fourth byte set to opaque, so that the effect reads them as
// the opaque pixels OBS shows.
std::optional<standalone::RgbaView> PixelsOf(obs_source_frame* frame, std::string& why);

}  // namespace skyfork::obs
