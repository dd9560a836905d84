// A page's side of the front-end API, for every front-end whose panel lives
// in a web page (the preview's page, the WebAssembly playground): the
// panel's declarations, the page's values parsed exactly as --set parses
// them, the labels and enabled states the effect's UI updates give, presets
// and keys.
//
// Values cross the page boundary as the texts the command line takes, keyed
// by parameter index, with points in full-resolution pixels (the page drags
// them), so a refusal on the page is the refusal --set prints. A PageModel
// is const once made and may be shared by threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset.h"

namespace skyfork::standalone {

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
    ValueSet values;  // at every frame, before keys
    std::vector<Track> tracks;
};

// What a page starts from or a preset loads: values, keys (a crawl's two
// included) and the crawl's rate, so the page can show it as a crawl.
struct PageStart {
    PageValues values;
    std::vector<PageKey> keys;
    std::optional<double> crawl;
};

// A refused value, for the control of parameter index.
struct Refusal {
    int32_t index = 0;
    std::string message;
};

class PageModel {
public:
    // width x height: the full-resolution frame, which points are relative to.
    // placement: over a plate the page starts as the command does over its
    // --input (StartingValues).
    PageModel(std::shared_ptr<const EffectModel> effect, int32_t width, int32_t height,
              Placement placement = Placement::OwnLayer);

    // Every declaration, in order: index, kind, name, label, group, ranges,
    // items, the default as a value text, whether it can be keyed.
    nlohmann::ordered_json Panel() const;
    const ParamInfo& Param(int32_t index) const;

    // The page's values over the defaults, each parsed and range-checked as
    // --set does it, and its keys as --key does; each refusal is reported
    // and leaves that value at its default or drops that key.
    Look Parse(const PageValues& values, const std::vector<PageKey>& keys,
               std::vector<Refusal>& refusals) const;
    // Sources of assignments (a preset's, then --set's) applied in turn over
    // the defaults, as the renderer applies them. Throws ValueError.
    PageValues Apply(const std::vector<std::vector<Assignment>>& sources) const;
    // The command line's --key texts, checked against values as the renderer
    // checks them. Throws ValueError.
    std::vector<PageKey> Keys(const std::vector<std::string>& texts, const PageValues& values) const;
    // A preset and the command line over the starting values, as the
    // renderer takes them: the preset's values, then sets; the preset's keys,
    // then the --key texts; the preset's crawl as keys over first..last at
    // fps. Throws ValueError.
    PageStart Start(const Preset& preset, const std::vector<Assignment>& sets,
                    const std::vector<std::string>& keyTexts, int first, int last, double fps) const;

    // Every value that a parameter holds, as a text, points in pixels.
    PageValues Texts(const ValueSet& values) const;
    // The values the page starts from (StartingValues for its placement).
    PageValues Defaults() const;
    // The effect's declared defaults, which a render line must differ from
    // as well: the renderer starts from them where it has no plate.
    PageValues DeclaredDefaults() const;
    // Label and enabled state per index, as the effect's UI update leaves them.
    std::vector<ParamState> States(const ValueSet& values) const;
    ValueSet ValuesAt(const Look& look, int frame) const;
    // Every key of the look, as the page holds them.
    std::vector<PageKey> KeysOf(const Look& look) const;
    // The --key text of a key ("Conductivity State@24=10").
    std::string KeyText(const PageKey& key) const;
    // A preset in the renderer's JSON format, points in units: the look's
    // values and keys; with a crawl, the crawl in place of the keys of
    // "Conductivity State" (they are the crawl's).
    std::string PresetJson(const Look& look, PointUnit units,
                           std::optional<double> crawl = std::nullopt) const;

    const std::shared_ptr<const EffectModel>& effect() const { return effect_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    std::shared_ptr<const EffectModel> effect_;
    int32_t width_, height_;
    Placement placement_;
};

}  // namespace skyfork::standalone
