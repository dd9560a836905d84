/*
 * Parses key texts into one sorted track per parameter, then evaluates those tracks at a frame.
 * ParseKeys guarantees what ValueAt relies on: each track has at least one key, its frames are
 * unique and they ascend. ValuesAt lays the results over a copy of the base values.
 */
#include "keyframes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "errors.h"

namespace skyfork::cli {
namespace {

double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

Key ParseKey(const std::vector<HxParamDef>& declarations, const std::string& text, const std::string& label,
             int32_t& index) {
    const std::string origin = "--key \"" + text + "\"";
    size_t equals = text.find('=');
    // Searching backwards from the first '=' lets a name contain '@' and ignores any '@' in the
    // value. In "Size@24=10", equals is 7 and at is 4.
    size_t at = equals == std::string::npos ? std::string::npos : text.rfind('@', equals);
    if (at == std::string::npos || at == 0)
        throw UsageError(origin + ": expected \"Name@frame=value\", e.g. \"Conductivity State@24=10\"");
    std::string frameText = text.substr(at + 1, equals - at - 1);
    while (!frameText.empty() && frameText.back() == ' ')
        frameText.pop_back();
    while (!frameText.empty() && frameText.front() == ' ')
        frameText.erase(0, 1);
    // Nine digits reach at most 999999999, which fits an int, so std::stoi below cannot overflow.
    // A sign fails the digit test, which rules out negative frames.
    bool digits = !frameText.empty() && frameText.size() <= 9 &&
                  std::all_of(frameText.begin(), frameText.end(),
                              [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!digits)
        throw UsageError(origin + ": the frame \"" + frameText + "\" must be a whole number 0 or more");
    try {
        index = standalone::ResolveParam(declarations, text.substr(0, at), label);
        const HxParamDef& def = declarations[size_t(index)];
        if (!standalone::IsAnimatable(def))
            throw UsageError("\"" + standalone::DisplayName(def) + "\" is a " +
                             standalone::KindName(def.kind) +
                             " and cannot be animated (keys work for sliders and points); set it with --set");
        return Key{std::stoi(frameText), standalone::ParseValue(def, text.substr(equals + 1))};
    } catch (const standalone::ValueError& e) {
        throw UsageError(origin + ": " + e.what());
    } catch (const UsageError& e) {
        // Also catches the UsageError thrown inside this try block, so that message gets the key's
        // text in front as well.
        throw UsageError(origin + ": " + e.what());
    }
}

}  // namespace

std::vector<Track> ParseKeys(const std::vector<HxParamDef>& declarations,
                             const std::vector<std::string>& texts, const std::string& secondPointLabel) {
    std::vector<Track> tracks;
    for (const std::string& text : texts) {
        int32_t index = 0;
        Key key = ParseKey(declarations, text, secondPointLabel, index);
        auto track =
            std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.index == index; });
        if (track == tracks.end()) track = tracks.insert(tracks.end(), Track{index, {}});
        // Replacing the earlier key in place keeps frames unique; two keys on one frame could make
        // ValueAt divide by zero.
        auto same = std::find_if(track->keys.begin(), track->keys.end(),
                                 [&](const Key& k) { return k.frame == key.frame; });
        if (same != track->keys.end())
            *same = key;
        else
            track->keys.push_back(key);
    }
    for (Track& track : tracks) {
        std::sort(track.keys.begin(), track.keys.end(),
                  [](const Key& a, const Key& b) { return a.frame < b.frame; });
    }
    return tracks;
}

standalone::UserValue ValueAt(const HxParamDef& def, const Track& track, int frame) {
    const std::vector<Key>& keys = track.keys;
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    size_t next = 1;
    // Needs no bounds check: the frame lies before the last key, so the loop stops there at the
    // latest.
    while (keys[next].frame < frame)
        ++next;
    const Key& a = keys[next - 1];
    const Key& b = keys[next];
    // With keys on frames 10 and 20, frame 15 gives t = 0.5, and values 1 and 4 give 2.5.
    double t = double(frame - a.frame) / double(b.frame - a.frame);
    // Starting from the earlier key's value keeps the fields that are not interpolated.
    standalone::UserValue v = a.value;
    if (def.kind == HxParamPoint) {
        v.x = Lerp(a.value.x, b.value.x, t);
        v.y = Lerp(a.value.y, b.value.y, t);
    } else {
        v.number = Lerp(a.value.number, b.value.number, t);
        // Halves round away from zero, so 2.5 becomes 3.
        if (def.kind == HxParamIntSlider) v.number = std::round(v.number);
    }
    return v;
}

standalone::UserValues ValuesAt(const std::vector<HxParamDef>& declarations,
                                const standalone::UserValues& base, const std::vector<Track>& tracks,
                                int frame) {
    // Parameters without a track keep their base value. Each track's index must be valid in both
    // declarations and base.
    standalone::UserValues values = base;
    for (const Track& track : tracks) {
        values[size_t(track.index)] = ValueAt(declarations[size_t(track.index)], track, frame);
    }
    return values;
}

}  // namespace skyfork::cli
