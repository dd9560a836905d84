// The adapter driven through its f0r_ entry points in this process, as ffmpeg
// and MLT drive it, against the renderer's own conversion of the same values.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skyfork/standalone/preset.h"
#include "support/adapter_api.h"
#include "support/reference.h"
#include "support/tools.h"

namespace skyfork::test {
namespace {

// The expected pixel positions below are worked out for this size: the fractions 0.25, 0.1 are
// 80,18 and 0.7, 0.9 are 224,162. Changing it means changing those texts too.
constexpr int32_t kW = 320;
constexpr int32_t kH = 180;

// A row's place in the table is the parameter's index, so the order of the rows is tested as well
// as their content.
struct InfoRow {
    const char* name;
    int type;
};
// The frei0r face: the adapter's two, then the effect's display names in
// declaration order, groups left out, then each point's X and Y, then each
// slider whose range is not 0 to a power of ten divided by its decimal scale.
constexpr InfoRow kInfo[] = {
    {"preset", F0R_PARAM_STRING},
    {"crawl", F0R_PARAM_STRING},
    {"Lightning Type", F0R_PARAM_STRING},
    {"Origin", F0R_PARAM_POSITION},
    {"Contextual Control", F0R_PARAM_POSITION},
    {"Conductivity State", F0R_PARAM_DOUBLE},
    {"Core Radius", F0R_PARAM_DOUBLE},
    {"Core Opacity", F0R_PARAM_DOUBLE},
    {"Core Color", F0R_PARAM_COLOR},
    {"Glow Radius", F0R_PARAM_DOUBLE},
    {"Glow Opacity", F0R_PARAM_DOUBLE},
    {"Glow Color", F0R_PARAM_COLOR},
    {"Alpha Obstacle", F0R_PARAM_DOUBLE},
    {"Turbulence", F0R_PARAM_DOUBLE},
    {"Forking", F0R_PARAM_DOUBLE},
    {"Decay", F0R_PARAM_DOUBLE},
    {"Decay Main Core", F0R_PARAM_BOOL},
    {"Composite on Original", F0R_PARAM_BOOL},
    {"Complexity", F0R_PARAM_DOUBLE},
    {"Min. Forkdistance", F0R_PARAM_DOUBLE},
    {"Termination Threshold", F0R_PARAM_DOUBLE},
    {"Main Core Collision Only", F0R_PARAM_BOOL},
    {"Fractal Type", F0R_PARAM_STRING},
    {"Core Drain", F0R_PARAM_DOUBLE},
    {"Fork Strength", F0R_PARAM_DOUBLE},
    {"Fork Variation", F0R_PARAM_DOUBLE},
    {"Origin X", F0R_PARAM_DOUBLE},
    {"Origin Y", F0R_PARAM_DOUBLE},
    {"Contextual Control X", F0R_PARAM_DOUBLE},
    {"Contextual Control Y", F0R_PARAM_DOUBLE},
    {"Conductivity State /100000", F0R_PARAM_DOUBLE},
    {"Core Radius /100", F0R_PARAM_DOUBLE},
    {"Glow Radius /1000", F0R_PARAM_DOUBLE},
    {"Alpha Obstacle /100", F0R_PARAM_DOUBLE},
    {"Complexity /10", F0R_PARAM_DOUBLE},
    {"Min. Forkdistance /10000", F0R_PARAM_DOUBLE},
    {"Termination Threshold /100", F0R_PARAM_DOUBLE},
    // Offered where the host keeps a double as it is (MLT), and to a host it
    // does not know, as this test is: the sliders' shown numbers, the points
    // in percent.
    {"Conductivity State value", F0R_PARAM_DOUBLE},
    {"Core Radius value", F0R_PARAM_DOUBLE},
    {"Core Opacity value", F0R_PARAM_DOUBLE},
    {"Glow Radius value", F0R_PARAM_DOUBLE},
    {"Glow Opacity value", F0R_PARAM_DOUBLE},
    {"Alpha Obstacle value", F0R_PARAM_DOUBLE},
    {"Turbulence value", F0R_PARAM_DOUBLE},
    {"Forking value", F0R_PARAM_DOUBLE},
    {"Decay value", F0R_PARAM_DOUBLE},
    {"Complexity value", F0R_PARAM_DOUBLE},
    {"Min. Forkdistance value", F0R_PARAM_DOUBLE},
    {"Termination Threshold value", F0R_PARAM_DOUBLE},
    {"Core Drain value", F0R_PARAM_DOUBLE},
    {"Fork Strength value", F0R_PARAM_DOUBLE},
    {"Fork Variation value", F0R_PARAM_DOUBLE},
    {"Origin X %", F0R_PARAM_DOUBLE},
    {"Origin Y %", F0R_PARAM_DOUBLE},
    {"Contextual Control X %", F0R_PARAM_DOUBLE},
    {"Contextual Control Y %", F0R_PARAM_DOUBLE},
};
// ffmpeg's positional list: the rows before the shown twins.
constexpr int kFfmpegPositions = 37;
// 56 rows, so 56 is also the first index that is out of range, which the tests of bad indices use.
constexpr int kParamCount = static_cast<int>(sizeof kInfo / sizeof kInfo[0]);

TEST(Frei0rAdapter, DescribesAnRgbaFilterWithTheEffectsParameters) {
    f0r_plugin_info_t info{};
    Adapter().pluginInfo(&info);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    // Fatal, because the loop below pairs each index with a row of kInfo and would be misleading
    // with another count.
    ASSERT_EQ(info.num_params, kParamCount);
    for (int i = 0; i < kParamCount; ++i) {
        f0r_param_info_t p{};
        Adapter().paramInfo(&p, i);
        ASSERT_NE(p.name, nullptr) << "index " << i;
        EXPECT_STREQ(p.name, kInfo[i].name) << "index " << i;
        EXPECT_EQ(p.type, kInfo[i].type) << kInfo[i].name;
        ASSERT_NE(p.explanation, nullptr) << kInfo[i].name;
        // ffmpeg takes them by position alone, so each it is offered says which it is.
        const std::string position =
            "(ffmpeg: position " + std::to_string(i + 1) + ", empty for the default)";
        // The position counts from 1, so index 0 must end in "position 1". The size is compared
        // first because the subtraction is unsigned and would wrap for a short explanation.
        const std::string explanation = p.explanation;
        const bool ends =
            explanation.size() >= position.size() &&
            explanation.compare(explanation.size() - position.size(), position.size(), position) == 0;
        // Checked both ways: the first 37 must carry the note, and the shown twins after them must
        // not, as ffmpeg is not offered those.
        EXPECT_EQ(ends, i < kFfmpegPositions) << explanation;
    }
    // The struct is filled with marks beforehand, so a write for a bad index would show. The three
    // indices are below the range, just past it and far past it.
    for (int bad : {-1, kParamCount, 1 << 30}) {
        f0r_param_info_t p{"untouched", 99, nullptr};
        Adapter().paramInfo(&p, bad);
        EXPECT_STREQ(p.name, "untouched") << "index " << bad;
        EXPECT_EQ(p.type, 99) << "index " << bad;
    }
}

TEST(Frei0rAdapter, ReportsTheDeclaredDefaultsInFrei0rUnits) {
    AdapterInstance fx(kW, kH);
    EXPECT_EQ(fx.GetString("preset"), "");
    EXPECT_EQ(fx.GetString("crawl"), "");
    EXPECT_EQ(fx.GetString("Lightning Type"), "Direction");
    EXPECT_EQ(fx.GetString("Fractal Type"), "Linear");
    f0r_param_position_t origin = fx.GetPosition("Origin");
    EXPECT_DOUBLE_EQ(origin.x, 0.45);
    EXPECT_DOUBLE_EQ(origin.y, 0.05);
    f0r_param_position_t second = fx.GetPosition("Contextual Control");
    EXPECT_DOUBLE_EQ(second.x, 0.5);
    EXPECT_DOUBLE_EQ(second.y, 0.95);
    // A slider's double is (value - low) / (high - low). Glow Radius 50 in 1 to 400 gives 49/399,
    // Alpha Obstacle 0 in -100 to 100 gives 0.5, and Complexity 6 in 1 to 10 gives 5/9.
    struct Row {
        const char* name;
        double value;
    } rows[] = {
        {"Conductivity State", 0.0},
        {"Core Opacity", 0.75},
        {"Glow Radius", (50.0 - 1.0) / 399.0},
        {"Alpha Obstacle", 0.5},
        {"Decay", 19660.0 / 65536.0 / 100.0},
        {"Complexity", 5.0 / 9.0},
        {"Termination Threshold", 1.0},
        {"Decay Main Core", 0.0},
        // On, unlike the declared default: the filter is applied to a clip,
        // whose picture stays under the bolts.
        {"Composite on Original", 1.0},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(fx.GetDouble(row.name), row.value) << row.name;
    f0r_param_color_t glow = fx.GetColor("Glow Color");
    // Colours travel as floats, so they are compared after rounding to 8 bits rather than for
    // exact equality.
    EXPECT_EQ(std::lround(glow.r * 255.0), 50);
    EXPECT_EQ(std::lround(glow.g * 255.0), 50);
    EXPECT_EQ(std::lround(glow.b * 255.0), 255);
}

TEST(Frei0rAdapter, ConvertsEachFrei0rTypeBothWays) {
    AdapterInstance fx(kW, kH);
    // Doubles stand for their valid range; whole-number sliders round.
    fx.SetDouble("Core Opacity", 0.3);
    EXPECT_DOUBLE_EQ(fx.GetDouble("Core Opacity"), 0.3);
    fx.SetDouble("Complexity", 0.5);  // 1 + 0.5 * 9 = 5.5, rounds to 6
    // The value read back is the rounded 6, (6 - 1) / 9, and not the 0.5 that was set: the
    // rounding is visible to the host.
    EXPECT_DOUBLE_EQ(fx.GetDouble("Complexity"), 5.0 / 9.0);
    fx.SetDouble("Alpha Obstacle", 0.0);
    EXPECT_DOUBLE_EQ(fx.GetDouble("Alpha Obstacle"), 0.0);
    // Popups take item text in any case, or the item number.
    fx.SetString("Lightning Type", "two-way strike");
    EXPECT_EQ(fx.GetString("Lightning Type"), "Two-Way Strike");
    fx.SetString("Fractal Type", "3");
    EXPECT_EQ(fx.GetString("Fractal Type"), "Spline");
    // Booleans: [0.5, 1] is on.
    fx.SetDouble("Composite on Original", 0.5);
    // Read back as exactly 1 or 0, whatever number in the range was given.
    EXPECT_EQ(fx.GetDouble("Composite on Original"), 1.0);
    fx.SetDouble("Composite on Original", 0.49);
    EXPECT_EQ(fx.GetDouble("Composite on Original"), 0.0);
    fx.SetColor("Core Color", 0x32 / 255.0f, 0x80 / 255.0f, 1.0f);
    f0r_param_color_t core = fx.GetColor("Core Color");
    EXPECT_EQ(std::lround(core.r * 255.0), 0x32);
    EXPECT_EQ(std::lround(core.g * 255.0), 0x80);
    EXPECT_EQ(std::lround(core.b * 255.0), 0xFF);
    // Positions are fractions of the frame and may lie outside it.
    fx.SetPosition("Origin", 0.25, -0.5);
    f0r_param_position_t origin = fx.GetPosition("Origin");
    EXPECT_DOUBLE_EQ(origin.x, 0.25);
    // Half a frame above the top edge; it must be neither clamped nor refused.
    EXPECT_DOUBLE_EQ(origin.y, -0.5);
    fx.SetString("crawl", " 12.5 ms ");
    // The text comes back as it was given, outer spaces included, although it is a valid rate. A
    // host that saves what it reads must not find its text rewritten.
    EXPECT_EQ(fx.GetString("crawl"), " 12.5 ms ");
}

TEST(Frei0rAdapter, RefusesBadValuesWithAMessageAndKeepsThePreviousValue) {
    AdapterInstance fx(kW, kH);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The setters capture fx by reference and share the one instance, so a row that did change
    // something would spoil the rows after it. In the scaled rows 0.0005 stands for Glow Radius
    // 0.5, below its lowest 1, and 1.1 for Complexity 11, above its highest 10.
    struct Row {
        const char* name;
        std::function<void()> set;
        const char* message;
    } rows[] = {
        {"Core Opacity", [&] { fx.SetDouble("Core Opacity", 1.5); }, "use 0 to 1, which stands for 0 to 100"},
        {"Core Opacity", [&] { fx.SetDouble("Core Opacity", -0.01); }, "\"Core Opacity\""},
        {"Core Opacity", [&] { fx.SetDouble("Core Opacity", nan); }, "\"Core Opacity\""},
        {"Decay Main Core", [&] { fx.SetDouble("Decay Main Core", 2.0); }, "use 0 (off) or 1 (on)"},
        {"Lightning Type", [&] { fx.SetString("Lightning Type", "Sideways"); }, "Two-Way Strike"},
        {"Lightning Type", [&] { fx.SetString("Lightning Type", "10"); }, "out of range"},
        {"Glow Color", [&] { fx.SetColor("Glow Color", 0.5f, 2.0f, 0.0f); },
         "red, green and blue from 0 to 1"},
        {"Origin", [&] { fx.SetPosition("Origin", nan, 0.5); }, "fractions of the frame"},
        {"Origin", [&] { fx.SetPosition("Origin", 1000.0, 0.5); }, "out of range"},
        {"crawl", [&] { fx.SetString("crawl", "fast"); }, "\"24 ms\" in ffmpeg 5.1"},
        {"crawl", [&] { fx.SetString("crawl", "24 h"); }, "\"crawl\""},
        // A rate without its unit would run 1000 times off in one host or the other.
        {"crawl", [&] { fx.SetString("crawl", "24"); }, "the unit is missing"},
        {"crawl", [&] { fx.SetString("crawl", "40000 s"); }, "rate -32767 to 32767"},
        {"Origin X", [&] { fx.SetDouble("Origin X", 2.5); }, "fraction of the frame width, -1 to 2"},
        {"Origin Y", [&] { fx.SetDouble("Origin Y", nan); }, "fraction of the frame height"},
        {"Glow Radius /1000", [&] { fx.SetDouble("Glow Radius /1000", 0.0005); },
         "use 0.001 to 0.4, which stands for 1 to 400"},
        {"Complexity /10", [&] { fx.SetDouble("Complexity /10", 1.1); }, "\"Complexity\""},
    };
    for (const Row& row : rows) {
        // A snapshot of one or more parameters of each kind is taken before the call. The checks
        // after it cover them all, so a refused value may not leak into a neighbouring parameter
        // either.
        const std::string before = fx.GetString("Lightning Type") + fx.GetString("crawl");
        const double opacity = fx.GetDouble("Core Opacity");
        const double box = fx.GetDouble("Decay Main Core");
        const f0r_param_position_t origin = fx.GetPosition("Origin");
        const f0r_param_color_t glow = fx.GetColor("Glow Color");
        ::testing::internal::CaptureStderr();
        // Only the set call runs under the capture, so the text found is that row's own message.
        // As the Core Opacity rows share one instance, each of its three bad values must be
        // reported: silence after the first would fail here.
        row.set();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(row.message), std::string::npos) << row.name << ": " << err;
        EXPECT_NE(err.find("keeping the previous value"), std::string::npos) << row.name << ": " << err;
        EXPECT_EQ(fx.GetString("Lightning Type") + fx.GetString("crawl"), before) << row.name;
        EXPECT_EQ(fx.GetDouble("Core Opacity"), opacity) << row.name;
        EXPECT_EQ(fx.GetDouble("Decay Main Core"), box) << row.name;
        EXPECT_EQ(fx.GetPosition("Origin").x, origin.x) << row.name;
        EXPECT_EQ(fx.GetColor("Glow Color").g, glow.g) << row.name;
    }
}

TEST(Frei0rAdapter, SaysEachProblemOnceThoughHostsRepeatIt) {
    AdapterInstance fx(kW, kH);
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame)
        fx.SetDouble("Core Opacity", 7.0);  // MLT sets every frame
    std::string err = ::testing::internal::GetCapturedStderr();
    // First and last position agree when there is exactly one mention, but also when there is
    // none, as both are then npos; the next line rules that out.
    EXPECT_EQ(err.find("Core Opacity"), err.rfind("Core Opacity")) << err;
    EXPECT_NE(err.find("Core Opacity"), std::string::npos) << err;
}

TEST(Frei0rAdapter, IgnoresBadIndicesAndNullPointers) {
    AdapterInstance fx(kW, kH);
    double value = 0.5;
    ::testing::internal::CaptureStderr();
    // Called through the raw entry points, since the helper's setters go by name and could not
    // pass an index that does not exist.
    Adapter().setParam(fx.get(), &value, -1);
    Adapter().setParam(fx.get(), &value, kParamCount);
    Adapter().setParam(fx.get(), nullptr, ParamIndex("Core Opacity"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("there is no parameter -1"), std::string::npos) << err;
    EXPECT_NE(err.find("there is no parameter " + std::to_string(kParamCount)), std::string::npos) << err;
    // A mark that the bad index must leave in place; the call after it has a valid index but
    // nowhere to write.
    double untouched = -7;
    Adapter().getParam(fx.get(), &untouched, kParamCount);
    Adapter().getParam(fx.get(), nullptr, 0);
    EXPECT_EQ(untouched, -7);
    // Nothing is checked after these four calls: the test is that they return without a crash.
    Adapter().setParam(nullptr, &value, 0);
    Adapter().getParam(nullptr, &value, 0);
    Adapter().update(nullptr, 0, nullptr, nullptr);
    Adapter().destruct(nullptr);
    // Text parameters are passed as a pointer to a char pointer. Here the outer pointer is valid
    // and the text is null, unlike the null value pointer given for Core Opacity above.
    const char* nullText = nullptr;
    Adapter().setParam(fx.get(), &nullText, ParamIndex("preset"));  // taken as no preset
    EXPECT_EQ(fx.GetString("preset"), "");
    // One buffer serves as the output in the first call and as the input in the second, with the
    // other side null each time; its first pixel must survive both.
    std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH, 0x12345678);
    ::testing::internal::CaptureStderr();
    Adapter().update(fx.get(), 0, nullptr, frame.data());
    Adapter().update(fx.get(), 0, frame.data(), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(frame[0], 0x12345678u);
}

// A literal as frei0r's own harness passes it: two bytes, nothing readable
// after its terminator (under AddressSanitizer a read past it is an error).
const char kShortText[] = "0";

// Texts in frei0r's form, the only one outside GStreamer: read to their
// terminator and not a byte past it, however short; one past the limit is
// refused, not cut, and the previous value kept.
TEST(Frei0rAdapter, TextsAreReadToTheirEndAndAnOverlongOneIsRefused) {
    AdapterInstance fx(kW, kH);
    const char* shortText = kShortText;
    Adapter().setParam(fx.get(), &shortText, ParamIndex("crawl"));
    // Zero is accepted without a unit, unlike the "24" refused above, because it means no movement
    // in seconds and in milliseconds alike.
    EXPECT_EQ(fx.GetString("crawl"), "0");
    // A null text resets the rate to empty instead of being ignored, so the "0" from before must
    // be gone.
    const char* nothing = nullptr;
    Adapter().setParam(fx.get(), &nothing, ParamIndex("crawl"));
    EXPECT_EQ(fx.GetString("crawl"), "");

    fx.SetString("Fractal Type", "Spline");
    // Exactly 65536 characters, the longest text that is still read. It gets past the length check
    // and fails only because no item has that name; one character more must fail on length.
    const std::string atLimit(64 * 1024, 'x');
    ::testing::internal::CaptureStderr();
    fx.SetString("Fractal Type", atLimit);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("longer than"), std::string::npos)
        << said;  // refused as no such item, not as too long
    EXPECT_NE(said.find("Fractal Type"), std::string::npos) << said;
    ::testing::internal::CaptureStderr();
    fx.SetString("Fractal Type", atLimit + "x");
    const std::string tooLong = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(tooLong.find("\"Fractal Type\" was given a text longer than 64 KiB"), std::string::npos)
        << tooLong;
    // Covers both refusals: neither text may have replaced the item set at the start.
    EXPECT_EQ(fx.GetString("Fractal Type"), "Spline");
}

// The same look set through frei0r and through the renderer's names.
void SetLook(AdapterInstance& fx) {
    // Sliders are written as (value - low) / (high - low) so that the shown value stays legible:
    // Glow Radius 30 is 29/399, Alpha Obstacle 40 is 140/200, Complexity 7 is 6/9. Any change here
    // needs the same change in kLookSets, or the comparisons fail for the wrong reason.
    fx.SetString("Lightning Type", "Strike");
    fx.SetPosition("Origin", 0.25, 0.1);
    fx.SetPosition("Contextual Control", 0.7, 0.9);
    fx.SetDouble("Conductivity State", 7.5 / 32767.0);
    fx.SetDouble("Glow Radius", (30.0 - 1.0) / 399.0);
    fx.SetColor("Core Color", 1.0f, 0xE0 / 255.0f, 0xA0 / 255.0f);
    fx.SetDouble("Alpha Obstacle", (40.0 + 100.0) / 200.0);
    fx.SetDouble("Forking", 0.6);
    fx.SetDouble("Composite on Original", 1.0);
    fx.SetDouble("Complexity", 6.0 / 9.0);
}
// Must match SetLook entry by entry, in the renderer's own units: points in pixels of a 320 x 180
// frame and sliders as their shown numbers.
const std::vector<std::string> kLookSets = {
    "Lightning Type=Strike",    "Origin=80,18",       "Contextual Control=224,162", "Conductivity State=7.5",
    "Glow Radius=30",           "Core Color=#FFE0A0", "Alpha Obstacle=40",          "Forking=0.6",
    "Composite on Original=on", "Complexity=7",
};

TEST(Frei0rAdapter, FrameEqualsTheRenderersFramePixelForPixel) {
    const standalone::Image input = PatternLayer(kW, kH);
    AdapterInstance fx(kW, kH);
    SetLook(fx);
    standalone::Image expected = RenderAsRenderer(input, kLookSets);
    standalone::Image actual = fx.Update(input, 0.0);
    EXPECT_TRUE(SameImage(expected, actual, CleanDir("adapter-equal") + "/diff.png"));
    // Two untouched copies of the input would also be equal, so the frame must differ from it as
    // well.
    EXPECT_GT(DifferingPixels(input, actual), 100u) << "no bolt was painted";

    // In place, as a host may pass one buffer for both frames.
    std::vector<uint32_t> frame = ToRgba(input);
    // This fails if the adapter writes output pixels before it has finished reading the input they
    // overwrite.
    Adapter().update(fx.get(), 0.0, frame.data(), frame.data());
    EXPECT_TRUE(SameImage(expected, FromRgba(frame, kW, kH), CleanDir("adapter-in-place") + "/diff.png"));
}

TEST(Frei0rAdapter, CrawlAdvancesTheStateWithTheHostsClock) {
    const standalone::Image input = PatternLayer(kW, kH);
    // The expected state is 7.5 plus rate times time: 24 per second over half a second gives 19.5,
    // and -3 per second over one second gives 4.5. In the last row 7.5 + 32760 is 32767.5, which
    // wraps to 0.5. A clock that is not a number must count as no advance.
    struct Row {
        const char* crawl;
        double time;
        const char* state;  // what `skyfork render` is given for the same frame
    } rows[] = {
        {"24 ms", 500.0, "19.5"},  // ffmpeg 5.1: 500 ms
        {"24 s", 0.5, "19.5"},     // MLT: 0.5 s
        {"0", 0.5, "7.5"},
        {"-3ms", 1000.0, "4.5"},
        {"", 12345.0, "7.5"},  // no crawl: the clock does not matter
        {"1 s", std::numeric_limits<double>::quiet_NaN(), "7.5"},
        {"10 s", 3276.0, "0.5"},  // 7.5 + 32760 runs past 32767 and wraps
    };
    for (const Row& row : rows) {
        // A new instance for each row, so that no rate or state carries over from the row before.
        AdapterInstance fx(kW, kH);
        SetLook(fx);
        fx.SetString("crawl", row.crawl);
        std::vector<std::string> sets = kLookSets;
        // kLookSets already sets this state to 7.5; the entry added at the end has to win over it.
        sets.push_back(std::string("Conductivity State=") + row.state);
        standalone::Image expected = RenderAsRenderer(input, sets);
        EXPECT_TRUE(SameImage(expected, fx.Update(input, row.time), CleanDir("adapter-crawl") + "/diff.png"))
            << "crawl \"" << row.crawl << "\" at " << row.time;
        // The parameter itself is unchanged by a frame (frei0r's rule).
        EXPECT_DOUBLE_EQ(fx.GetDouble("Conductivity State"), 7.5 / 32767.0) << row.crawl;
    }
}

// The temporary stream is closed at the end of its statement, so the file is complete before its
// path is handed to the adapter. A failed write is not reported here.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Frei0rAdapter, PresetIsAppliedFirstAndParametersOverrideIt) {
    const std::string dir = CleanDir("adapter-preset");
    // Points in a preset are in pixels, so [80, 18] is the fraction 0.25, 0.1 of this test's
    // frame.
    const std::string preset = WriteFile(
        dir, "look.json",
        R"({"Lightning Type": "Strike", "Origin": [80, 18], "Core Opacity": 90, "Direction": [300, 170],
            "Glow Color": "#FF3050", "Composite on Original": true})");
    const standalone::Image input = PatternLayer(kW, kH);
    AdapterInstance fx(kW, kH);
    fx.SetDouble("Core Opacity", 0.4);  // set before the preset, still wins over it
    fx.SetString("preset", preset);
    EXPECT_EQ(fx.GetString("preset"), preset);
    EXPECT_EQ(fx.GetString("Lightning Type"), "Strike");
    // The preset says 90. That 0.4 is still read shows that the rule goes by what was set and not
    // by which call came last.
    EXPECT_DOUBLE_EQ(fx.GetDouble("Core Opacity"), 0.4);
    // The reference takes the same route: the preset first, then the one override.
    standalone::Image expected = RenderAsRenderer(input, {"Core Opacity=40"}, preset);
    EXPECT_TRUE(SameImage(expected, fx.Update(input, 0.0), dir + "/diff.png"));
}

