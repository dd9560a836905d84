// The layer under the effect: the --input of the command line (a still, a
// numbered sequence, a video) or a transparent frame of --size, and the
// --matte beside it, whose obstacle steers "Alpha Obstacle". A page
// scrubs: it asks for frames in any order and for the same ones again, so
// the last few decoded plates are kept, and a video seeks instead of
// decoding from its start. A page asking for a plate that is kept never
// waits for another's decoding. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/matte_plan.h"

namespace skyfork::preview {

// The pictures one source gives a page's frames, the last few kept.
class KeptFrames {
public:
    // source has been prepared for frames; make turns its frame into the
    // picture kept (the plate itself, or a matte's obstacle).
    using Make = std::function<standalone::Image(const standalone::InputSource& source, int frame)>;
    KeptFrames(standalone::InputSource source, standalone::FrameRange frames, Make make)
        : source_(std::move(source)), frames_(frames), make_(std::move(make)) {}

    const standalone::InputSource& source() const { return source_; }
    // Throws standalone::ValueError for a frame outside the timeline, missing
    // or of another size.
    std::shared_ptr<const standalone::Image> Frame(int frame);

    // Pictures kept, the latest asked for last; at most kMaxKeptPlates and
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
    Make make_;
    std::mutex keptLock_;    // the kept pictures; held only to look or add
    std::mutex decodeLock_;  // one decoding at a time
    std::vector<Kept> kept_;
};

class Plate {
public:
    // source and the matte's source have been prepared for frames (PlanMatte).
    Plate(standalone::InputSource source, standalone::FrameRange frames, bool shown,
          standalone::MattePlan matte = {});

    int32_t width() const { return input_.source().size.width; }
    int32_t height() const { return input_.source().size.height; }
    // False for the transparent frame of --size: the page shows a checkerboard.
    bool shown() const { return shown_; }
    // A transparent layer of width x height: renders need none of its pixels.
    bool transparent() const { return input_.source().transparent(); }
    // The input is a video with sound, which Render can carry.
    bool hasSound() const { return !input_.source().audioCodec.empty(); }
    // The input as it was opened: a clip can be tracked, its sound heard.
    const standalone::InputSource& source() const { return input_.source(); }

    // The full-resolution layer of a frame. Throws standalone::ValueError for a
    // frame that is missing or of another size.
    std::shared_ptr<const standalone::Image> Frame(int frame) { return input_.Frame(frame); }
    // What steers "Alpha Obstacle" at a frame: the matte's obstacle, or null
    // without a matte (the layer's own alpha). Throws as Frame does.
    std::shared_ptr<const standalone::Image> Obstacle(int frame) {
        return matte_ ? matte_->Frame(frame) : nullptr;
    }

private:
    bool shown_;
    KeptFrames input_;
    std::optional<KeptFrames> matte_;
};

}  // namespace skyfork::preview
