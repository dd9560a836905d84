#include "skyfork/standalone/video_input.h"

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {

VideoInput::VideoInput(const VideoSourceSpec& source, const VideoInfo& info, int firstNumber, int firstWanted,
                       std::string name, VideoColour colour)
    : source_(source),
      info_(info),
      colour_(std::move(colour)),
      firstNumber_(firstNumber),
      firstWanted_(firstWanted),
      name_(std::move(name)) {}

Image VideoInput::Frame(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = ahead_.find(frame);
    if (found != ahead_.end()) {
        Image image = std::move(found->second);
        ahead_.erase(found);
        return image;
    }
    // ffmpeg's failures, named after the source.
    auto named = [&](const HostError& e) { return HostError(name_ + ": " + e.what()); };
    try {
        if (!reader_) reader_ = std::make_unique<VideoReader>(source_, info_, PixelOrder::Argb, colour_);
    } catch (const HostError& e) {
        throw named(e);
    }
    if (frame < firstNumber_ + reader_->position())
        throw HostError(name_ + ": frame " + std::to_string(frame) + " was asked for twice");
    for (;;) {
        const int number = firstNumber_ + reader_->position();
        Image image;
        image.width = info_.width;
        image.height = info_.height;
        image.argb.resize(reader_->frameBytes());
        bool read = false;
        try {
            read = reader_->Read(image.argb.data());
        } catch (const HostError& e) {
            throw named(e);
        }
        if (!read)
            throw ValueError(name_ + " ended after " + std::to_string(reader_->position()) +
                             " frames, before frame " + std::to_string(frame) +
                             "; render fewer --frames or give a longer source");
        if (number == frame) return image;
        // Frames before the rendered range are decoded and dropped: exact where seeking is not.
        if (number >= firstWanted_) ahead_.emplace(number, std::move(image));
    }
}

Image VideoInput::At(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto named = [&](const HostError& e) { return HostError(name_ + ": " + e.what()); };
    const int wanted = frame - firstNumber_;
    if (wanted < 0 || wanted >= info_.frameCount)
        throw ValueError(name_ + " has no frame " + std::to_string(frame));
    ahead_.clear();
    try {
        if (!reader_ || wanted < reader_->position() || wanted > reader_->position() + kMaxDecodeAhead)
            reader_ = std::make_unique<VideoReader>(source_, info_, PixelOrder::Argb, colour_, wanted);
    } catch (const HostError& e) {
        throw named(e);
    }
    Image image;
    image.width = info_.width;
    image.height = info_.height;
    image.argb.resize(reader_->frameBytes());
    while (reader_->position() <= wanted) {
        bool read = false;
        try {
            read = reader_->Read(image.argb.data());
        } catch (const HostError& e) {
            reader_.reset();
            throw named(e);
        }
        if (!read) {
            reader_.reset();
            throw ValueError(name_ + " ended before frame " + std::to_string(frame));
        }
    }
    return image;
}

}  // namespace skyfork::standalone
