// The preview's side of the front-end API: the page's value model (shared
// with the other pages, skyfork/standalone/page_model.h) and renders that a
// newer request may cancel. The EffectBridge is shared by every request
// thread; a FrameSession belongs to one page and renders one frame at a time
// (Cancel() from any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/motion_blur.h"
#include "skyfork/standalone/page_model.h"

namespace skyfork::preview {

using EffectBridge = standalone::PageModel;
using standalone::Look;
using standalone::PageKey;
using standalone::PageValues;
using standalone::Refusal;

enum class RenderOutcome { Done, Cancelled };

// A picture as the page draws it: straight-alpha RGBA, rows packed.
struct RgbaFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class FrameSession {
public:
    explicit FrameSession(const standalone::Effect& effect) : instance_(effect.Open()) {}
    // Renders a frame of look from layer (full resolution; null: a
    // transparent one of size) at 1/downsample, as a job renders it
    // (RenderJobFrame): the shutter's samples averaged, steered by obstacle
    // where given. Throws HostError with the effect's message when it fails.
    RenderOutcome Render(const Look& look, int frame, const standalone::Shutter& shutter,
                         const standalone::Image* layer, standalone::Size size,
                         const standalone::Image* obstacle, int downsample, RgbaFrame& out);
    void Cancel() { instance_->Cancel(); }
    void ClearCancel() { instance_->ClearCancel(); }

private:
    std::unique_ptr<standalone::Instance> instance_;
    standalone::Image output_;
};

}  // namespace skyfork::preview
