// The renderer's value parsing on hostile text: a value typed for any
// parameter, "--set" assignments, presets, "--key" keyframes, frame ranges,
// sizes and frame patterns, point tracks and --react texts. The first byte picks the parser, the rest is the
// text. A refusal is an exception of the kinds the command turns into a
// message (a ValueError); anything else escaping, a crash, or a
// value accepted outside its declaration's range is a finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/point_track.h"
#include "skyfork/standalone/sound_keys.h"
#include "skyfork/standalone/testing.h"

namespace {

namespace standalone = skyfork::standalone;

constexpr int32_t kWidth = 320, kHeight = 180;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "values fuzz: %s\n", what.c_str());
    std::abort();
}

const std::shared_ptr<const standalone::Effect>& TheEffect() {
    static const std::shared_ptr<const standalone::Effect> effect = [] {
        const char* path = std::getenv("SKYFORK_PLUGIN");
        return standalone::Effect::Load(path != nullptr && *path != '\0' ? path : SKYFORK_PLUGIN_PATH);
    }();
    return effect;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A preset of up to about 1.3 MiB: the text's entries (one per line, each a
// "key": value fragment) repeated, a count byte first. Parsing must stay
// linear in size and refuse the over-large and over-long at its bounds.
std::string PresetAtScale(const std::string& text) {
    if (text.empty()) return "{}";
    const std::vector<std::string> entries = Lines(text.substr(1));
    if (entries.empty()) return "{}";
    size_t length = 0;
    for (const std::string& e : entries)
        length += e.size() + 1;
    const size_t wanted = (static_cast<size_t>(static_cast<uint8_t>(text[0])) + 1) * 5200;
    std::string preset = "{";
    preset.reserve(wanted + length + 2);
    for (size_t i = 0; preset.size() < wanted; ++i) {
        if (i > 0) preset += ',';
        preset += entries[i % entries.size()];
    }
    return preset + "}";
}

// Every value the parsers let through must pass the declaration's own check
// and convert to words without overflow, at any frame size the host takes.
void CheckAccepted(const standalone::ValueSet& values) {
    for (const standalone::ParamInfo& p : values.effect().params()) {
        if (!p.holdsValue) continue;
        try {
            values.Check(p.index, values.Get(p.index));
        } catch (const standalone::ValueError& e) {
            Fail(std::string("an accepted value fails its own check: ") + e.what());
        }
    }
    for (int factor : {1, 3, 8}) {
        standalone::TestAccess::HostWords(values, kWidth, kHeight, factor);
        standalone::TestAccess::HostWords(values, standalone::kMaxImageSide, 1, factor);
    }
}

void ParseOne(uint8_t selector, const std::string& text) {
    standalone::ValueSet values(TheEffect());
    switch (selector % 8) {
        case 0: {  // one value for the parameter the second byte names
            if (text.empty()) return;
            const int32_t index =
                1 + static_cast<int32_t>(static_cast<uint8_t>(text[0]) % (values.size() - 1));
            if (!values.effect().params()[static_cast<size_t>(index)].holdsValue) return;
            values.Set(index, values.Parse(index, text.substr(1)));
            CheckAccepted(values);
            return;
        }
        case 1: {  // --set lines
            std::vector<standalone::Assignment> list;
            for (const std::string& line : Lines(text))
                list.push_back(standalone::ParseAssignment(line, "--set"));
            values.Apply(list);
            CheckAccepted(values);
            return;
        }
        case 2: {  // a preset, or with the high bit set one at scale
            const std::string preset = selector >= 128 ? PresetAtScale(text) : text;
            const standalone::Preset parsed = standalone::ParsePreset(preset, "fuzz.json");
            values.Apply(parsed.values);
            CheckAccepted(values);
            std::vector<standalone::Track> tracks;
            standalone::AddPresetKeys(values, tracks, parsed);
            for (const standalone::Track& track : tracks)
                for (const standalone::Key& key : track.keys)
                    values.Check(track.index, key.value);
            return;
        }
        case 3: {  // --key lines, then every frame between the first and last key and beyond
            std::vector<standalone::Track> tracks;
            for (const std::string& line : Lines(text))
                standalone::AddKeyText(values, tracks, line);
            for (const standalone::Track& t : tracks) {
                if (t.keys.empty()) Fail("a track without keys");
                const int first = t.keys.front().frame, last = t.keys.back().frame;
                for (int frame : {first - 1, first, first + (last - first) / 2, last, last + 1})
                    CheckAccepted(standalone::ValuesAt(values, tracks, frame));
            }
            return;
        }
        case 4: {  // a frame range, and frame names from it
            const standalone::FrameRange range = standalone::ParseFrameRange(text);
            if (range.first < 0 || range.last < range.first || range.count() < 1)
                Fail("an empty or negative range accepted");
            if (standalone::HasFramePattern("f_%04d.png"))
                (void)standalone::FrameFileName("f_%04d.png", range.last);
            return;
        }
        case 6: {  // a point track in any form, keyed onto "Origin" over its frames
            const standalone::PointTrack track = standalone::ParsePointTrack(text, "fuzz.track");
            if (track.positions.empty() || track.positions.size() > standalone::kMaxTrackFrames)
                Fail("a track of no frames, or of too many, accepted");
            for (const standalone::TrackedPosition& p : track.positions)
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(p.confidence >= 0 && p.confidence <= 1))
                    Fail("a track position or confidence that is no finite number in range accepted");
            const standalone::PointTrack again =
                standalone::ParsePointTrack(standalone::PointTrackJson(track), "fuzz.track");
            if (again.positions.size() != track.positions.size() || again.first != track.first)
                Fail("a track written as JSON reads back otherwise");
            std::vector<standalone::Track> tracks;
            const standalone::Size layer =
                track.size.width > 0 ? track.size : standalone::Size{kWidth, kHeight};
            standalone::KeyPointTrack(values, tracks, standalone::params::kOrigin.index, track, 0, 0,
                                      track.frames(), layer, "--track");
            CheckAccepted(standalone::ValuesAt(values, tracks, track.last()));
            return;
        }
        case 7: {  // a --react text, then the slider driven by a loud and a silent frame
            const standalone::Reaction reaction = standalone::ParseReaction(values, text);
            standalone::SoundAnalysis sound;
            sound.frames = standalone::FrameRange{0, 1};
            sound.fps = 25;
            for (auto& envelope : sound.envelope)
                envelope = {0.0, 1.0};
            std::vector<standalone::Track> tracks;
            standalone::AddReaction(values, tracks, reaction, sound);
            CheckAccepted(standalone::ValuesAt(values, tracks, 1));
            return;
        }
        default: {  // a size, and the text as a frame pattern
            try {
                const standalone::Size size = standalone::ParseSize(text);
                if (size.width < 1 || size.height < 1 || size.width > standalone::kMaxImageSide ||
                    size.height > standalone::kMaxImageSide)
                    Fail("a size outside 1 to 16384 accepted");
            } catch (const standalone::ValueError&) {}
            if (standalone::HasFramePattern(text)) (void)standalone::FrameFileName(text, 123456789);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheEffect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    try {
        ParseOne(bytes[0], text);
    } catch (const standalone::ValueError&) {}
    return 0;
}
