/*
 * Settles once how a matte applies to a render, then builds the layer of each frame from that
 * plan. PlanMatte compares sizes, prepares the source for the frame range and picks the channel;
 * LoadLayer then only reads frames and combines them, relying on a channel that is no longer Auto.
 */
#include "matte.h"

#include "errors.h"
#include "skyfork/standalone/errors.h"
#include "video_input.h"

namespace skyfork::cli {

MattePlan PlanMatte(const std::string& path, const std::string& channelText, const InputSource& input,
                    FrameRange frames, bool compositeOnOriginal) {
    MattePlan plan;
    standalone::MatteChannel channel;
    try {
        // Parsed before the path is looked at, so a bad channel is refused even without a matte.
        channel = standalone::ParseMatteChannel(channelText.empty() ? "auto" : channelText);
    } catch (const standalone::ValueError& e) {
        throw UsageError(std::string("--matte-channel: ") + e.what());
    }
    if (path.empty()) {
        if (!channelText.empty()) throw UsageError("--matte-channel needs a --matte FILE");
        return plan;
    }
    plan.enabled = true;
    plan.overPlate = compositeOnOriginal;
    plan.source = InputSource::Open(path, "matte", "--matte");
    const Size m = plan.source.size, in = input.size;
    if (m.width != in.width || m.height != in.height)
        throw UsageError("matte \"" + path + "\" is " + std::to_string(m.width) + "x" +
                         std::to_string(m.height) + " but the layer is " + std::to_string(in.width) + "x" +
                         std::to_string(in.height) + "; give a matte of the same size");
    plan.source.Prepare(frames);
    // Auto is decided once for the whole range, so the channel cannot switch between frames. A
    // sequence is judged by its first frame: for frames 10 to 20, an opaque frame 10 gives Luma
    // even if frame 11 has transparency.
    if (channel == standalone::MatteChannel::Auto) {
        bool alpha = false;
        switch (plan.source.kind) {
            case InputSource::Kind::Still:
                alpha = standalone::HasTransparency(plan.source.still);
                break;
            case InputSource::Kind::PngSequence:
                alpha = standalone::HasTransparency(
                    ReadInputPng(FrameFileName(plan.source.pattern, frames.first)));
                break;
            case InputSource::Kind::Video:
                alpha = plan.source.hasAlpha;
                break;
        }
        channel = alpha ? standalone::MatteChannel::Alpha : standalone::MatteChannel::Luma;
    }
    plan.channel = channel;
    return plan;
}

void LoadLayer(const InputSource& input, const MattePlan& matte, int frame, standalone::Image& layer,
               standalone::Image& plate) {
    layer = input.Frame(frame);
    if (!matte.enabled) return;
    // Copied before ApplyMatte changes the layer; without overPlate, plate is left as the caller
    // passed it.
    if (matte.overPlate) plate = layer;
    standalone::ApplyMatte(layer, matte.source.Frame(frame), matte.channel);
}

}  // namespace skyfork::cli