TEST(Frei0rAdapter, PointsTakeTheirXAndYDoublesAsFractionsOfTheFrame) {
    const standalone::Image input = PatternLayer(kW, kH);
    // The pixels are the fractions times 320 and 180: -0.5 and 1.5 become -160,270, and 2.0 and
    // -1.0 become 640,-180, both ends of the allowed range.
    struct Row {
        double originX, originY, controlX, controlY;
        const char* origin;  // what `skyfork render` is given, in pixels of kW x kH
        const char* control;
    } rows[] = {
        {0.25, 0.1, 0.7, 0.9, "80,18", "224,162"},
        {-0.5, 1.5, 2.0, -1.0, "-160,270", "640,-180"},  // off-frame on every side
        {0.45, 0.3, 0.5, 0.95, "144,54", "160,171"},     // X at its default: only Y moves
    };
    // The same through the fractions, and through the percentages an editor
    // showing the stored number keeps ("Origin X %").
    for (const Row& row : rows) {
        // The empty suffix sets the fraction itself, " %" the same point times 100; both must give
        // the same frame.
        for (const auto& [suffix, scale] : {std::pair{"", 1.0}, std::pair{" %", 100.0}}) {
            AdapterInstance fx(kW, kH);
            fx.SetString("Lightning Type", "Strike");
            fx.SetDouble(std::string("Origin X") + suffix, row.originX * scale);
            fx.SetDouble(std::string("Origin Y") + suffix, row.originY * scale);
            fx.SetDouble(std::string("Contextual Control X") + suffix, row.controlX * scale);
            fx.SetDouble(std::string("Contextual Control Y") + suffix, row.controlY * scale);
            // Whichever double was set, the fraction, the percentage and the position must all
            // report the one point.
            EXPECT_DOUBLE_EQ(fx.GetDouble("Origin X"), row.originX);
            EXPECT_DOUBLE_EQ(fx.GetDouble("Origin X %"), row.originX * 100);
            EXPECT_DOUBLE_EQ(fx.GetPosition("Origin").y, row.originY) << "the position shows the same point";
            standalone::Image expected =
                RenderAsRenderer(input, {"Lightning Type=Strike", std::string("Origin=") + row.origin,
                                         std::string("Contextual Control=") + row.control});
            EXPECT_TRUE(SameImage(expected, fx.Update(input, 0.0), CleanDir("adapter-axes") + "/diff.png"))
                << row.origin << " " << row.control << " through" << suffix;
        }
    }
    AdapterInstance fx(kW, kH);
    ::testing::internal::CaptureStderr();
    // Just past the top of the range, which is 200 percent or the fraction 2.
    fx.SetDouble("Origin X %", 201);
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("use a percentage of the frame width, -100 to 200"),
        std::string::npos);
}

