// Presets: a JSON object of parameter display names to values, read and
// written by every front-end. Numbers, booleans, [x, y] pairs and strings (in
// the forms ValueSet::Parse takes) are accepted; each entry becomes an
// Assignment for ValueSet::Apply. Points are pixels ([960, 40]) or
// percentages of the frame (["45%", "5%"]); a written preset says which in
// its "Point Units" entry ("pixels" or "percent"), which also gives the unit
// of points written as bare numbers.
//
// A preset carries the look's animation too, so that what a page or a script
// tuned renders the same everywhere:
//   "Keys":  {"Core Opacity": [[0, 20], [48, 90]], "Origin": [[0, [100, 40]]]}
//            each animated parameter's keys as [frame, value] pairs, values
//            in the forms above;
//   "Crawl": 1.2, "Conductivity State" gained per second over the rendered
//            frames, as --crawl gives it.
// "Preset Version" says which format wrote the file: 2 for this one. A file
// without it is of the first format (values alone), read as ever; one of a
// later format is refused rather than half understood.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

constexpr const char* kPointUnitsKey = "Point Units";
constexpr const char* kPresetVersionKey = "Preset Version";
constexpr const char* kPresetKeysKey = "Keys";
constexpr const char* kPresetCrawlKey = "Crawl";
// The format written; files of this version and below are read.
constexpr int kPresetVersion = 2;
// The largest preset text taken: a preset names each parameter once.
constexpr size_t kMaxPresetBytes = static_cast<size_t>(1) << 20;
// Keys a preset may hold, all parameters together: as many as a page keeps.
constexpr size_t kMaxPresetKeyframes = 4096;

// One key of a preset, as written: the parameter's name, the frame and the
// value in the forms --key takes after its '='.
struct PresetKey {
    std::string name;
    int frame = 0;
    std::string value;
};

// A preset as read: its values, its keys and its crawl.
struct Preset {
    std::string origin;  // the file (or what stands for it), for messages
    int version = 1;
    std::vector<Assignment> values;  // for ValueSet::Apply
    std::vector<PresetKey> keys;     // in file order
    std::optional<double> crawl;     // states per second over the rendered frames
    bool animated() const { return !keys.empty() || crawl.has_value(); }
};

// Parses a preset. Throws ValueError naming nameForErrors (the file) for
// malformed JSON, a top level that is not an object, a value of a form no
// parameter takes (null, nested object, array not of two values), keys not
// of the form above, a crawl that is not a number, or a later version.
Preset ParsePreset(const std::string& json, const std::string& nameForErrors);
// The text a preset gives for one JSON value: "on"/"off", numbers exactly,
// "x,y" for a pair. Throws ValueError naming key and file for other forms.
std::string PresetValueText(const std::string& key, const nlohmann::ordered_json& value,
                            const std::string& nameForErrors);

// The preset's keys added to tracks, each checked as --key checks it; a
// refusal names the preset and the key. Apply the preset's values first: a
// second point's label follows the lightning type. Throws ValueError.
void AddPresetKeys(const ValueSet& values, std::vector<Track>& tracks, const Preset& preset);

// Every value of the set by display name, in declaration order, points in
// `units` (converted for a width x height frame where they are held in the
// other unit), with the tracks' keys and the crawl when given. Read back, it
// gives the same values and keys exactly. Parameters in leftOut are not
// written, so that whoever loads the preset starts them as it starts them
// (a "Composite on Original" nobody chose: on over a plate, else off).
std::string PresetJson(const ValueSet& values, PointUnit units, int32_t width, int32_t height,
                       const std::vector<Track>& tracks = {}, std::optional<double> crawl = std::nullopt,
                       const std::vector<int32_t>& leftOut = {});

}  // namespace skyfork::standalone
