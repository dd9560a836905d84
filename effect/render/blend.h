// The rule by which a stamped pixel meets the pixel already in the image.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

HxPixel BlendPixel(HxPixel source, HxPixel destination);

}  // namespace skyfork