// Scaled doubles for editors that show stored x factor: the value divided by
// the slider's decimal scale, equal to the slider set directly.
TEST(Frei0rAdapter, ScaledSlidersEqualTheSliderSetDirectly) {
    const standalone::Image input = PatternLayer(kW, kH);
    // Each row gives one setting in four forms. For Glow Radius 30 these are 0.03 (30 / 1000),
    // 29/399 of the range 1 to 400, the text for the renderer and the plain 30. Min. Forkdistance
    // runs from 8 to 1024, so 32 is 24/1016; Termination Threshold starts at 0.25, so 50 is
    // 49.75/99.75.
    struct Row {
        const char* scaled;
        double value;
        const char* slider;  // the same through the slider's own double
        double fraction;
        const char* set;  // and through `skyfork render`
        double shown;     // and through "<slider> value", the shown number
    } rows[] = {
        {"Conductivity State /100000", 0.123456, "Conductivity State", 12345.6 / 32767,
         "Conductivity State=12345.6", 12345.6},
        {"Glow Radius /1000", 0.03, "Glow Radius", 29.0 / 399, "Glow Radius=30", 30},
        {"Alpha Obstacle /100", -0.4, "Alpha Obstacle", 0.3, "Alpha Obstacle=-40", -40},
        {"Complexity /10", 0.3, "Complexity", 2.0 / 9, "Complexity=3", 3},
        {"Min. Forkdistance /10000", 0.0032, "Min. Forkdistance", 24.0 / 1016, "Min. Forkdistance=32", 32},
        {"Termination Threshold /100", 0.5, "Termination Threshold", 49.75 / 99.75,
         "Termination Threshold=50", 50},
        {"Core Radius /100", 0.035, "Core Radius", 3.5 / 40, "Core Radius=3.5", 3.5},
    };
    for (const Row& row : rows) {
        AdapterInstance fx(kW, kH);
        fx.SetString("Lightning Type", "Strike");
        const std::string shown = std::string(row.slider) + " value";
        fx.SetDouble(shown, row.shown);
        // The tolerance allows for rounding, as the value goes through a division by the range or
        // by the scale on its way back. The number that was set must itself return unchanged,
        // hence the stricter check two lines on.
        EXPECT_NEAR(fx.GetDouble(row.slider), row.fraction, 1e-12) << shown;
        EXPECT_NEAR(fx.GetDouble(row.scaled), row.value, 1e-12) << shown;
        EXPECT_DOUBLE_EQ(fx.GetDouble(shown), row.shown);
        EXPECT_TRUE(SameImage(RenderAsRenderer(input, {"Lightning Type=Strike", row.set}),
                              fx.Update(input, 0.0), CleanDir("adapter-shown") + "/diff.png"))
            << shown;
    }
    // A second pass over the same rows, with new instances, now going in through the scaled
    // double.
    for (const Row& row : rows) {
        AdapterInstance fx(kW, kH);
        fx.SetString("Lightning Type", "Strike");
        fx.SetDouble(row.scaled, row.value);
        EXPECT_NEAR(fx.GetDouble(row.slider), row.fraction, 1e-12) << row.scaled;
        EXPECT_NEAR(fx.GetDouble(row.scaled), row.value, 1e-12) << row.scaled;
        standalone::Image expected = RenderAsRenderer(input, {"Lightning Type=Strike", row.set});
        EXPECT_TRUE(SameImage(expected, fx.Update(input, 0.0), CleanDir("adapter-scaled") + "/diff.png"))
            << row.scaled;
        // At its default the scaled double leaves the slider's own value in force.
        fx.SetDouble(row.slider, row.fraction);
        AdapterInstance fresh(kW, kH);
        // The default is read from an untouched instance, so this is what a host sends when the
        // user left the field alone. It must count as "not given" and not pull the slider back to
        // its default.
        fx.SetDouble(row.scaled, fresh.GetDouble(row.scaled));
        EXPECT_NEAR(fx.GetDouble(row.slider), row.fraction, 1e-12) << row.scaled;
    }
}

