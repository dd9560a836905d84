// Values as every front-end takes them: names in any case and by label, the
// typed forms of each kind, refusals that quote the range, and sources
// applied so that a label stays valid for its own source's type.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

TEST(ValueSet, NamesMatchInAnyCaseAndByTheCurrentLabel) {
    ValueSet values(TheEffect());
    const int32_t opacity = values.Find("Core Opacity");
    // Spaces around the name are ignored as well as case.
    EXPECT_EQ(values.Find("  core OPACITY "), opacity);
    EXPECT_EQ(values.Find("decay main core"), opacity + 12);  // a checkbox by its label
    // Item names of a popup are matched without regard to case too. The type must be set first, as
    // "outer radius" is a label only while it is shown.
    values.Set("Lightning Type", "omni");
    EXPECT_EQ(values.Find("outer radius"), values.Find("Contextual Control"));
}

TEST(ValueSet, EveryKindTakesItsForms) {
    // A Value holds a number, then x, y and their unit, then a colour, and each kind fills only
    // its own part. HxPixel puts alpha first while the text puts it last, so #3250FF80 becomes
    // {0x80, 0x32, 0x50, 0xFF}. Without an alpha it is 255, and the short form doubles each digit:
    // #35F is 33 55 FF.
    struct Case {
        const char* name;
        const char* text;
        Value want;
    } cases[] = {
        {"Lightning Type", "two-way strike", Value{9}},
        {"Lightning Type", "6", Value{6}},
        {"Core Opacity", " 75.5 ", Value{75.5}},
        {"Complexity", "3", Value{3}},
        {"Composite on Original", "on", Value{1}},
        {"Composite on Original", "FALSE", Value{0}},
        {"Composite on Original", "1", Value{1}},
        {"Composite on Original", "0", Value{0}},
        {"Origin", "960.5, 40", Value{0, 960.5, 40, PointUnit::Pixels}},
        {"Origin", "45%,5%", Value{0, 45, 5, PointUnit::Percent}},
        {"Origin", "-10% , 150%", Value{0, -10, 150, PointUnit::Percent}},
        {"Glow Color", "#3250ff", Value{0, 0, 0, PointUnit::Pixels, HxPixel{255, 0x32, 0x50, 0xFF}}},
        {"Glow Color", "#35F", Value{0, 0, 0, PointUnit::Pixels, HxPixel{255, 0x33, 0x55, 0xFF}}},
        {"Glow Color", "#3250FF80", Value{0, 0, 0, PointUnit::Pixels, HxPixel{0x80, 0x32, 0x50, 0xFF}}},
    };
    ValueSet values(TheEffect());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        // One set is reused for all rows, so each accepted value also has to replace the one
        // before it.
        values.Set(c.name, c.text);
        EXPECT_EQ(values.Get(c.name), c.want);
        // What Text gives back reads as the same value.
        const int32_t index = values.Find(c.name);
        // The text is parsed directly and not set, so the check cannot pass merely because the old
        // value is still there.
        EXPECT_EQ(values.Parse(index, values.Text(index)), c.want) << values.Text(index);
    }
}

TEST(ValueSet, RefusalsSayWhatWasWrongAndTheRange) {
    // Each row needs a message that tells the user what to type: the range for a number out of it,
    // the item names for an unknown item, the accepted words for a checkbox. A point such as
    // "45%,5" is refused because its coordinates must share one unit.
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"Core Opacity", "150", "0 to 100"},
        {"Core Opacity", "lots", "use a number 0 to 100"},
        {"Complexity", "2.5", "whole number 1 to 10"},
        {"Lightning Type", "Storm", "Direction, Strike, Breaking, Bouncey, Omni"},
        {"Lightning Type", "10", "1 to 9"},
        {"Composite on Original", "yes", "on, off, true, false, 1 or 0"},
        {"Composite on Original", "2", "on, off, true, false, 1 or 0"},
        {"Origin", "45%,5", "or in percent of the frame, e.g. 45%,5%"},
        {"Origin", "40000,5", "-32767 to 32767 pixels"},
        {"Origin", "250%,5%", "-199 to 199 percent"},
        {"Glow Color", "#3250F", "#RRGGBB"},
        {"Glow Color", "blue", "#RGB"},
        {"Core Settings", "1", "holds no value"},
    };
    ValueSet values(TheEffect());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        try {
            // The third argument comes back at the start of the message, so the user can tell
            // which file or option was at fault.
            values.Set(c.name, c.text, "look.json");
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr("look.json: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            EXPECT_THAT(e.what(), HasSubstr(c.name));
        }
    }
    // Two rows tried to set this parameter, "150" and "lots", and it must still hold the declared
    // default.
    EXPECT_EQ(values.Get("Core Opacity"),
              TheEffect()->params()[static_cast<size_t>(values.Find("Core Opacity"))].defaultValue)
        << "a refused value leaves the old one";
    // Parameter 0 is the layer and takes no value. An index equal to the size is one past the last
    // parameter and is refused, not read.
    EXPECT_THROW(values.Set(0, Value{}), ValueError);
    EXPECT_THROW(values.Get(static_cast<int32_t>(values.size())), ValueError);
}

