/*
 * Adds command-line key texts to the tracks one by one through AddKeyText and collects warnings
 * about keys that have no visible effect of their own. It remembers which text last keyed each
 * parameter and frame, so a second key there is reported as a replacement. Once the texts are all
 * in, the survivors are compared with the rendered frames. A text that AddKeyText refuses throws
 * out of here, and the keys added before it stay in the tracks.
 */
#include "skyfork/standalone/key_checks.h"

#include <cstdlib>
#include <map>

#include "skyfork/standalone/effect_model.h"

namespace skyfork::standalone {

std::vector<std::string> AddKeys(const ValueSet& values, std::vector<Track>& tracks,
                                 const std::vector<std::string>& texts, FrameRange frames) {
    std::vector<std::string> warnings;
    std::map<std::pair<int32_t, int>, std::string> keyed;  // (parameter, frame) -> the text that keyed it
    for (const std::string& text : texts) {
        AddKeyText(values, tracks, text);
        // Taken apart as AddKeyText does, now that it has accepted the text.
        const size_t equals = text.find('=');
        // Searching backwards from the equals sign lets a name hold an @ itself: "A@B@24=10" gives
        // the name "A@B" and frame 24.
        const size_t at = text.rfind('@', equals);
        const int32_t index = values.Find(text.substr(0, at));
        const int frame = std::atoi(text.substr(at + 1, equals - at - 1).c_str());
        // The parameter index is the map key, not the name as typed, so two spellings that Find
        // resolves to one parameter still collide.
        auto [slot, added] = keyed.try_emplace({index, frame}, text);
        if (added) continue;
        warnings.push_back("--key \"" + text + "\" replaces --key \"" + slot->second + "\": two keys of \"" +
                           values.effect().params()[static_cast<size_t>(index)].displayName + "\" on frame " +
                           std::to_string(frame) + ", the later wins");
        // A third key on the same frame is then reported against the second, not the first.
        slot->second = text;
    }
    for (const auto& [where, text] : keyed) {
        if (where.second >= frames.first && where.second <= frames.last) continue;
        warnings.push_back("--key \"" + text + "\" lies outside the rendered frames " +
                           std::to_string(frames.first) + "-" + std::to_string(frames.last) +
                           ": it shapes the frames up to the next key but is never shown itself");
    }
    return warnings;
}

}  // namespace skyfork::standalone
