/*
 * Turns the analysis of a sound into parameter keys, one for each analysed frame, and into JSON
 * text. ParseReaction checks a --react text and makes a Reaction of it, which AddReaction plays
 * out along the envelope of its band; AddStrikes moves the conductivity state by the onsets and a
 * steady rate. Both adders refuse a parameter that already has a track, so two sources never write
 * the same one. QuietBandWarning only words a hint and changes nothing.
 */
#include "skyfork/standalone/sound_keys.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

// Indexed by the SoundBand value in BandName and cast back to it in ParseReaction, so the order
// must follow the enum. The names are also the envelope's keys in SoundJson.
constexpr const char* kBandNames[kSoundBands] = {"all", "low", "mid", "high"};

// Gives trimmed views into the text, which must outlive them. Empty parts are kept: "audio::2"
// gives "audio", "" and "2", and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the last character so that the final part, which no separator ends, is
    // taken as well.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            parts.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    return parts;
}

// A track for the parameter is enough to refuse, whatever it holds. Both callers ask before they
// add a key, so a refusal leaves the tracks unchanged.
void RefuseKeyed(const ValueSet& values, const std::vector<Track>& tracks, int32_t index,
                 const std::string& what) {
    if (std::none_of(tracks.begin(), tracks.end(), [&](const Track& t) { return t.index == index; })) return;
    throw ValueError(what + " and keys of \"" +
                     values.effect().params().at(static_cast<size_t>(index)).displayName +
                     "\" both given: drop one of them");
}

// Keeps four decimals, so 0.123456 is written as 0.1235.
double Rounded(double value) {
    return std::round(value * 1e4) / 1e4;
}

}  // namespace

const char* BandName(SoundBand band) {
    return kBandNames[static_cast<int>(band)];
}

// Splits at the first '=': the left side is looked up as a parameter, the right side is read as
// "audio" with up to two more parts. Each ValueError thrown here, Find's included, starts with the
// option as typed, so the user can tell which of several reactions failed.
Reaction ParseReaction(const ValueSet& values, const std::string& text) {
    const std::string origin = "--react \"" + text + "\"";
    const std::string form =
        "expected \"PARAM=audio[:low|mid|high][:GAIN]\", e.g. \"Glow Radius=audio:low:0.5\"";
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) throw ValueError(origin + ": " + form);
    Reaction reaction;
    reaction.text = text;
    try {
        reaction.index = values.Find(text.substr(0, equals));
    } catch (const ValueError& e) {
        throw ValueError(origin + ": " + e.what());
    }
    const ParamInfo& param = values.effect().params().at(static_cast<size_t>(reaction.index));
    // AddReaction scales by the slider's span and writes a plain number, which only these two
    // kinds can take.
    if (param.kind != ParamKind::Fixed && param.kind != ParamKind::Integer)
        throw ValueError(origin + ": \"" + param.displayName + "\" is a " + KindName(param.kind) +
                         ", and the sound drives sliders (\"Glow Radius\", \"Core Opacity\")");
    const std::vector<std::string_view> parts = Split(std::string_view(text).substr(equals + 1), ':');
    if (parts.empty() || !EqualNoCase(parts[0], "audio") || parts.size() > 3)
        throw ValueError(origin + ": " + form);
    bool banded = false, gained = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto band = std::find_if(std::begin(kBandNames), std::end(kBandNames),
                                       [&](const char* name) { return EqualNoCase(parts[i], name); });
        // A band may come once and only before the gain, and the gain only once: "audio:low:0.5"
        // is taken, while "audio:0.5:low" and "audio:low:mid" fall through to the error.
        if (band != std::end(kBandNames) && !banded && !gained) {
            reaction.band = static_cast<SoundBand>(band - std::begin(kBandNames));
            banded = true;
        } else if (!gained && ParseDecimal(parts[i], reaction.gain)) {
            gained = true;
        } else {
            throw ValueError(origin + ": \"" + std::string(parts[i]) +
                             "\" is neither a band (low, mid, high) nor a gain; " + form);
        }
    }
    // The limit applies to the size of the gain, so negative gains are allowed; they lower the
    // slider as the sound grows louder.
    if (std::fabs(reaction.gain) > kMaxReactionGain)
        throw ValueError(origin + ": the gain " + FormatReal(reaction.gain) + " is out of range: use -" +
                         FormatReal(kMaxReactionGain) + " to " + FormatReal(kMaxReactionGain));
    return reaction;
}

