// The layer under the effect: the --input of the command line (a still, a
// numbered sequence, a video) or a transparent frame of --size. A page
// scrubs: it asks for frames in any order and for the same ones again, so
// the last few decoded plates are kept, and a video seeks instead of
// decoding from its start. A page asking for a plate that is kept never
// waits for another's decoding. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/input_source.h"

namespace skyfork::preview {

class Plate {
public:
    // source has been prepared for frames.
    Plate(standalone::InputSource source, standalone::FrameRange frames, bool shown)
        : source_(std::move(source)), frames_(frames), shown_(shown) {}

    int32_t width() const { return source_.size.width; }
    int32_t height() const { return source_.size.height; }
    // False for the transparent frame of --size: the page shows a checkerboard.
    bool shown() const { return shown_; }
    // The input is a video with sound, which Render can carry.
    bool hasSound() const { return !source_.audioCodec.empty(); }

    // The full-resolution layer of a frame. Throws standalone::ValueError for a
    // frame that is missing or of another size.
    std::shared_ptr<const standalone::Image> Frame(int frame);

    // Plates kept, the latest asked for last; at most kMaxKeptPlates and
    // kMaxKeptBytes of them (a 2160p plate is 32 MiB).
    static constexpr size_t kMaxKeptPlates = 8;
    static constexpr size_t kMaxKeptBytes = static_cast<size_t>(256) << 20;

private:
    struct Kept {
        int frame;
        std::shared_ptr<const standalone::Image> image;
    };
    std::shared_ptr<const standalone::Image> Find(int frame);
    void Keep(int frame, std::shared_ptr<const standalone::Image> image);

    standalone::InputSource source_;
    standalone::FrameRange frames_;
    bool shown_;
    std::mutex keptLock_;    // the kept plates; held only to look or add
    std::mutex decodeLock_;  // one decoding at a time
    std::vector<Kept> kept_;
};

}  // namespace skyfork::preview
