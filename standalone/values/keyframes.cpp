/*
 * Builds keyframe tracks and reads interpolated values back from them. A key text is split by
 * AddKeyText, turned into an index and a value by AddKeyValue, and stored by AddKey, which keeps a
 * track's keys sorted by frame with one key per frame. ValueAt relies on that order for its binary
 * search and on the distinct frames for its division. ValuesAt lays the tracks' values at one
 * frame over a copy of the base set.
 */
#include "skyfork/standalone/keyframes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

const ParamInfo& Animatable(const ValueSet& values, int32_t index) {
    values.Get(index);  // refuses an index outside the set
    const ParamInfo& p = values.effect().params().at(static_cast<size_t>(index));
    if (!p.animatable)
        throw ValueError("\"" + p.displayName + "\" is a " + KindName(p.kind) +
                         " and cannot be animated (keys work for sliders and points); set it with --set");
    return p;
}

}  // namespace

// Parameter and value are checked before a track is created, so a refused key leaves no empty
// track behind, which ValueAt would throw on.
void AddKey(const ValueSet& values, std::vector<Track>& tracks, int32_t index, const Key& key) {
    const ParamInfo& p = Animatable(values, index);
    values.Check(index, key.value);
    auto track = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.index == index; });
    if (track == tracks.end()) track = tracks.insert(tracks.end(), Track{index, {}});
    // ValueAt mixes the coordinates of two keys as bare numbers, which means nothing across units.
    // The first key can stand for the rest because each later one was compared with it.
    if (p.kind == ParamKind::Point && !track->keys.empty() &&
        track->keys.front().value.unit != key.value.unit)
        throw ValueError("the keys of \"" + p.displayName +
                         "\" mix pixels and percent; give every key of one point in the same unit");
    // A track keys every frame: found by halving, not by walking.
    auto at = std::lower_bound(track->keys.begin(), track->keys.end(), key.frame,
                               [](const Key& k, int frame) { return k.frame < frame; });
    // A second key on a frame replaces the first. Two keys on one frame would give ValueAt a zero
    // frame distance to divide by.
    if (at != track->keys.end() && at->frame == key.frame) {
        *at = key;
        return;
    }
    // Inserting at the lower bound keeps the keys sorted, in whatever order they arrive.
    track->keys.insert(at, key);
}

void AddKeyText(const ValueSet& values, std::vector<Track>& tracks, const std::string& text) {
    const std::string origin = "--key \"" + text + "\"";
    size_t equals = text.find('=');
    size_t at = equals == std::string::npos ? std::string::npos : text.rfind('@', equals);
    // An @ that appears only after the equals sign belongs to the value and does not count; an @
    // at position 0 would leave the name empty.
    if (at == std::string::npos || at == 0)
        throw ValueError(origin + ": expected \"Name@frame=value\", e.g. \"Conductivity State@24=10\"");
    std::string frameText(Trim(std::string_view(text).substr(at + 1, equals - at - 1)));
    // Nine digits at most, so the largest frame is 999999999, which fits a 32-bit int and keeps
    // std::stoi from throwing. A minus sign fails the digit test.
    bool digits = !frameText.empty() && frameText.size() <= 9 &&
                  std::all_of(frameText.begin(), frameText.end(),
                              [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!digits)
        throw ValueError(origin + ": the frame \"" + frameText + "\" must be a whole number 0 or more");
    AddKeyValue(values, tracks, text.substr(0, at), std::stoi(frameText), text.substr(equals + 1), origin);
}

void AddKeyValue(const ValueSet& values, std::vector<Track>& tracks, const std::string& name, int frame,
                 const std::string& valueText, const std::string& origin) {
    try {
        const int32_t index = values.Find(name);
        // AddKey makes this check too, but here it runs before Parse, so a parameter that cannot
        // be animated is refused for that reason and not for the form of its value.
        Animatable(values, index);
        AddKey(values, tracks, index, Key{frame, values.Parse(index, valueText)});
    } catch (const ValueError& e) {
        // Errors from lookup, parsing and adding get the origin put in front here; those
        // AddKeyText throws itself already carry it.
        throw ValueError(origin + ": " + e.what());
    }
}

Value ValueAt(const ValueSet& values, const Track& track, int frame) {
    const std::vector<Key>& keys = track.keys;
    if (keys.empty()) throw ValueError("a track without keys has no value");
    // Outside its keys a track holds the nearest one's value; nothing is extrapolated. A track
    // with a single key is constant and never gets past these two tests.
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    // The frame now lies strictly between the first and last keys, so the search finds a key and
    // there is one before it.
    const auto next = std::lower_bound(keys.begin() + 1, keys.end(), frame,
                                       [](const Key& k, int f) { return k.frame < f; });
    const Key& a = *(next - 1);
    const Key& b = *next;
    // Keys of 10 on frame 24 and 20 on frame 34 give t = 5 / 10 = 0.5 on frame 29, hence 15.
    double t = static_cast<double>(frame - a.frame) / static_cast<double>(b.frame - a.frame);
    // Starting from a copy of the earlier key carries over what is not interpolated, such as a
    // point's unit.
    Value v = a.value;
    const ParamKind kind = values.effect().params().at(static_cast<size_t>(track.index)).kind;
    if (kind == ParamKind::Point) {
        v.x = Lerp(a.value.x, b.value.x, t);
        v.y = Lerp(a.value.y, b.value.y, t);
    } else {
        v.number = Lerp(a.value.number, b.value.number, t);
        // Whole-number parameters step: halfway between 2 and 3 is 2.5, which rounds to 3.
        if (kind == ParamKind::Integer) v.number = std::round(v.number);
    }
    return v;
}

ValueSet ValuesAt(const ValueSet& values, const std::vector<Track>& tracks, int frame) {
    // Parameters without a track keep their base value; the caller's set is not changed.
    ValueSet at = values;
    for (const Track& track : tracks)
        at.Set(track.index, ValueAt(values, track, frame));
    return at;
}

}  // namespace skyfork::standalone
