// Keyframes: "Name@frame=value" on the command line, held before the first
// key and after the last, linear in between (in user units, so points move
// in full-resolution pixels and the word is formed per frame).
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/param_values.h"

namespace skyfork::cli {

struct Key {
    int frame = 0;
    standalone::UserValue value;
};

// The keys of one parameter, sorted by frame; a later key at the same frame
// replaces an earlier one.
struct Track {
    int32_t index = 0;
    std::vector<Key> keys;
};

// Parses every "--key" text against the declarations. The second point may be
// named by label. Throws UsageError for a malformed key, an unknown name, a
// value out of range, or a parameter that cannot be animated.
std::vector<Track> ParseKeys(const std::vector<HxParamDef>& declarations,
                             const std::vector<std::string>& texts, const std::string& secondPointLabel);

// The value of a track at a frame.
standalone::UserValue ValueAt(const HxParamDef& def, const Track& track, int frame);

// base with every track's value at frame put in.
standalone::UserValues ValuesAt(const std::vector<HxParamDef>& declarations,
                                const standalone::UserValues& base, const std::vector<Track>& tracks,
                                int frame);

}  // namespace skyfork::cli