void AddReaction(const ValueSet& values, std::vector<Track>& tracks, const Reaction& reaction,
                 const SoundAnalysis& sound) {
    RefuseKeyed(values, tracks, reaction.index, "--react \"" + reaction.text + "\"");
    const ParamInfo& param = values.effect().params().at(static_cast<size_t>(reaction.index));
    const std::vector<double>& envelope = sound.envelope[static_cast<size_t>(reaction.band)];
    const double base = values.Get(reaction.index).number;
    const double span = param.sliderMax - param.sliderMin;
    for (int frame = sound.frames.first; frame <= sound.frames.last; ++frame) {
        // The envelope counts from the first analysed frame: for frames 100 to 130 it is read at 0
        // to 30. at() throws if it is shorter than the range.
        const double loudness = envelope.at(static_cast<size_t>(frame - sound.frames.first));
        // The set value is the resting point. A base of 20, a gain of 0.5, a loudness of 0.8 and a
        // span of 100 give 60. The span comes from the slider's range but the clamp from the valid
        // range, so a value may pass the slider's end.
        double value = std::clamp(base + reaction.gain * loudness * span, param.validMin, param.validMax);
        if (param.kind == ParamKind::Integer) value = std::round(value);
        AddKey(values, tracks, reaction.index, Key{frame, Value{value}});
    }
}

// An empty string means there is nothing to warn about. The test for an empty envelope must stay
// ahead of max_element, whose result is dereferenced.
std::string QuietBandWarning(const Reaction& reaction, const SoundAnalysis& sound) {
    const std::vector<double>& envelope = sound.envelope[static_cast<size_t>(reaction.band)];
    if (reaction.band == SoundBand::All || envelope.empty()) return "";
    const double loudest = *std::max_element(envelope.begin(), envelope.end());
    if (loudest >= kQuietBandShare) return "";
    const int percent = static_cast<int>(std::lround(loudest * 100));
    // A share below half a percent rounds to 0, which would read as silence, so it is worded as
    // "under 1".
    return "--react \"" + reaction.text + "\": the " + BandName(reaction.band) + " band is at most " +
           (percent == 0 ? std::string("under 1") : std::to_string(percent)) +
           "% as loud as the loudest band, so the slider moves that share of GAIN times its span; raise " +
           "GAIN to move it further (--stats writes every band's loudness)";
}

void AddStrikes(const ValueSet& values, std::vector<Track>& tracks, const SoundAnalysis& sound,
                double ratePerSecond) {
    const int32_t index = params::kConductivityState.index;
    RefuseKeyed(values, tracks, index, "--strike-on-beats");
    const ParamInfo& state = values.effect().params().at(static_cast<size_t>(index));
    const double base = values.Get(index).number;
    int strikes = 0;
    auto onset = sound.onsets.begin();
    for (int frame = sound.frames.first; frame <= sound.frames.last; ++frame) {
        // Walks the onsets once beside the frames, so they must be in ascending order. Several
        // onsets that fall on one frame are all taken there.
        while (onset != sound.onsets.end() && *onset <= frame) {
            // An onset on or before the first frame is passed over without counting, so the range
            // opens on the set state.
            if (*onset > sound.frames.first) ++strikes;
            ++onset;
        }
        // Time runs from the start of the range: at 24 fps with a first frame of 100, frame 124 is
        // at 1 second. After two strikes at a rate of 3 the offset there is twice kNewBoltStep
        // plus 3.
        const double seconds = static_cast<double>(frame - sound.frames.first) / sound.fps;
        // The whole offset as one crawl at rate 1, so that it wraps as a crawl does.
        const double value = CrawlState(base, 1.0, kNewBoltStep * strikes + ratePerSecond * seconds,
                                        state.validMin, state.validMax);
        AddKey(values, tracks, index, Key{frame, Value{value}});
    }
}

std::string SoundJson(const SoundAnalysis& sound) {
    // The ordered type keeps the entries in the order they are added; the plain one would sort
    // them by name.
    nlohmann::ordered_json doc;
    doc["fps"] = sound.fps;
    doc["frames"] = {sound.frames.first, sound.frames.last};
    doc["onsets"] = sound.onsets;
    nlohmann::ordered_json seconds = nlohmann::ordered_json::array();
    for (double s : sound.onsetSeconds)
        seconds.push_back(Rounded(s));
    doc["onset_seconds"] = std::move(seconds);
    nlohmann::ordered_json envelope;
    for (int band = 0; band < kSoundBands; ++band) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (double v : sound.envelope[static_cast<size_t>(band)])
            values.push_back(Rounded(v));
        envelope[kBandNames[band]] = std::move(values);
    }
    doc["envelope"] = std::move(envelope);
    // One entry a line, each list on its own line however long.
    std::string text = "{";
    const auto entry = [&](const std::string& key, const nlohmann::ordered_json& value, bool last,
                           const char* indent) {
        text += "\n" + std::string(indent) + "\"" + key + "\": " + value.dump() + (last ? "" : ",");
    };
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "envelope") {
            // These entries always take a comma because the envelope, added last, closes the
            // document. An entry added to doc after it would lack the comma between them.
            entry(it.key(), it.value(), false, " ");
            continue;
        }
        text += "\n \"envelope\": {";
        for (auto band = it->begin(); band != it->end(); ++band)
            entry(band.key(), band.value(), std::next(band) == it->end(), "  ");
        text += "\n }";
    }
    return text + "\n}\n";
}

}  // namespace skyfork::standalone
