/*
 * Matches a decoder that only moves forward with workers that ask for frames out of order. Frame
 * decodes up to the requested number and parks the wanted frames it passes in ahead_, where later
 * requests find them. One mutex guards reader and map and stays held while decoding, so other
 * workers wait meanwhile.
 */
#include "video_input.h"

#include "errors.h"
#include "skyfork/standalone/errors.h"

namespace skyfork::cli {

VideoInput::VideoInput(const standalone::VideoSourceSpec& source, const standalone::VideoInfo& info,
                       int firstNumber, int firstWanted, std::string name)
    : source_(source),
      info_(info),
      firstNumber_(firstNumber),
      firstWanted_(firstWanted),
      name_(std::move(name)) {}

standalone::Image VideoInput::Frame(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = ahead_.find(frame);
    // Must come before the position check: a parked frame is already behind the reader and would
    // be refused there. Erasing it makes a second request fail instead of returning an emptied
    // image.
    if (found != ahead_.end()) {
        standalone::Image image = std::move(found->second);
        ahead_.erase(found);
        return image;
    }
    try {
        if (!reader_)
            reader_ = std::make_unique<standalone::VideoReader>(source_, info_, standalone::PixelOrder::Argb);
        if (frame < firstNumber_ + reader_->position())
            throw RenderError(name_ + ": frame " + std::to_string(frame) + " was asked for twice");
        for (;;) {
            // Taken before Read moves the position on. With firstNumber_ 0 and firstWanted_ 10, a
            // first request for 12 drops 0 to 9, parks 10 and 11 and returns 12.
            const int number = firstNumber_ + reader_->position();
            standalone::Image image;
            image.width = info_.width;
            image.height = info_.height;
            image.argb.resize(reader_->frameBytes());
            if (!reader_->Read(image.argb.data()))
                throw UsageError(name_ + " ended after " + std::to_string(reader_->position()) +
                                 " frames, before frame " + std::to_string(frame) +
                                 "; render fewer --frames or give a longer source");
            if (number == frame) return image;
            // Frames before the rendered range are decoded and dropped: exact where seeking is not.
            if (number >= firstWanted_) ahead_.emplace(number, std::move(image));
        }
    } catch (const standalone::HostError& e) {
        throw RenderError(name_ + ": " + e.what());
    }
}

}  // namespace skyfork::cli
