/*
 * Gives each page a token and its own effect session, and lets a newer render request replace the
 * one in flight. Page::Render takes a number and cancels the session under stateMutex_, waits on
 * renderMutex_ for the older render to end, then goes on only if its number is still the newest.
 * The registry orders pages by use and drops from the far end when over its limit.
 */
#include "pages.h"

#include <random>

namespace skyfork::preview {
namespace {

// Unguessable, so a page cannot act for another page.
std::string NewToken() {
    std::random_device device;
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    // Eight words of four bytes, two digits a byte, make 64 characters; a byte of 0x3a adds '3',
    // then 'a'.
    for (int i = 0; i < 8; ++i) {
        uint32_t word = device();
        for (int j = 0; j < 4; ++j, word >>= 8) {
            token += kDigits[(word >> 4) & 15];
            token += kDigits[word & 15];
        }
    }
    return token;
}

}  // namespace

std::optional<RgbaFrame> Page::Render(const Look& look, int frame, const standalone::Shutter& shutter,
                                      const standalone::Image* layer, standalone::Size size,
                                      const standalone::Image* obstacle, int downsample) {
    uint64_t mine;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stopped_) return std::nullopt;
        mine = ++generation_;
        if (session_) session_->Cancel();
    }
    std::lock_guard<std::mutex> rendering(renderMutex_);
    {
        // Checked and cleared under the same lock a newer request cancels
        // under, so a cancel meant for this render is never lost.
        std::lock_guard<std::mutex> lock(stateMutex_);
        // If requests 6 and 7 both wait behind 5, then 6 finds generation_ at 7 and gives up
        // without rendering.
        if (mine != generation_) return std::nullopt;
        if (!session_) session_ = std::make_unique<FrameSession>(*standalone::EffectOf(bridge_.effect()));
        session_->ClearCancel();
    }
    // stateMutex_ is free from here on, so a newer request or Stop can cancel this render;
    // renderMutex_ still keeps others off the session.
    RgbaFrame picture;
    if (session_->Render(look, frame, shutter, layer, size, obstacle, downsample, picture) ==
        RenderOutcome::Cancelled)
        return std::nullopt;
    return picture;
}

void Page::Stop() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    stopped_ = true;
    // Makes a request still waiting for renderMutex_ stale, so it cannot clear the cancel and
    // start.
    ++generation_;
    if (session_) session_->Cancel();
}

uint64_t Page::requests() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return generation_;
}

std::string PageRegistry::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string token = NewToken();
    pages_.push_front(Entry{token, std::make_shared<Page>(bridge_)});
    if (stopped_) pages_.front().page->Stop();
    // A request that already holds a dropped page's shared pointer keeps that page alive until it
    // finishes.
    while (pages_.size() > maxPages_)
        pages_.pop_back();
    return token;
}

void PageRegistry::StopAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (Entry& entry : pages_)
        entry.page->Stop();
}

std::shared_ptr<Page> PageRegistry::Find(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->token != token) continue;
        pages_.splice(pages_.begin(), pages_, it);
        return pages_.front().page;
    }
    return nullptr;
}

}  // namespace skyfork::preview
