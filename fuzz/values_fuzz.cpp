// The renderer's value parsing on hostile text: a value typed for any
// parameter, "--set" assignments, presets, "--key" keyframes, frame ranges,
// sizes and frame patterns. The first byte picks the parser, the rest is the
// text. A refusal is an exception of the kinds the command turns into a
// message (ValueError, UsageError); anything else escaping, a crash, or a
// value accepted outside its declaration's range is a finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "errors.h"
#include "frames.h"
#include "keyframes.h"
#include "skyfork/standalone/host.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/preset.h"

namespace {

namespace standalone = skyfork::standalone;
namespace cli = skyfork::cli;

constexpr int32_t kWidth = 320, kHeight = 180;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "values fuzz: %s\n", what.c_str());
    std::abort();
}

struct Host {
    std::unique_ptr<standalone::Plugin> plugin;
    std::unique_ptr<standalone::Session> session;
    std::vector<HxParamDef> declarations;
    standalone::ParamValues templ;
};

Host& TheHost() {
    static Host* h = [] {
        const char* path = std::getenv("SKYFORK_PLUGIN");
        auto* made = new Host;
        made->plugin = std::make_unique<standalone::Plugin>(
            path != nullptr && *path != '\0' ? path : SKYFORK_PLUGIN_PATH);
        made->session = std::make_unique<standalone::Session>(*made->plugin);
        if (made->session->GlobalSetup() != 0 || made->session->ParamsSetup() != 0)
            Fail("cannot set up the plug-in");
        made->declarations = made->session->declarations();
        made->templ = made->session->Defaults();
        return made;
    }();
    return *h;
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
    const size_t wanted = (size_t(uint8_t(text[0])) + 1) * 5200;
    std::string preset = "{";
    preset.reserve(wanted + length + 2);
    for (size_t i = 0; preset.size() < wanted; ++i) {
        if (i > 0) preset += ',';
        preset += entries[i % entries.size()];
    }
    return preset + "}";
}

// Every value the parsers let through must convert to words without overflow
// and pass the declaration's own check.
void CheckAccepted(const standalone::UserValues& values) {
    Host& h = TheHost();
    for (size_t i = 1; i < values.size(); ++i) {
        if (!standalone::HoldsValue(h.declarations[i])) continue;
        try {
            standalone::CheckValue(h.declarations[i], values[i]);
        } catch (const standalone::ValueError& e) {
            Fail(std::string("an accepted value fails its own check: ") + e.what());
        }
    }
    for (int factor : {1, 3, 8})
        standalone::ToHostValues(h.templ, values, factor);
}

void ParseOne(uint8_t selector, const std::string& text) {
    Host& h = TheHost();
    auto label = [&](const standalone::UserValues& v) { return standalone::SecondPointLabel(*h.session, v); };
    standalone::UserValues values = standalone::DefaultUserValues(h.declarations, kWidth, kHeight);
    switch (selector % 6) {
        case 0: {  // one value for the parameter the second byte names
            if (text.empty()) return;
            const size_t index = 1 + size_t(uint8_t(text[0])) % (h.declarations.size() - 1);
            if (!standalone::HoldsValue(h.declarations[index])) return;
            values[index] = standalone::ParseValue(h.declarations[index], text.substr(1));
            CheckAccepted(values);
            return;
        }
        case 1: {  // --set lines
            std::vector<standalone::Assignment> list;
            for (const std::string& line : Lines(text))
                list.push_back(standalone::ParseAssignment(line, "--set"));
            standalone::ApplyAssignments(h.declarations, list, label, values);
            CheckAccepted(values);
            return;
        }
        case 2: {  // a preset, or with the high bit set one at scale
            const std::string preset = selector >= 128 ? PresetAtScale(text) : text;
            standalone::ApplyAssignments(h.declarations, standalone::ParsePreset(preset, "fuzz.json"), label,
                                         values);
            CheckAccepted(values);
            return;
        }
        case 3: {  // --key lines, then every frame between the first and last key and beyond
            const std::vector<cli::Track> tracks = cli::ParseKeys(h.declarations, Lines(text), label(values));
            for (const cli::Track& t : tracks) {
                if (t.keys.empty()) Fail("a track without keys");
                const int first = t.keys.front().frame, last = t.keys.back().frame;
                for (int frame : {first - 1, first, first + (last - first) / 2, last, last + 1}) {
                    CheckAccepted(cli::ValuesAt(h.declarations, values, tracks, frame));
                }
            }
            return;
        }
        case 4: {  // a frame range, and frame names from it
            const cli::FrameRange range = cli::ParseFrameRange(text);
            if (range.first < 0 || range.last < range.first || range.count() < 1)
                Fail("an empty or negative range accepted");
            if (cli::HasFramePattern("f_%04d.png")) (void)cli::FrameFileName("f_%04d.png", range.last);
            return;
        }
        default: {  // a size, and the text as a frame pattern
            try {
                const cli::Size size = cli::ParseSize(text);
                if (size.width < 1 || size.height < 1 || size.width > cli::kMaxSide ||
                    size.height > cli::kMaxSide)
                    Fail("a size outside 1 to 16384 accepted");
            } catch (const cli::UsageError&) {}
            if (cli::HasFramePattern(text)) (void)cli::FrameFileName(text, 123456789);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    try {
        ParseOne(bytes[0], text);
    } catch (const standalone::ValueError&) {
    } catch (const cli::UsageError&) {}
    return 0;
}
