/*
 * Serves video frames by number, as 8-bit ARGB or deep images, from a decoder that only moves
 * forward. Frame and FrameDeep go through Decoded, which hands out a frame once and keeps
 * later-wanted frames it passes in ahead_; At allows any order by restarting the decoder when
 * needed. These three take mutex_ because they share reader_ and ahead_, while the private steps
 * they call take no lock and rely on it being held. At empties ahead_ and may move the reader,
 * which affects what Decoded can still give.
 */
#include "skyfork/standalone/video_input.h"

#include <cstring>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/pixels.h"

namespace skyfork::standalone {

VideoInput::VideoInput(const VideoSourceSpec& source, const VideoInfo& info, int firstNumber, int firstWanted,
                       std::string name, VideoColour colour)
    : source_(source),
      info_(info),
      colour_(std::move(colour)),
      firstNumber_(firstNumber),
      firstWanted_(firstWanted),
      name_(std::move(name)),
      deep_(PixelFormatIsDeep(info.pixFmt)) {}

std::unique_ptr<VideoReader> VideoInput::Start(int firstFrame) {
    try {
        if (deep_)
            return std::make_unique<VideoReader>(source_, info_, VideoReader::Deep{}, colour_, firstFrame);
        return std::make_unique<VideoReader>(source_, info_, PixelOrder::Rgba, colour_, firstFrame);
    } catch (const HostError& e) {
        throw HostError(name_ + ": " + e.what());
    }
}

// With firstNumber_ and firstWanted_ 10 and the reader at position 0, asking for 12 reads 10, 11
// and 12, stores the first two and returns the third. A later request for 11 is then moved out of
// ahead_.
std::vector<uint8_t> VideoInput::Decoded(int frame) {
    auto found = ahead_.find(frame);
    if (found != ahead_.end()) {
        std::vector<uint8_t> bytes = std::move(found->second);
        ahead_.erase(found);
        return bytes;
    }
    if (!reader_) reader_ = Start(0);
    // A frame behind the reader and not in ahead_ cannot be reached by reading on; without this
    // test the loop would run to the end of the video.
    if (frame < firstNumber_ + reader_->position())
        throw HostError(name_ + ": frame " + std::to_string(frame) + " was asked for twice");
    for (;;) {
        const int number = firstNumber_ + reader_->position();
        std::vector<uint8_t> bytes(reader_->frameBytes());
        bool read = false;
        try {
            read = reader_->Read(bytes.data());
        } catch (const HostError& e) {
            throw HostError(name_ + ": " + e.what());
        }
        if (!read)
            throw ValueError(name_ + " ended after " + std::to_string(reader_->position()) +
                             " frames, before frame " + std::to_string(frame) +
                             "; render fewer --frames or give a longer source");
        if (number == frame) return bytes;
        // Frames before the rendered range are decoded and dropped: exact where seeking is not.
        if (number >= firstWanted_) ahead_.emplace(number, std::move(bytes));
    }
}

// AsImage and AsDeep call each other, but on opposite values of deep_, so the conversion goes at
// most one step across.
Image VideoInput::AsImage(std::vector<uint8_t> bytes) const {
    if (deep_) return ReduceToArgb(AsDeep(std::move(bytes)));
    Image image;
    image.width = info_.width;
    image.height = info_.height;
    image.argb = std::move(bytes);
    RgbaToArgbInPlace(image.argb.data(), image.argb.size() / 4);
    return image;
}

DeepImage VideoInput::AsDeep(std::vector<uint8_t> bytes) const {
    if (!deep_) return WidenArgb(AsImage(std::move(bytes)));
    DeepImage image;
    image.width = info_.width;
    image.height = info_.height;
    image.rgba.resize(bytes.size() / 2);
    std::memcpy(image.rgba.data(), bytes.data(), bytes.size());  // rgba64 in this machine's order
    return image;
}

Image VideoInput::Frame(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    return AsImage(Decoded(frame));
}

DeepImage VideoInput::FrameDeep(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    return AsDeep(Decoded(frame));
}

Image VideoInput::At(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int wanted = frame - firstNumber_;
    if (wanted < 0 || wanted >= info_.frameCount)
        throw ValueError(name_ + " has no frame " + std::to_string(frame));
    ahead_.clear();
    // The position is the next frame to be read. At position 5, frame 5 needs one read and frame 4
    // a restart; a frame more than kMaxDecodeAhead past 5 also restarts, to avoid decoding
    // everything between.
    if (!reader_ || wanted < reader_->position() || wanted > reader_->position() + kMaxDecodeAhead)
        reader_ = Start(wanted);
    std::vector<uint8_t> bytes(reader_->frameBytes());
    while (reader_->position() <= wanted) {
        bool read = false;
        try {
            read = reader_->Read(bytes.data());
        } catch (const HostError& e) {
            // An ended reader would only report the end again, so it is dropped and the next call
            // starts a new one.
            reader_.reset();
            throw HostError(name_ + ": " + e.what());
        }
        if (!read) {
            reader_.reset();
            throw ValueError(name_ + " ended before frame " + std::to_string(frame));
        }
    }
    return AsImage(std::move(bytes));
}

}  // namespace skyfork::standalone
