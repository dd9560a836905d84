#include "effect_bridge.h"

namespace skyfork::preview {

RenderOutcome FrameSession::Render(const standalone::ValueSet& values, const standalone::Image& layer,
                                   int downsample, RgbaFrame& out) {
    standalone::RenderResult result = instance_->Render(values, layer, downsample, output_);
    if (result.cancelled) return RenderOutcome::Cancelled;
    if (!result.ok()) throw standalone::HostError(result.Describe());
    out.width = output_.width;
    out.height = output_.height;
    out.rgba = standalone::ArgbToRgbaBytes(output_);
    return RenderOutcome::Done;
}

}  // namespace skyfork::preview
