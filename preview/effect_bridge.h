// The preview's side of the front-end API: the panel's declarations, the
// page's values parsed exactly as --set parses them, the labels and enabled
// states the effect's UI updates give, presets, keys, and renders that a
// newer request may cancel.
//
// Values cross the page boundary as the texts the command line takes, keyed
// by parameter index, with points in full-resolution pixels (the page drags
// them), so a refusal on the page is the refusal --set prints. An
// EffectBridge is shared by every request thread; a FrameSession belongs to
// one page and renders one frame at a time (Cancel() from any thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect.h"

namespace skyfork::preview {

// Parameter index to the text of its value, in the forms --set takes.
using PageValues = std::map<int32_t, std::string>;

// A keyframe the page set: the value text of parameter index at frame.
struct PageKey {
    int32_t index = 0;
    int frame = 0;
    std::string text;
};

// What the page asked to see, parsed and checked.
struct Look {
    standalone::ValueSet values;  // at every frame, before keys
    std::vector<standalone::Track> tracks;
};

// A refused value, for the control of parameter index.
struct Refusal {
    int32_t index = 0;
    std::string message;
};

class FrameSession;

class EffectBridge {
public:
    // width x height: the full-resolution frame, which points are relative to.
    EffectBridge(std::shared_ptr<const standalone::Effect> effect, int32_t width, int32_t height);

    // Every declaration, in order: index, kind, name, label, group, ranges,
    // items, the default as a value text, whether it can be keyed.
    nlohmann::ordered_json Panel() const;
    const standalone::ParamInfo& Param(int32_t index) const;

    // The page's values over the defaults, each parsed and range-checked as
    // --set does it, and its keys as --key does; each refusal is reported
    // and leaves that value at its default or drops that key.
    Look Parse(const PageValues& values, const std::vector<PageKey>& keys,
               std::vector<Refusal>& refusals) const;
    // Sources of assignments (a preset's, then --set's) applied in turn over
    // the defaults, as the renderer applies them. Throws ValueError.
    PageValues Apply(const std::vector<std::vector<standalone::Assignment>>& sources) const;
    // The command line's --key texts, checked against values as the renderer
    // checks them. Throws ValueError.
    std::vector<PageKey> Keys(const std::vector<std::string>& texts, const PageValues& values) const;

    // Every value that a parameter holds, as a text, points in pixels.
    PageValues Texts(const standalone::ValueSet& values) const;
    PageValues Defaults() const;
    // Label and enabled state per index, as the effect's UI update leaves them.
    std::vector<standalone::ParamState> States(const standalone::ValueSet& values) const;
    standalone::ValueSet ValuesAt(const Look& look, int frame) const;
    // The --key text of a key ("Conductivity State@24=10").
    std::string KeyText(const PageKey& key) const;
    // A preset in the renderer's JSON format, points in units.
    std::string PresetJson(const standalone::ValueSet& values, standalone::PointUnit units) const;

    std::unique_ptr<FrameSession> OpenSession() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    std::shared_ptr<const standalone::Effect> effect_;
    int32_t width_, height_;
};

enum class RenderOutcome { Done, Cancelled };

// A picture as the page draws it: straight-alpha RGBA, rows packed.
struct RgbaFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class FrameSession {
public:
    explicit FrameSession(const standalone::Effect& effect) : instance_(effect.Open()) {}
    // Renders layer (full resolution) at 1/downsample. Throws HostError with
    // the effect's message when the effect fails.
    RenderOutcome Render(const standalone::ValueSet& values, const standalone::Image& layer, int downsample,
                         RgbaFrame& out);
    void Cancel() { instance_->Cancel(); }
    void ClearCancel() { instance_->ClearCancel(); }

private:
    std::unique_ptr<standalone::Instance> instance_;
    standalone::Image output_;
};

}  // namespace skyfork::preview