TEST(ValueSet, UnknownNamesSuggestTheClosestOrTheLabelForThisType) {
    // There are two kinds of answer. A name that is nothing known gets the closest name, while a
    // label that belongs to another type gets the label in force, because the user named the right
    // parameter for the wrong type.
    struct Case {
        const char* type;
        const char* name;
        const char* message;
    } cases[] = {
        {"Strike", "Core Opacty", "did you mean \"Core Opacity\"?"},
        {"Strike", "glowradius", "did you mean \"Glow Radius\"?"},
        {"Strike", "Decay Main", "did you mean \"Decay Main Core\"?"},
        {"Strike", "Outer Radius",
         "the second point is \"Direction\"; name it \"Direction\" or \"Contextual Control\""},
        {"Omni", "Direction", "with this \"Lightning Type\" the second point is \"Outer Radius\""},
        {"Strike", "", "empty"},
    };
    ValueSet values(TheEffect());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type is set before each lookup, since it decides whether "Outer Radius" or
        // "Direction" is the valid label.
        values.Set("Lightning Type", c.type);
        try {
            values.Find(c.name);
            ADD_FAILURE() << "found";
        } catch (const ValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(ValueSet, EachSourceNamesTheSecondPointForItsOwnType) {
    ValueSet values(TheEffect());
    // The type is applied first within a source, wherever it stands.
    values.Apply({{"Outer Radius", "10,20", "look.json"},
                  {"lightning type", "Omni", "look.json"},
                  {"Forking", "0.5", "look.json"}});
    // A later source changes the type; the preset's label was valid for its own.
    values.Apply({{"Lightning Type", "Strike", "--set"}, {"Forking", "0.75", "--set"}});
    // "Strike" is the second item of the popup, and popup values count from 1.
    EXPECT_EQ(values.Get("Lightning Type").number, 2);
    // The point set as "Outer Radius" under "Omni" survives the change to "Strike", where its
    // label is "Direction".
    EXPECT_EQ(values.Get("Contextual Control"), (Value{0, 10, 20, PointUnit::Pixels}));
    EXPECT_EQ(values.Get("Forking").number, 0.75);
    // Within one source the label must fit that source's type.
    EXPECT_THROW(values.Apply({{"Outer Radius", "1,2", "--set"}}), ValueError);
    try {
        // The source string holds the whole option, so the message can quote it back as the user
        // typed it.
        values.Apply({{"Forking", "2", "--set \"Forking=2\""}});
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("--set \"Forking=2\": "));
        EXPECT_THAT(e.what(), HasSubstr("0 to 1"));
    }
}

TEST(ValueSet, JsonValuesTakeThePresetForms) {
    ValueSet values(TheEffect());
    // A checkbox takes a JSON boolean and stores it as 1 or 0, the same number that "on" and "off"
    // give.
    values.SetJson("Composite on Original", true, "page");
    // Percentages are strings inside the array, as a preset writes them. Plain numbers would need
    // a unit from elsewhere.
    values.SetJson("Origin", nlohmann::json::array({"45%", "50%"}), "page");
    values.SetJson("Core Opacity", 12.25, "page");
    EXPECT_EQ(values.Get("Composite on Original").number, 1);
    EXPECT_EQ(values.Get("Origin"), (Value{0, 45, 50, PointUnit::Percent}));
    EXPECT_EQ(values.Get("Core Opacity").number, 12.25);
    // Null is refused and does not mean a reset to the default.
    EXPECT_THROW(values.SetJson("Origin", nullptr, "page"), ValueError);
}

TEST(ValueSet, PointsConvertBetweenUnitsForAFrame) {
    ValueSet values(TheEffect());
    const int32_t origin = values.Find("Origin");
    double x = 0, y = 0;
    // This only reads the position: 45% of 1920 is 864 and 5% of 1080 is 54. The stored value
    // remains a percentage, which the next conversion starts from.
    values.PointPixels(origin, 1920, 1080, x, y);
    EXPECT_EQ(x, 864);
    EXPECT_EQ(y, 54);
    values.ConvertPoints(PointUnit::Pixels, 1281, 721);
    // The comparison is exact, so the expected value multiplies first and divides by 100 last.
    // Another order of the same arithmetic could round differently in the last bit.
    EXPECT_EQ(values.Get(origin), (Value{0, 45 * 1281 / 100.0, 5 * 721 / 100.0, PointUnit::Pixels}));
    // Setting a value in the other unit replaces the unit too, so the conversion back starts from
    // pixels: 640 of 1280 and 360 of 720 are both 50%.
    values.Set(origin, Value{0, 640, 360, PointUnit::Pixels});
    values.ConvertPoints(PointUnit::Percent, 1280, 720);
    EXPECT_EQ(values.Get(origin), (Value{0, 50, 50, PointUnit::Percent}));
}

TEST(KeyTracks, InterpolateInTheirUnitAndHoldOutside) {
    ValueSet values(TheEffect());
    std::vector<Track> tracks;
    // The keys come out of order, and "Core Opacity" is given twice at frame 10. The later one
    // replaces the earlier, so the track ends at 40 and not at 20.
    for (const char* key : {"Core Opacity@10=20", "Core Opacity@0=0", "Complexity@0=1", "Complexity@4=2",
                            "Origin@0=10%,10%", "Origin@10=20%,30%", "Core Opacity@10=40"})
        AddKeyText(values, tracks, key);
    // Keys of one parameter gather in one track, so seven keys on three parameters make three
    // tracks.
    ASSERT_EQ(tracks.size(), 3u);
    struct Case {
        int frame;
        double opacity, complexity, x, y;
    } cases[] = {
        {-5, 0, 1, 10, 10}, {0, 0, 1, 10, 10}, {2, 8, 2, 12, 14}, {5, 20, 2, 15, 20}, {99, 40, 2, 20, 30}};
    // Frame 2 as an example: opacity is 40 * 2 / 10 = 8, x is 10 + 10 * 0.2 = 12 and y is 10 + 20
    // * 0.2 = 14. Frames -5 and 99 lie outside the keys and take the first and last values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ValueSet at = ValuesAt(values, tracks, c.frame);
        EXPECT_DOUBLE_EQ(at.Get("Core Opacity").number, c.opacity);
        EXPECT_EQ(at.Get("Complexity").number, c.complexity);  // rounded 1.5 -> 2
        EXPECT_DOUBLE_EQ(at.Get("Origin").x, c.x);
        EXPECT_DOUBLE_EQ(at.Get("Origin").y, c.y);
        // Points are interpolated as percentages and stay so, which lets the same keys serve any
        // frame size.
        EXPECT_EQ(at.Get("Origin").unit, PointUnit::Percent);
    }
}

