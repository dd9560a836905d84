/*
 * Plans how a matte is used with a layer, then loads it frame by frame. PlanMatte opens the matte,
 * checks size and range, and settles Auto into one channel for the whole render; LoadObstacle
 * relies on that choice.
 */
#include "skyfork/standalone/matte_plan.h"

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/video_input.h"

namespace skyfork::standalone {

MattePlan PlanMatte(const std::string& path, const std::string& channelText, const InputSource& input,
                    FrameRange frames) {
    MattePlan plan;
    MatteChannel channel;
    try {
        // Parsed before the path is looked at, so a misspelt channel is reported even when no
        // matte is given.
        channel = ParseMatteChannel(channelText.empty() ? "auto" : channelText);
    } catch (const ValueError& e) {
        throw ValueError(std::string("--matte-channel: ") + e.what());
    }
    if (path.empty()) {
        if (!channelText.empty()) throw ValueError("--matte-channel needs a --matte FILE");
        return plan;
    }
    plan.enabled = true;
    plan.source = InputSource::Open(path, "matte", "--matte");
    const Size m = plan.source.size, in = input.size;
    if (m.width != in.width || m.height != in.height)
        throw ValueError("matte \"" + path + "\" is " + std::to_string(m.width) + "x" +
                         std::to_string(m.height) + " but the layer is " + std::to_string(in.width) + "x" +
                         std::to_string(in.height) + "; give a matte of the same size");
    // Must precede the Frame call below, so that a range the matte lacks is refused before a file
    // is read.
    plan.source.Prepare(frames);
    switch (plan.source.kind) {
        case InputSource::Kind::Still:
            channel = ChannelOf(plan.source.still, channel);
            break;
        case InputSource::Kind::PngSequence:
            // The first rendered frame decides for the whole sequence, so the channel cannot
            // switch midway when a later frame is fully opaque.
            if (channel == MatteChannel::Auto) channel = ChannelOf(plan.source.Frame(frames.first), channel);
            break;
        case InputSource::Kind::Video:
            // Decided from the probe without decoding a frame: a video with an alpha channel uses
            // it even if every pixel is opaque.
            if (channel == MatteChannel::Auto)
                channel = plan.source.hasAlpha ? MatteChannel::Alpha : MatteChannel::Luma;
            break;
    }
    plan.channel = channel;
    return plan;
}

Image LoadObstacle(const MattePlan& matte, Size layer, int frame) {
    const Image alpha = matte.source.Frame(frame);
    if (alpha.width != layer.width || alpha.height != layer.height)
        throw HostError("frame " + std::to_string(frame) + ": the matte is " + std::to_string(alpha.width) +
                        "x" + std::to_string(alpha.height) + " but the layer " + std::to_string(layer.width) +
                        "x" + std::to_string(layer.height));
    return MatteObstacle(alpha, matte.channel);
}

}  // namespace skyfork::standalone