// GStreamer sets every parameter when it makes an instance, each to what a
// fresh instance reported unless the user changed it; Kdenlive saves every
// parameter too. Values left at their defaults must not hide the preset.
TEST(Frei0rAdapter, EveryParameterSetToItsDefaultLeavesThePresetInForce) {
    const std::string dir = CleanDir("adapter-set-all");
    const std::string preset =
        WriteFile(dir, "look.json",
                  R"({"Lightning Type": "Strike", "Origin": [80, 18], "Core Opacity": 90,
                                             "Glow Color": "#FF3050", "Composite on Original": true})");
    const standalone::Image input = PatternLayer(kW, kH);
    // Setters are recorded first and replayed later on another instance. They capture their values
    // by copy because fresh is gone by then; name may stay a pointer, as it points into the
    // constant table.
    std::vector<std::function<void(AdapterInstance&)>> reported;
    {
        AdapterInstance fresh(kW, kH);
        for (int i = 0; i < kParamCount; ++i) {
            const char* name = kInfo[i].name;
            switch (kInfo[i].type) {
                case F0R_PARAM_DOUBLE:
                // frei0r passes a boolean as a double too, so both types share this branch.
                case F0R_PARAM_BOOL: {
                    double v = fresh.GetDouble(name);
                    reported.push_back([name, v](AdapterInstance& fx) { fx.SetDouble(name, v); });
                    break;
                }
                case F0R_PARAM_COLOR: {
                    f0r_param_color_t c = fresh.GetColor(name);
                    reported.push_back([name, c](AdapterInstance& fx) { fx.SetColor(name, c.r, c.g, c.b); });
                    break;
                }
                case F0R_PARAM_POSITION: {
                    f0r_param_position_t p = fresh.GetPosition(name);
                    reported.push_back([name, p](AdapterInstance& fx) { fx.SetPosition(name, p.x, p.y); });
                    break;
                }
                default: {
                    // The preset's path is the one value that differs from what the instance
                    // reported.
                    std::string text = std::string(name) == "preset" ? preset : fresh.GetString(name);
                    reported.push_back([name, text](AdapterInstance& fx) { fx.SetString(name, text); });
                }
            }
        }
    }
    AdapterInstance fx(kW, kH);
    // Replayed in index order, so the preset comes first and the axis, scaled and shown twins come
    // last, where a default taken as a real value would override it.
    for (const auto& set : reported)
        set(fx);
    // The default is "Direction", so "Strike" can come only from the preset.
    EXPECT_EQ(fx.GetString("Lightning Type"), "Strike");
    EXPECT_TRUE(SameImage(RenderAsRenderer(input, {}, preset), fx.Update(input, 0.0), dir + "/preset.png"));
    // A value that differs from the default still wins, whichever came first.
    fx.SetDouble("Core Opacity", 0.4);
    // Only the Y moves: 0.5 of 180 is 90, while the X stays at the preset's 80, giving "80,90" in
    // the reference.
    fx.SetDouble("Origin Y", 0.5);
    EXPECT_TRUE(SameImage(RenderAsRenderer(input, {"Core Opacity=40", "Origin=80,90"}, preset),
                          fx.Update(input, 0.0), dir + "/override.png"));
}

