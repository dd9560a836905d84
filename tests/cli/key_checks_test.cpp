// The warnings of --key: two keys on one frame, and keys outside the frames
// rendered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/key_checks.h"

namespace skyfork::cli {
namespace {

using ::testing::HasSubstr;

std::shared_ptr<const standalone::Effect> TheEffect() {
    // The static is initialised on the first call, so the plugin is loaded once and all cases
    // share one const effect.
    static std::shared_ptr<const standalone::Effect> effect = standalone::Effect::Load(SKYFORK_PLUGIN_PATH);
    return effect;
}

TEST(KeyChecks, WarnAboutKeysThatDoNotDoWhatTheySeem) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        // Both ends count as inside: with {0, 47} a key on frame 47 draws no warning, one on frame
        // 100 does.
        standalone::FrameRange frames;
        std::vector<const char*> warnings;  // one substring per warning, in order
    };
    // Keys collide by parameter, not by spelling: "forking@5" meets "Forking@5", and the warning
    // quotes both as typed.
    const Case cases[] = {
        {"keys on the range's ends", {"Forking@0=0", "Forking@47=1", "Origin@10=5,5"}, {0, 47}, {}},
        {"two keys on one frame",
         {"Forking@5=0.2", "forking@5=0.4"},
         {0, 47},
         {"--key \"forking@5=0.4\" replaces --key \"Forking@5=0.2\": two keys of \"Forking\" on frame 5"}},
        {"one frame named by two labels of the second point",
         {"Contextual Control@3=1,1", "Direction@3=2,2"},
         {0, 9},
         {"two keys of \"Contextual Control\" on frame 3"}},
        {"outside the range",
         {"Forking@0=0", "Forking@100=1"},
         {0, 47},
         {"--key \"Forking@100=1\" lies outside the rendered frames 0-47"}},
        {"before a later range", {"Turbulence@2=1"}, {10, 20}, {"lies outside the rendered frames 10-20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh values and tracks for each case, so that one case's keys cannot clash with the
        // next one's.
        standalone::ValueSet values(TheEffect());
        std::vector<standalone::Track> tracks;
        std::vector<std::string> warnings = standalone::AddKeys(values, tracks, c.keys, c.frames);
        // Must be an ASSERT: the loop below indexes c.warnings by the position in warnings.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << (warnings.empty() ? "" : warnings.front());
        for (size_t i = 0; i < warnings.size(); ++i)
            EXPECT_THAT(warnings[i], HasSubstr(c.warnings[i]));
        // A warning does not discard the key: Turbulence@2, alone and outside 10-20, still yields
        // a track.
        EXPECT_FALSE(tracks.empty());
    }
    // A frame that is not a number throws instead of warning.
    standalone::ValueSet values(TheEffect());
    std::vector<standalone::Track> tracks;
    EXPECT_THROW(standalone::AddKeys(values, tracks, {"Forking@x=1"}, {0, 1}), standalone::ValueError);
}

}  // namespace
}  // namespace skyfork::cli
