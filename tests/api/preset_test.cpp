// Presets written and read back, portable percentages, and the file forms.
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/preset_file.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// Joins a file name to the output folder fixed at build time. Nothing here creates that folder, so
// it has to exist before a test writes. A test that loops over both units reuses one name, so its
// second pass replaces the first pass's file.
std::string OutputPath(const std::string& name) {
    return std::string(SKYFORK_TEST_OUTPUT_DIR) + "/" + name;
}

// Values away from every default, in awkward binary fractions.
ValueSet Unusual() {
    ValueSet values(TheEffect());
    // "Outer Radius" names the second point only while the type is Omni, so the two entries belong
    // together: another type here would have the label refused. One point is given in pixels and
    // the other in percent, so whichever unit a test writes, one of them needs converting.
    values.Apply({{"Lightning Type", "Omni", "t"},
                  {"Outer Radius", "101.3,7.000000001", "t"},
                  {"Origin", "33.3333%,66.6667%", "t"},
                  {"Core Opacity", "0.1", "t"},
                  {"Decay", "0.29998779296875", "t"},
                  {"Complexity", "9", "t"},
                  {"Fractal Type", "Spline", "t"},
                  {"Decay Main Core", "on", "t"},
                  {"Core Color", "#0A0B0C", "t"},
                  {"Glow Color", "#01020380", "t"}});
    return values;
}

TEST(PresetFile, WrittenAndReadBackGivesTheSameValues) {
    for (PointUnit units : {PointUnit::Pixels, PointUnit::Percent}) {
        SCOPED_TRACE(units == PointUnit::Pixels ? "pixels" : "percent");
        ValueSet values = Unusual();
        // The points are converted before writing because a Value carries its unit, and the loop
        // below compares whole Values. In the pixel pass Origin's 33.3333% of 1920 becomes about
        // 639.99936, a number that shows any digits lost in the file.
        values.ConvertPoints(units, 1920, 1080);
        const std::string path = OutputPath("api_round_trip.json");
        WritePreset(path, values, units, 1920, 1080);
        ValueSet back(TheEffect());
        back.Apply(ReadPreset(path).values);
        // Values and params() share one index, so i finds both the value and the name to print on
        // failure. The comparison starts at 1 and leaves entry 0 out.
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_EQ(back.values()[i], values.values()[i]) << TheEffect()->params()[i].displayName;
        EXPECT_EQ(PresetJson(back, units, 1920, 1080), PresetJson(values, units, 1920, 1080));
    }
}

// Both texts come from the same defaults, so the two Origins are one point: 864 / 1920 is 45% and
// 54 / 1080 is 5%. Pixels are written as JSON numbers and percentages as strings with their sign.
// The expected fragments include line breaks and indentation, so a change of JSON layout fails
// here too.
TEST(PresetFile, SaysItsPointUnits) {
    ValueSet values(TheEffect());
    const std::string pixels = PresetJson(values, PointUnit::Pixels, 1920, 1080);
    const std::string percent = PresetJson(values, PointUnit::Percent, 1920, 1080);
    EXPECT_THAT(pixels, HasSubstr("\"Point Units\": \"pixels\""));
    EXPECT_THAT(pixels, HasSubstr("\"Origin\": [\n    864.0,\n    54.0\n  ]"));
    EXPECT_THAT(percent, HasSubstr("\"Point Units\": \"percent\""));
    EXPECT_THAT(percent, HasSubstr("\"Origin\": [\n    \"45%\",\n    \"5%\"\n  ]"));
    EXPECT_THAT(percent, HasSubstr("\"Lightning Type\": \"Direction\""));
    EXPECT_THAT(percent, HasSubstr("\"Composite on Original\": false"));
}

TEST(PresetFile, PercentagesPlaceThePointAtTheSameFractionOfAnyFrame) {
    // Two spellings of one point: strings that carry their own percent sign and need no "Point
    // Units", and bare numbers that take their unit from that entry.
    const std::vector<Assignment> preset =
        ParsePreset(R"({"Origin": ["45%", "5%"], "Lightning Type": "Strike"})", "p.json").values;
    const std::vector<Assignment> units =
        ParsePreset(R"({"Point Units": "percent", "Origin": [45, 5]})", "u.json").values;
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    struct Size {
        int32_t w, h;
    } sizes[] = {{1280, 720}, {1920, 1080}};
    // Origin is resolved against each frame size in turn: 45%, 5% is 576, 36 at 1280 x 720 and
    // 864, 54 at 1920 x 1080. Dividing by the size must give the same fractions back, within the
    // few last-place units EXPECT_DOUBLE_EQ allows.
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        ValueSet portable(TheEffect());
        portable.Apply(preset);
        ValueSet bare(TheEffect());
        bare.Apply(units);
        EXPECT_EQ(bare.Get("Origin"), portable.Get("Origin"));
        double x = 0, y = 0;
        portable.PointPixels(portable.Find("Origin"), s.w, s.h, x, y);
        EXPECT_DOUBLE_EQ(x / s.w, 0.45);
        EXPECT_DOUBLE_EQ(y / s.h, 0.05);
        // The frame equals the one rendered with the point in pixels.
        ValueSet pixels(TheEffect());
        pixels.Apply({{"Lightning Type", "Strike", "t"}});
        pixels.Set(pixels.Find("Origin"), Value{0, s.w * 0.45, s.h * 0.05, PointUnit::Pixels});
        const Image layer = Image::Transparent(s.w, s.h);
        Image a, b;
        // Both renders share the instance, the layer and the type, so a differing byte can only
        // come from how the point was given. ASSERT stops the test before images from a failed
        // render are compared.
        ASSERT_TRUE(instance->Render(portable, layer, 4, a).ok());
        ASSERT_TRUE(instance->Render(pixels, layer, 4, b).ok());
        EXPECT_EQ(a.argb, b.argb);
    }
}