// MLT keeps doubles as "%g" text: six significant digits.
std::string SixDigits(double value) {
    // The longest "%g" text is far shorter than 32 characters, so nothing is cut off.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

TEST(Frei0rAdapter, SixDigitFractionsLandOnTheValueTypedInTheEditor) {
    // Six digits are too coarse for a wide range: 12345.6 / 32767 is kept as 0.376769, which alone
    // would give about 12345.59. The adapter has to land on the 12345.6 that was typed. Fractions
    // with more digits, such as 0.3767695, must be taken as they are and not pulled to a nearby
    // round number. A typed value of 0 marks rows with no typed number; it appears only in the
    // failure message.
    struct Row {
        const char* name;
        double lo, hi;  // the valid range the fraction spans
        double typed;   // what the user typed, with the slider's shown decimals
        double fraction;
        double expected;
    } rows[] = {
        {"Conductivity State", 0, 32767, 12345.6, std::stod(SixDigits(12345.6 / 32767)), 12345.6},
        {"Conductivity State", 0, 32767, 32000.1, std::stod(SixDigits(32000.1 / 32767)), 32000.1},
        {"Glow Radius", 1, 400, 387.3, std::stod(SixDigits((387.3 - 1) / 399)), 387.3},
        {"Alpha Obstacle", -100, 100, -33.33, std::stod(SixDigits((-33.33 + 100) / 200)), -33.33},
        // More digits than six: taken as they are, the declared Decay included.
        {"Decay", 0, 100, 0, 19660.0 / 65536.0 / 100.0, 19660.0 / 65536.0},
        {"Conductivity State", 0, 32767, 0, 0.3767695, 0.3767695 * 32767},  // between keyframes
        {"Conductivity State", 0, 32767, 0, 7.5 / 32767.0 / 3.0, 2.5},
        {"Conductivity State", 0, 32767, 0, 0.5, 16383.5},
    };
    for (const Row& row : rows) {
        AdapterInstance fx(kW, kH);
        fx.SetDouble(row.name, row.fraction);
        // The expected value is turned back into a fraction of the range, because the adapter
        // reports fractions; a missed rounding of 0.01 in 32767 still shows at this precision.
        EXPECT_DOUBLE_EQ(fx.GetDouble(row.name), (row.expected - row.lo) / (row.hi - row.lo))
            << row.name << " " << row.typed << " given as " << Exact(row.fraction);
    }
}

TEST(Frei0rAdapter, BadPresetIsReportedAndFramesPassThroughUnchanged) {
    const std::string dir = CleanDir("adapter-bad-preset");
    // The list starts with a key for frame 0 and the loop adds frames 1 to the limit, so it holds
    // exactly one key more than is allowed.
    std::string manyKeys = "{\"Keys\": {\"Core Opacity\": [[0, 50]";
    for (size_t frame = 1; frame <= standalone::kMaxPresetKeyframes; ++frame)
        manyKeys += ", [" + std::to_string(frame) + ", 50]";
    manyKeys += "]}}";
    // The large file and the long key list are otherwise well formed, so only the limits can
    // refuse them: the padding alone is 1 MiB, and the text around it takes the file over.
    struct Row {
        std::string path;
        const char* message;
    } rows[] = {
        {dir + "/missing.json", "cannot read the preset file"},
        {WriteFile(dir, "broken.json", "{\"Core Opacity\": "), "not valid JSON"},
        {WriteFile(dir, "list.json", "[1, 2]"), "a preset is a JSON object"},
        {WriteFile(dir, "unknown.json", "{\"Core Opacty\": 50}"), "did you mean \"Core Opacity\""},
        {WriteFile(dir, "range.json", "{\"Core Opacity\": 500}"), "out of range"},
        {WriteFile(dir, "item.json", "{\"Fractal Type\": \"Wobbly\"}"), "Semi Linear"},
        // Read without limit, these once held the host for minutes and ran it out of memory.
        {"/dev/zero", "a device, not a regular file"},
        {WriteFile(dir, "huge.json",
                   "{\"Core Opacity\": 50" + std::string(static_cast<size_t>(1) << 20, ' ') + "}"),
         "larger than 1 MiB"},
        {WriteFile(dir, "keys.json", manyKeys), "more than 4096 keys"},
    };
    const standalone::Image input = PatternLayer(kW, kH);
    for (const Row& row : rows) {
        AdapterInstance fx(kW, kH);
        ::testing::internal::CaptureStderr();
        // The refusal has to come when the path is set, not at the first frame, so the capture
        // ends before any frame is rendered.
        fx.SetString("preset", row.path);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("preset refused"), std::string::npos) << row.path << ": " << err;
        EXPECT_NE(err.find(row.message), std::string::npos) << row.path << ": " << err;
        EXPECT_NE(err.find("frames pass through unchanged"), std::string::npos) << err;
        // The whole effect is switched off, instead of running with defaults the user did not ask
        // for.
        EXPECT_TRUE(SameImage(input, fx.Update(input, 0.0), dir + "/diff.png")) << row.path;
        // Clearing the preset brings the effect back.
        fx.SetString("preset", "");
        // The same instance must recover: a refused preset may not leave it passing frames through
        // for good.
        EXPECT_GT(DifferingPixels(input, fx.Update(input, 0.0)), 100u) << row.path;
    }
}

