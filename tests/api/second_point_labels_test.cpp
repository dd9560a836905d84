// The second point's labels come from the effect: a test build of the
// plug-in that gives them other texts and swaps which types show which, and
// the values follow it in every place a label is taken.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The build is loaded on the first call and shared afterwards. Value sets made from it resolve
// labels by this build, not by the ordinary plug-in.
std::shared_ptr<const Effect> Relabelled() {
    static std::shared_ptr<const Effect> effect = Effect::Load(SKYFORK_RELABEL_PLUGIN_PATH);
    return effect;
}

TEST(SecondPointLabels, AreWhatTheEffectShowsForEachType) {
    struct Case {
        const char* type;
        const char* label;
        bool enabled;
    } cases[] = {
        {"Strike", "Outer Radius", true},
        {"Two-Way Strike", "Outer Radius", true},
        {"Omni", "Direction", true},
        {"Vertical", "Unused", false},
    };
    ValueSet values(Relabelled());
    // "Contextual Control" finds the second point whatever the type, so its index is taken once
    // and serves for every case.
    const int32_t second = values.Find("Contextual Control");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type is set before States is asked, since label and enabled state follow from the
        // current values. The shown label must then lead Find back to the same parameter, even for
        // Vertical, where the point is disabled.
        values.Set("Lightning Type", c.type);
        const ParamState state = Relabelled()->States(values)[static_cast<size_t>(second)];
        EXPECT_EQ(state.label, c.label);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(values.Find(c.label), second);
    }
    EXPECT_THAT(Relabelled()->LabelsOf(second), Contains("Unused"));
    EXPECT_THAT(Relabelled()->LabelsOf(second), Not(Contains("Not in Use")));
}

// Two refusals are told apart. "Direction" exists in this build but belongs to Omni, so under
// Strike the message gives the current label. "Not in Use" is no label here at all, so it is an
// unknown parameter.
TEST(SecondPointLabels, ALabelOfAnotherTypeIsRefusedWithTheCurrentOne) {
    ValueSet values(Relabelled());
    values.Set("Lightning Type", "Strike");
    try {
        values.Set("Direction", "1,2", "--set \"Direction=1,2\"");
        ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("the second point is \"Outer Radius\""));
    }
    try {
        values.Find("Not in Use");
        ADD_FAILURE() << "found";
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("unknown parameter \"Not in Use\": did you mean"));
    }
}

TEST(SecondPointLabels, APresetsLabelStaysValidWhenALaterSourceChangesTheType) {
    ValueSet values(Relabelled());
    // "Direction" stands before the type that makes it valid, yet both are applied in one call and
    // the label is accepted. The later switch to Strike renames the point but keeps 30, 40, now
    // reached as "Outer Radius".
    values.Apply(ParsePreset(R"({"Direction": [30, 40], "Lightning Type": "Omni"})", "look.json").values);
    values.Apply({{"Lightning Type", "Strike", "--set"}});
    EXPECT_EQ(values.Get("Contextual Control"), (Value{0, 30, 40, PointUnit::Pixels}));
    EXPECT_EQ(values.Get("Outer Radius"), values.Get("Contextual Control"));
}

TEST(SecondPointLabels, TheRelabelledBuildRendersTheEffectsOwnPixels) {
    std::shared_ptr<const Effect> real = Effect::Load(SKYFORK_PLUGIN_PATH);
    ValueSet a(real), b(Relabelled());
    // Strike's second point is "Direction" in the real build and "Outer Radius" in the relabelled
    // one, so both lines set the same parameter to 20, 30 and the frames must match byte for byte.
    a.Apply({{"Lightning Type", "Strike", "t"}, {"Direction", "20,30", "t"}});
    b.Apply({{"Lightning Type", "Strike", "t"}, {"Outer Radius", "20,30", "t"}});
    const Image layer = Image::Transparent(64, 48);
    Image fromReal, fromRelabelled;
    ASSERT_TRUE(real->Open()->Render(a, layer, 1, fromReal).ok());
    ASSERT_TRUE(Relabelled()->Open()->Render(b, layer, 1, fromRelabelled).ok());
    EXPECT_EQ(fromReal.argb, fromRelabelled.argb);
}

}  // namespace
}  // namespace skyfork::standalone
