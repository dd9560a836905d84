/*
 * Renders one frame through the host library into an image the session holds between calls, then
 * hands the page RGBA bytes; a cancel comes back as a return value, a failure as an exception.
 */
#include "effect_bridge.h"

#include "skyfork/standalone/job.h"

namespace skyfork::preview {

RenderOutcome FrameSession::Render(const Look& look, int frame, const standalone::Shutter& shutter,
                                   const standalone::Image* layer, standalone::Size size,
                                   const standalone::Image* obstacle, int downsample, RgbaFrame& out) {
    const standalone::RenderResult result = standalone::RenderJobFrame(
        *instance_, look.values, look.tracks, frame, shutter, layer, size, downsample, output_, obstacle);
    // Tested before ok(), so a cancelled render never reaches the throw, and out keeps what it
    // held.
    if (result.cancelled) return RenderOutcome::Cancelled;
    if (!result.ok()) throw standalone::HostError(result.Describe());
    out.width = output_.width;
    out.height = output_.height;
    out.rgba = standalone::ArgbToRgbaBytes(output_);
    return RenderOutcome::Done;
}

}  // namespace skyfork::preview
