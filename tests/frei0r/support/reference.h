// Frames rendered the way `skyfork render` renders them, in the test process:
// the built plug-in, the renderer's value conversion, downsample 1.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/image.h"

namespace skyfork::test {

// sets are "Name=value" in the renderer's units, applied after the preset
// (when presetPath is not empty) and after "Composite on Original=on", with
// which a filter applied to a clip starts. Records a failure if the render
// fails.
standalone::Image RenderAsRenderer(const standalone::Image& input, const std::vector<std::string>& sets,
                                   const std::string& presetPath = "");

// A layer with colour and alpha varying over it, so that channel order, row
// order and alpha sampling all show in the result.
standalone::Image PatternLayer(int32_t width, int32_t height);

}  // namespace skyfork::test
