// The pages open on one server. Each page has its own effect session and
// renders one frame at a time: a newer request cancels the render in flight
// through the effect's abort poll, so the picture keeps up with the hand.
// Thread-safe; request threads call in at will.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "effect_bridge.h"

namespace skyfork::preview {

class Page {
public:
    explicit Page(const EffectBridge& bridge) : bridge_(bridge) {}

    // A frame of look at 1/downsample (FrameSession::Render), or nothing when
    // a newer request to this page made it stale before it finished. Throws
    // HostError.
    std::optional<RgbaFrame> Render(const Look& look, int frame, const standalone::Shutter& shutter,
                                    const standalone::Image* layer, standalone::Size size,
                                    const standalone::Image* obstacle, int downsample);
    // The same for values at every frame, without keys, matte or shutter.
    std::optional<RgbaFrame> Render(const standalone::ValueSet& values, const standalone::Image& layer,
                                    int downsample) {
        return Render(Look{values, {}}, 0, standalone::Shutter{}, &layer,
                      standalone::Size{layer.width, layer.height}, nullptr, downsample);
    }
    // Renders asked for so far, finished or not.
    uint64_t requests();
    // The render in flight ends at its next abort poll, and no other starts:
    // the server is stopping.
    void Stop();

private:
    const EffectBridge& bridge_;
    std::mutex stateMutex_;  // generation_ and cancelling the session
    uint64_t generation_ = 0;
    bool stopped_ = false;
    std::mutex renderMutex_;  // the one render in flight
    std::unique_ptr<FrameSession> session_;
};

class PageRegistry {
public:
    // At most maxPages sessions live; opening one more retires the least
    // recently used page (its next request asks it to reload).
    PageRegistry(const EffectBridge& bridge, size_t maxPages) : bridge_(bridge), maxPages_(maxPages) {}

    // A new page and its token.
    std::string Open();
    // The page of a token, or null for an unknown or retired one.
    std::shared_ptr<Page> Find(const std::string& token);
    // Stops every page (Page::Stop), now and those opened after.
    void StopAll();

private:
    struct Entry {
        std::string token;
        std::shared_ptr<Page> page;
    };
    const EffectBridge& bridge_;
    size_t maxPages_;
    std::mutex mutex_;
    std::list<Entry> pages_;  // most recently used first
    bool stopped_ = false;
};

}  // namespace skyfork::preview
