// Frames of a video or an image sequence decoded by ffmpeg, handed to the
// render workers. ffmpeg decodes in order; the workers ask for frames from
// several threads, each frame once and in roughly ascending order, so frames
// decoded ahead of their worker wait here.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/video_source.h"

namespace skyfork::standalone {

class VideoInput {
public:
    // Frame number firstNumber is the stream's first frame, firstWanted the
    // first one rendered; name is what messages call the source
    // ("input \"sky.mp4\"").
    // colour: how YUV frames are read as RGB.
    VideoInput(const VideoSourceSpec& source, const VideoInfo& info, int firstNumber, int firstWanted,
               std::string name, VideoColour colour);

    // The frame numbered frame, not asked for before. Throws ValueError when
    // the stream ends first, HostError when ffmpeg fails. Thread-safe.
    Image Frame(int frame);
    // The same frame at 16 bits a channel: a deep source's own, an 8-bit
    // one's widened. Each frame is asked for once, by Frame or by this.
    DeepImage FrameDeep(int frame);
    // The source is deeper than 8 bits: frames are decoded at 16 bits, and
    // Frame gives them rounded to 8.
    bool deep() const { return deep_; }
    // Any frame, in any order, for a viewer that scrubs: decoded forwards
    // from where the decoder stands when the frame lies a little ahead,
    // else from a seek to it. Throws as Frame does. Thread-safe.
    Image At(int frame);

    // How far ahead At decodes forwards rather than seeking: about the time
    // a restart and a seek take.
    static constexpr int kMaxDecodeAhead = 12;

private:
    VideoSourceSpec source_;
    VideoInfo info_;
    VideoColour colour_;
    int firstNumber_;
    int firstWanted_;
    std::string name_;
    std::mutex mutex_;
    // The frame numbered frame as the reader gives it (rgba or rgba64), from
    // those decoded ahead or read on. Called with mutex_ held.
    std::vector<uint8_t> Decoded(int frame);
    std::unique_ptr<VideoReader> Start(int firstFrame);
    Image AsImage(std::vector<uint8_t> bytes) const;
    DeepImage AsDeep(std::vector<uint8_t> bytes) const;

    bool deep_;
    std::unique_ptr<VideoReader> reader_;        // started at the first request
    std::map<int, std::vector<uint8_t>> ahead_;  // decoded, not yet asked for
};

}  // namespace skyfork::standalone