// Each case pairs a text with a fragment its message must hold. They cover text that is no JSON
// (empty, cut short, or followed by more), JSON that is no object, and entries of the wrong shape
// or range.
TEST(PresetFile, RefusesWhatIsNoPreset) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"[1, 2]", "a preset is a JSON object"},
        {"{\"Forking\": 0.6", "not valid JSON"},
        {"", "not valid JSON"},
        {"{\"Origin\": [1, 2, 3]}", "\"Origin\" is array"},
        {"{\"Origin\": [1, null]}", "\"Origin\" is array"},
        {"{\"Origin\": [[1, 2], 3]}", "\"Origin\" is array"},
        {"{\"Origin\": [1, {\"x\": 2}]}", "\"Origin\" is array"},
        {"{\"Forking\": 0.6} []", "not valid JSON"},
        {"7", "a preset is a JSON object of names to values, such as {\"Core Opacity\": 75}, not number"},
        {"{\"Origin\": null}", "\"Origin\" is null"},
        {"{\"Forking\": {\"v\": 1}}", "\"Forking\" is object"},
        {"{\"Point Units\": \"inches\"}", "use \"pixels\" or \"percent\""},
        // The animation a preset carries, and its format.
        {R"({"Preset Version": 3})", "format 3, newer than this Skyfork reads (2 and older)"},
        {R"({"Preset Version": "2"})", "\"Preset Version\" is \"2\": a whole number"},
        {R"({"Keys": [["Core Opacity", 0, 20]]})", "\"Keys\" is array: use {\"Core Opacity\""},
        {R"({"Keys": {"Core Opacity": {"0": 20}}})", "the keys of \"Core Opacity\" are object"},
        {R"({"Keys": {"Core Opacity": [[0]]}})", "the keys of \"Core Opacity\" hold [0]"},
        {R"({"Keys": {"Core Opacity": [[0.5, 20]]}})", "hold [0.5,20]"},
        {R"({"Keys": {"Core Opacity": [[-1, 20]]}})", "the frame -1 must be 0 to 999999999"},
        {R"({"Keys": {"Origin": [[0, [1, 2, 3]]]}})", "\"Origin@0\" is array"},
        {R"({"Crawl": "fast"})", "\"Crawl\" is \"fast\": a number of \"Conductivity State\" per second"},
        {R"({"Crawl": 1e9})", "-32767 to 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A try block is used instead of EXPECT_THROW because the message itself is checked: it
        // starts from the name passed in, holds the case's fragment, and stays on one line.
        // Reaching ADD_FAILURE means the text was accepted.
        try {
            ParsePreset(c.json, "bad.json");
            ADD_FAILURE();
        } catch (const ValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr("bad.json: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
    // A file that cannot be opened ends in the same exception type as a malformed one, so a caller
    // needs a single handler.
    EXPECT_THROW(ReadPreset("/nonexistent/preset.json"), ValueError);
}

// A look with keys on a slider and a point (the point keyed in pixels) and a crawl.
struct AnimatedLook {
    ValueSet values{TheEffect()};
    std::vector<Track> tracks;
};
AnimatedLook Animated() {
    // The base values go in first, since AddKeyText takes them along with the tracks it fills.
    // Keys on the same parameter join one track, so these four calls leave two tracks, one for
    // Core Opacity and one for Origin.
    AnimatedLook look{Unusual(), {}};
    AddKeyText(look.values, look.tracks, "Core Opacity@0=20.25");
    AddKeyText(look.values, look.tracks, "Core Opacity@48=90.000000001");
    AddKeyText(look.values, look.tracks, "Origin@12=100.5,40");
    AddKeyText(look.values, look.tracks, "Origin@30=1800,1000.25");
    return look;
}

TEST(PresetFile, KeysAndCrawlComeBackExactlyInEitherUnit) {
    for (PointUnit units : {PointUnit::Pixels, PointUnit::Percent}) {
        SCOPED_TRACE(units == PointUnit::Pixels ? "pixels" : "percent");
        AnimatedLook look = Animated();
        const std::string path = OutputPath("api_animated.json");
        // Unlike the first round trip, the values are not converted beforehand, so the writer
        // itself has to bring keys into the file's unit. In the percent pass the key at x = 100.5
        // stands for 100.5 / 1920, or 5.234375%.
        WritePreset(path, look.values, units, 1920, 1080, look.tracks, 1.2);
        const Preset preset = ReadPreset(path);
        EXPECT_EQ(preset.version, kPresetVersion);
        ASSERT_TRUE(preset.crawl.has_value());
        // Compared exactly, not within a tolerance: 1.2 has no finite binary form, so the file
        // must hold enough digits to give the same double.
        EXPECT_EQ(*preset.crawl, 1.2);
        ValueSet back(TheEffect());
        back.Apply(preset.values);
        std::vector<Track> tracks;
        // The plain values are applied first and the keys added after, as AddPresetKeys works
        // against the value set it is given.
        AddPresetKeys(back, tracks, preset);
        ASSERT_EQ(tracks.size(), 2u);
        // Every frame the keys give lands on the same words as the look's.
        for (int frame : {0, 11, 12, 13, 24, 29, 30, 47, 48, 60}) {
            // The frames sit on, beside and beyond the keys: 11, 12 and 13 surround Origin's first
            // key, 29 and 30 reach its last, and 60 lies past Core Opacity's last key at 48.
            const ValueSet a = ValuesAt(look.values, look.tracks, frame);
            const ValueSet b = ValuesAt(back, tracks, frame);
            for (const ParamInfo& p : TheEffect()->params()) {
                if (!p.holdsValue) continue;
                // SameWord takes the frame size and is used instead of ==, because a point may
                // come back in the file's unit while the look still holds it in the other.
                EXPECT_TRUE(a.SameWord(p.index, a.Get(p.index), b.Get(p.index), 1920, 1080))
                    << p.displayName << " at frame " << frame;
            }
        }
        // Written again, the file is the same: nothing drifts on a round trip.
        EXPECT_EQ(PresetJson(back, units, 1920, 1080, tracks, preset.crawl),
                  PresetJson(look.values, units, 1920, 1080, look.tracks, 1.2));
    }
}

// A preset that names no version counts as format 1 and has no animation. Entries keep the file's
// order, so Origin is at index 1, and its array becomes the text "20,5".
TEST(PresetFile, AFileOfTheFirstFormatReadsAsEver) {
    const Preset preset = ParsePreset(R"({"Forking": 0.6, "Origin": [20, 5]})", "old.json");
    EXPECT_EQ(preset.version, 1);
    EXPECT_FALSE(preset.animated());
    ASSERT_EQ(preset.values.size(), 2u);
    EXPECT_EQ(preset.values[1].name, "Origin");
    EXPECT_EQ(preset.values[1].value, "20,5");
    // The format it names is the one read.
    EXPECT_EQ(ParsePreset(R"({"Preset Version": 2, "Forking": 0.6})", "new.json").version, 2);
}

TEST(PresetFile, RefusesKeysTheParametersCannotTake) {
    // As --key refuses them, naming the preset and the key.
    struct KeyCase {
        const char* json;
        const char* message;
    } keyCases[] = {
        {R"({"Keys": {"Lightning Type": [[0, "Omni"]]}})", "cannot be animated"},
        {R"({"Keys": {"Core Opacity": [[4, 500]]}})", "out of range: use 0 to 100"},
        {R"({"Keys": {"Core Opaqueness": [[4, 50]]}})", "Core Opacity"},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.json);
        // Parsing stands outside the try block because it must succeed: these keys are well
        // formed, and only AddPresetKeys, which knows the parameters, can refuse them.
        const Preset preset = ParsePreset(c.json, "keys.json");
        ValueSet values(TheEffect());
        std::vector<Track> tracks;
        try {
            AddPresetKeys(values, tracks, preset);
            ADD_FAILURE();
        } catch (const ValueError& e) {
            // The file name was given only to ParsePreset, so the Preset must carry it along for
            // this later message. For the misspelt "Core Opaqueness", finding "Core Opacity" shows
            // that the message offers the real name.
            EXPECT_THAT(e.what(), HasSubstr("keys.json: the key of \""));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(PresetFile, AFailedWriteLeavesNothing) {
    // A folder where the file should go: the rename fails, even for root.
    const std::string folder = OutputPath("api_preset_folder");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/p.json").c_str(), 0755);
    // The mkdir results are ignored, so folders left by an earlier run serve just as well.
    ValueSet values(TheEffect());
    try {
        WritePreset(folder + "/p.json", values, PointUnit::Percent, 10, 10);
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr(folder + "/p.json: cannot write"));
    }
    DIR* dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        names.push_back(entry->d_name);
    ::closedir(dir);
    // The p.json listed is the folder made above. A temporary file left by the failed write would
    // be an extra entry and break the match; the order is left open because readdir promises none.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre(".", "..", "p.json"));
}

}  // namespace
}  // namespace skyfork::standalone
