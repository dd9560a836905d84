// The layer under the effect: the --input of the command line (a still or a
// numbered sequence) or a transparent frame of --size. The frame last asked
// for is kept, as the page asks for the same one many times. Thread-safe.
#pragma once

#include <memory>
#include <mutex>

#include "render_job.h"
#include "skyfork/standalone/image.h"

namespace skyfork::preview {

class Plate {
public:
    Plate(cli::InputSource source, bool shown) : source_(std::move(source)), shown_(shown) {}

    int32_t width() const { return source_.size.width; }
    int32_t height() const { return source_.size.height; }
    // False for the transparent frame of --size: the page shows a checkerboard.
    bool shown() const { return shown_; }
    bool isSequence() const { return !source_.pattern.empty(); }

    // The full-resolution layer of a frame. Throws cli::UsageError for a
    // sequence file that is missing or of another size.
    std::shared_ptr<const standalone::Image> Frame(int frame);

private:
    cli::InputSource source_;
    bool shown_;
    std::mutex mutex_;
    int cachedFrame_ = -1;
    std::shared_ptr<const standalone::Image> cached_;
};

}  // namespace skyfork::preview