TEST(Frei0rAdapter, FramesTheEffectCannotTakePassThrough) {
    // One more than the largest side, once in each direction. The other side is 2, which keeps the
    // buffers at 32770 pixels.
    const std::vector<std::pair<unsigned, unsigned>> sizes = {{16385, 2}, {2, 16385}};
    for (auto [w, h] : sizes) {
        ::testing::internal::CaptureStderr();
        // Made inside the capture because the size is reported when the instance is created, not
        // when a frame arrives.
        AdapterInstance fx(w, h);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("outside 1 to 16384"), std::string::npos) << err;
        std::vector<uint32_t> in(static_cast<size_t>(w) * h), out(in.size(), 0);
        // The multiplier is odd, so no two pixels are alike in 32 bits, and a shifted, swapped or
        // partly copied frame cannot pass as equal.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint32_t>(i * 2654435761u);
        Adapter().update(fx.get(), 0.0, in.data(), out.data());
        EXPECT_EQ(in, out) << w << "x" << h;
    }
    // An empty frame has no pixels to copy, so the one word given as both input and output must
    // stay as it was.
    AdapterInstance empty(0, 0);
    uint32_t pixel = 7;
    Adapter().update(empty.get(), 0.0, &pixel, &pixel);
    EXPECT_EQ(pixel, 7u);
}

}  // namespace
}  // namespace skyfork::test
