// Keyframe tracks, shared by every front-end that animates values: held
// before the first key and after the last, linear in between, in user units
// (so points move in their own unit and the word is formed per frame).
// Plain values; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

struct Key {
    int frame = 0;
    Value value;
};

// The keys of one parameter, sorted by frame.
struct Track {
    int32_t index = 0;
    std::vector<Key> keys;
};

// Adds a key to the track of its parameter (made if missing), replacing a
// key at the same frame. Throws ValueError for a parameter that cannot be
// animated, or a point key in another unit than the track's keys.
void AddKey(const ValueSet& values, std::vector<Track>& tracks, int32_t index, const Key& key);

// Parses valueText as the parameter name (an id, a display name, or the
// second point by its current label) takes it and adds the key at frame.
// Throws ValueError prefixed with "origin: " for an unknown name, a value out
// of range, or a parameter that cannot be animated.
void AddKeyValue(const ValueSet& values, std::vector<Track>& tracks, const std::string& name, int frame,
                 const std::string& valueText, const std::string& origin);

// Parses "Name@frame=value" against the values (which name the second point
// by its current label) and adds it. Throws ValueError prefixed with
// "--key \"text\"" for a malformed key, an unknown name, a value out of
// range, or a parameter that cannot be animated.
void AddKeyText(const ValueSet& values, std::vector<Track>& tracks, const std::string& text);

// The value of a non-empty track at a frame.
Value ValueAt(const ValueSet& values, const Track& track, int frame);

// values with every track's value at frame put in.
ValueSet ValuesAt(const ValueSet& values, const std::vector<Track>& tracks, int frame);

}  // namespace skyfork::standalone
