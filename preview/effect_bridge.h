// Everything the preview asks of the effect, through the standalone host
// library: the panel's declarations, values parsed exactly as --set parses
// them, the second point's label and enabled state from the effect's own UI
// updates, presets, and renders that a newer request may cancel.
//
// Values cross the page boundary as the texts the command line takes, keyed
// by parameter index, so a refusal on the page is the refusal --set prints.
// An EffectBridge is shared by every request thread; a FrameSession belongs
// to one page and renders one frame at a time (Cancel() from any thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "keyframes.h"
#include "skyfork/standalone/host.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"

namespace skyfork::preview {

// Parameter index to the text of its value, in the forms --set takes.
using PageValues = std::map<int32_t, std::string>;

// A keyframe the page set: value text of parameter index at frame.
struct PageKey {
    int32_t index = 0;
    int frame = 0;
    std::string text;
};

// What the page asked to see, parsed and checked.
struct Look {
    standalone::UserValues values;  // at every frame, before keys
    std::vector<cli::Track> tracks;
};

// A refused value, for the control of parameter index.
struct Refusal {
    int32_t index = 0;
    std::string message;
};

struct ParamState {
    std::string label;
    bool enabled = true;
};

struct RgbaFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, rows packed
};

class FrameSession;

class EffectBridge {
public:
    // width x height: the full-resolution frame, which points are relative to.
    EffectBridge(std::shared_ptr<const standalone::Plugin> plugin, std::string catalogue, int32_t width,
                 int32_t height);
    ~EffectBridge();

    // Every declaration, in order: index, kind, name, label, group, ranges,
    // items, the default as a value text, whether it can be keyed.
    nlohmann::ordered_json Panel() const;
    int32_t ParamCount() const { return int32_t(declarations_.size()); }
    bool IsAnimatable(int32_t index) const;
    std::string DisplayName(int32_t index) const;

    // Parses the page's values over the defaults, each exactly as --set would
    // take it; a refused text leaves that parameter at its default and is
    // reported. Keys of parameters that cannot be animated are refused too.
    Look Parse(const PageValues& values, const std::vector<PageKey>& keys,
               std::vector<Refusal>& refusals) const;
    // Command-line assignments (a preset's, --set's) applied over the defaults.
    // Throws standalone::ValueError.
    PageValues Apply(const std::vector<standalone::Assignment>& assignments) const;
    // The values of a look as texts, every parameter that holds one.
    PageValues Texts(const standalone::UserValues& values) const;
    std::string Text(int32_t index, const standalone::UserValue& value) const;

    // Label and enabled state per index, as the effect's UI update leaves them.
    std::vector<ParamState> States(const standalone::UserValues& values) const;

    // The values at frame, keys applied as the renderer applies --key.
    standalone::UserValues ValuesAt(const Look& look, int frame) const;
    // The command line's --key texts, checked as the renderer checks them.
    // Throws cli::UsageError.
    std::vector<cli::Track> TracksOf(const std::vector<std::string>& texts,
                                     const standalone::UserValues& values) const;
    // The --key text of a key ("Conductivity State@24=10").
    std::string KeyText(const PageKey& key) const;

    // A preset in the renderer's JSON format; points in pixels, or in percent
    // of the frame when percent is set.
    std::string PresetJson(const standalone::UserValues& values, bool percent) const;

    std::unique_ptr<FrameSession> OpenSession() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    friend class FrameSession;
    std::shared_ptr<const standalone::Plugin> plugin_;
    std::string catalogue_;
    int32_t width_, height_;
    std::vector<HxParamDef> declarations_;
    standalone::ParamValues template_;
    mutable std::mutex labelsMutex_;               // the session below is used by one thread at a time
    std::unique_ptr<standalone::Session> labels_;  // answers the UI updates
};

enum class RenderOutcome { Done, Cancelled };

class FrameSession {
public:
    explicit FrameSession(const EffectBridge& bridge);
    // Renders layer (full resolution) at 1/downsample. Throws HostError with
    // the effect's message when the effect fails.
    RenderOutcome Render(const standalone::UserValues& values, const standalone::Image& layer, int downsample,
                         RgbaFrame& out);
    void Cancel() { session_->RequestCancel(); }
    void ClearCancel() { session_->ClearCancel(); }

private:
    const EffectBridge& bridge_;
    std::unique_ptr<standalone::Session> session_;
    standalone::Image output_;
};

}  // namespace skyfork::preview