TEST(KeyTracks, RefuseWhatCannotBeKeyed) {
    // A key is checked like a plain value, for its name and its range. It must also have a whole
    // frame number, a parameter that can be animated, and the unit its track already uses.
    struct Case {
        const char* key;
        const char* message;
    } cases[] = {
        {"Core Opacity=5", "expected \"Name@frame=value\""},
        {"Core Opacity@x=5", "must be a whole number"},
        {"Lightning Type@3=Omni", "cannot be animated"},
        {"Core Opacity@3=500", "0 to 100"},
        {"Nope@3=1", "unknown parameter"},
        {"Origin@9=5,5", "mix pixels and percent"},
    };
    ValueSet values(TheEffect());
    std::vector<Track> tracks;
    // This first key fixes the track's unit as percent, which is what makes the pixel key
    // "Origin@9=5,5" fail. Interpolating between two units would need a frame size that is not
    // known here.
    AddKeyText(values, tracks, "Origin@0=1%,1%");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            AddKeyText(values, tracks, c.key);
            ADD_FAILURE();
        } catch (const ValueError& e) {
            // The message starts with the option as the user would have typed it, so one bad key
            // among many can be found.
            EXPECT_THAT(e.what(), HasSubstr(std::string("--key \"") + c.key + "\": "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
}  // namespace skyfork::standalone
