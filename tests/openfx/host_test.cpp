// The bundle in a host built on OpenFX's host support library: described in
// every context, every parameter set, rendered at several scales, depths and
// windows, relabelled on a type change; each frame compared with skyfork render.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frei0r/support/tools.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/png.h"
#include "support/test_host.h"

namespace skyfork::test {
namespace {

using ofxhost::Delivery;
using ofxhost::Rgba;

constexpr const char* kPluginId = "org.skyfork.Skyfork";
// Odd sides, so that half resolution rounds up.
constexpr int32_t kWidth = 161, kHeight = 91;

// The host is made on first use and then shared by all tests of the process, so the bundle is
// loaded once and the host's counters and messages carry over from test to test.
ofxhost::Host& SharedHost() {
    static ofxhost::Host host(SKYFORK_OFX_BUNDLE_DIR);
    return host;
}

// A source that shows which pixel went where: every pixel differs from its
// neighbours, alpha included.
Rgba Pattern() {
    Rgba p{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4)};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* q = &p.bytes[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            // The casts keep the low eight bits, so the values wrap around instead of saturating.
            q[0] = static_cast<uint8_t>(x * 3 + y);
            q[1] = static_cast<uint8_t>(y * 5);
            q[2] = static_cast<uint8_t>(x ^ y);
            // Alpha runs from 128 to 255, so no pixel is fully transparent and its colour always
            // counts.
            q[3] = static_cast<uint8_t>(128 + (x + 2 * y) % 128);
        }
    }
    return p;
}

// Turns the host's RGBA bytes into the ARGB image that SameImage and WritePng take. Both hold the
// top row first, so only the channel order changes.
standalone::Image ToImage(const Rgba& rgba) {
    standalone::Image image;
    standalone::RgbaToArgb(
        {rgba.bytes.data(), rgba.width, rgba.height, static_cast<ptrdiff_t>(rgba.width) * 4}, image);
    return image;
}

// Writes the pixels the test host hands to the plug-in, so that skyfork render starts from the
// same source.
std::string PatternPng(const std::string& dir) {
    const std::string path = dir + "/pattern.png";
    standalone::WritePng(path, ToImage(Pattern()));
    return path;
}

// skyfork render of the pattern (or of a transparent frame when input is
// empty) at frame `frame`, downsample n. Over the pattern "Composite on
// Original" starts on, as the effect does applied to a clip.
standalone::Image Reference(const std::string& dir, const std::string& input, std::vector<std::string> args,
                            int frame, int n) {
    const std::string out = dir + "/ref.png";
    std::remove(out.c_str());
    std::vector<std::string> argv = {
        SKYFORK_CLI_PATH, "render",         "-q", "-y", "-o", out, "--frames", std::to_string(frame),
        "--downsample",   std::to_string(n)};
    if (input.empty()) {
        argv.insert(argv.end(), {"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    } else {
        // Over a clip the effect starts with "Composite on Original" on (a later --set wins).
        argv.insert(argv.end(), {"--input", input, "--set", "Composite on Original=on"});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return standalone::ReadPng(out);
}

// One value for every parameter: OpenFX's form, and the renderer's.
struct Setting {
    const char* id;
    // One number per component: two for a point, three for a colour, a 0-based index for a choice,
    // 1 for a ticked box.
    std::vector<double> ofx;
    const char* set;
};
// Both forms in a row must mean the same value, since every comparison that uses the table rests
// on it. For the origin, y = 70 from the bottom is 91 - 70 = 21 from the top; for the core colour,
// 48 / 255 and 80 / 255 are the bytes 30 and 50 in hexadecimal.
const std::vector<Setting>& EveryParameter() {
    static const std::vector<Setting> table = {
        {"lightningType", {1}, "Lightning Type=Strike"},
        // Canonical points: y upwards from the bottom of the 91-pixel frame.
        {"origin", {40, 70}, "Origin=40,21"},
        {"contextualControl", {120, 10}, "Contextual Control=120,81"},
        {"conductivityState", {7}, "Conductivity State=7"},
        {"coreRadius", {3}, "Core Radius=3"},
        {"coreOpacity", {90}, "Core Opacity=90"},
        {"coreColor", {1, 48 / 255.0, 80 / 255.0}, "Core Color=#FF3050"},
        {"glowRadius", {30}, "Glow Radius=30"},
        {"glowOpacity", {60}, "Glow Opacity=60"},
        {"glowColor", {50 / 255.0, 200 / 255.0, 1}, "Glow Color=#32C8FF"},
        {"alphaObstacle", {2.5}, "Alpha Obstacle=2.5"},
        {"turbulence", {1.25}, "Turbulence=1.25"},
        {"forking", {0.5}, "Forking=0.5"},
        {"decay", {0.5}, "Decay=0.5"},
        {"decayMainCore", {1}, "Decay Main Core=on"},
        {"compositeOnOriginal", {1}, "Composite on Original=on"},
        {"complexity", {7}, "Complexity=7"},
        {"minForkdistance", {32}, "Min. Forkdistance=32"},
        {"terminationThreshold", {80}, "Termination Threshold=80"},
        {"mainCoreCollisionOnly", {1}, "Main Core Collision Only=on"},
        {"fractalType", {2}, "Fractal Type=Spline"},
        {"coreDrain", {10}, "Core Drain=10"},
        {"forkStrength", {50}, "Fork Strength=50"},
        {"forkVariation", {30}, "Fork Variation=30"},
    };
    return table;
}

// Builds the command's half of the table: a --set and its text for each row, in table order.
std::vector<std::string> SetArgs(const std::vector<Setting>& table) {
    std::vector<std::string> args;
    for (const Setting& s : table)
        args.insert(args.end(), {"--set", s.set});
    return args;
}

// Looks the plug-in up before each test. A failed ASSERT in SetUp keeps the test body from
// running, so the tests use plugin_ without checking it.
class OfxHost : public ::testing::Test {
protected:
    void SetUp() override {
        plugin_ = SharedHost().Find(kPluginId);
        ASSERT_NE(plugin_, nullptr) << "the host found no " << kPluginId << " in " << SKYFORK_OFX_BUNDLE_DIR;
    }
    // A filter instance over the pattern with every parameter set from the table.
    std::unique_ptr<ofxhost::Effect> WithEveryParameter() {
        auto effect = std::make_unique<ofxhost::Effect>(plugin_, kOfxImageEffectContextFilter, Pattern());
        // An instance that could not be made is returned without values, so callers have to check
        // ok() before they render.
        if (effect->ok()) {
            for (const Setting& s : EveryParameter())
                effect->Set(s.id, s.ofx);
        }
        return effect;
    }
    OFX::Host::ImageEffect::ImageEffectPlugin* plugin_ = nullptr;
};

TEST_F(OfxHost, DescribesEveryContextWithEveryParameter) {
    struct Kind {
        const char* id;
        const char* type;
        const char* label;
    };
    // A sample with each kind of parameter in it. The second point is labelled "Direction" here
    // although skyfork render calls it "Contextual Control": its label follows the lightning type.
    const Kind kinds[] = {
        {"lightningType", kOfxParamTypeChoice, "Lightning Type"},
        {"origin", kOfxParamTypeDouble2D, "Origin"},
        {"contextualControl", kOfxParamTypeDouble2D, "Direction"},
        {"coreSettings", kOfxParamTypeGroup, "Core Settings"},
        {"coreOpacity", kOfxParamTypeDouble, "Core Opacity"},
        {"coreColor", kOfxParamTypeRGB, "Core Color"},
        {"decayMainCore", kOfxParamTypeBoolean, "Decay Main Core"},
        {"complexity", kOfxParamTypeInteger, "Complexity"},
        {"fractalType", kOfxParamTypeChoice, "Fractal Type"},
    };
    for (const char* context :
         {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextGenerator}) {
        // A new instance for each context, because a plug-in describes itself to the host
        // separately for every one of them.
        ofxhost::Effect effect(plugin_, context, Pattern());
        ASSERT_TRUE(effect.ok()) << context << ": status " << effect.created();
        for (const Setting& s : EveryParameter())
            EXPECT_NO_THROW(effect.Param(s.id)) << context;
        for (const Kind& k : kinds) {
            OFX::Host::Param::Instance* p = effect.Param(k.id);
            EXPECT_EQ(p->getType(), k.type) << k.id;
            EXPECT_EQ(effect.Label(k.id), k.label) << k.id;
        }
        const OFX::Host::Property::Set& origin = effect.Param("origin")->getProperties();
        EXPECT_EQ(origin.getStringProperty(kOfxParamPropDoubleType), kOfxParamDoubleTypeXYAbsolute);
        const OFX::Host::Property::Set& opacity = effect.Param("coreOpacity")->getProperties();
        EXPECT_EQ(opacity.getDoubleProperty(kOfxParamPropMax), 100);
        const OFX::Host::Property::Set& radius = effect.Param("glowRadius")->getProperties();
        EXPECT_EQ(radius.getDoubleProperty(kOfxParamPropMin), 1);
        EXPECT_EQ(radius.getDoubleProperty(kOfxParamPropMax), 400);
        // The display range is what a host's slider spans; values from 1 to 400 remain valid when
        // typed in.
        EXPECT_EQ(radius.getDoubleProperty(kOfxParamPropDisplayMin), 20);
        EXPECT_EQ(radius.getDoubleProperty(kOfxParamPropDisplayMax), 100);
        EXPECT_EQ(effect.Param("coreSettings")->getProperties().getStringProperty(kOfxParamPropParent), "");
        EXPECT_EQ(effect.Param("coreOpacity")->getProperties().getStringProperty(kOfxParamPropParent),
                  "coreSettings");
        // Opacity may have keyframes, while the lightning type holds one value for the whole clip.
        EXPECT_EQ(effect.Param("coreOpacity")->getProperties().getIntProperty(kOfxParamPropAnimates), 1);
        EXPECT_EQ(effect.Param("lightningType")->getProperties().getIntProperty(kOfxParamPropAnimates), 0);
        // The separator row is no choice: eight of the nine items.
        EXPECT_EQ(effect.Param("lightningType")->getProperties().getDimension(kOfxParamPropChoiceOption), 8);
    }
}

// The plug-in's description ends with the about text as the command shows
// it: hosts show it as it is, so its line-break markers are expanded.
TEST_F(OfxHost, DescriptionHoldsTheAboutTextAsTheCommandShowsIt) {
    const std::string dir = CleanDir("ofx-about");
    const std::string out = dir + "/about.txt";
    RunResult r = RunProgram({"sh", "-c", "\"$0\" about > \"$1\"", SKYFORK_CLI_PATH, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string about = ReadText(out);
    ASSERT_FALSE(about.empty());
    about.pop_back();  // the command's line end
    EXPECT_EQ(about.find("#{"), std::string::npos) << about;
    const std::string description =
        plugin_->getDescriptor().getProps().getStringProperty(kOfxPropPluginDescription);
    ASSERT_GE(description.size(), about.size()) << description;
    EXPECT_EQ(description.substr(description.size() - about.size()), about) << description;
}

// Applied to a clip (the Filter and General contexts) the bolts start out
// over the clip; a generator starts on a transparent layer of its own.
TEST_F(OfxHost, DefaultsOfEachContextEqualSkyforkRender) {
    const std::string dir = CleanDir("ofx-defaults");
    const struct {
        const char* context;
        bool overClip;
    } cases[] = {
        {kOfxImageEffectContextFilter, true},
        {kOfxImageEffectContextGeneral, true},
        {kOfxImageEffectContextGenerator, false},
    };
    for (const auto& c : cases) {
        ofxhost::Effect effect(plugin_, c.context, Pattern());
        ASSERT_TRUE(effect.ok()) << c.context;
        const OFX::Host::Property::Set& composite = effect.Param("compositeOnOriginal")->getProperties();
        EXPECT_EQ(composite.getIntProperty(kOfxParamPropDefault), c.overClip ? 1 : 0) << c.context;
        Rgba out;
        ASSERT_EQ(effect.Render(0, Delivery{}, out), kOfxStatOK) << c.context;
        const standalone::Image expected = Reference(dir, c.overClip ? PatternPng(dir) : "", {}, 0, 1);
        EXPECT_TRUE(SameImage(expected, ToImage(out), dir + "/diff.png")) << c.context;
    }
}

// Every parameter set; the same frame at each scale, depth and memory order.
TEST_F(OfxHost, EveryParameterEqualsSkyforkRenderAtEachScaleAndDepth) {
    struct Case {
        Delivery delivery;
        int downsample;
    };
    const Case cases[] = {
        {{kOfxBitDepthByte, 1, false}, 1},   {{kOfxBitDepthFloat, 1, false}, 1},
        {{kOfxBitDepthByte, 0.5, false}, 2}, {{kOfxBitDepthFloat, 0.5, false}, 2},
        {{kOfxBitDepthByte, 1, true}, 1},    {{kOfxBitDepthByte, 0.25, true}, 4},
    };
    const std::string dir = CleanDir("ofx-every");
    const std::string input = PatternPng(dir);
    std::unique_ptr<ofxhost::Effect> made = WithEveryParameter();
    ASSERT_TRUE(made->ok());
    // One instance goes through all the cases, so a frame kept from one scale or depth must not
    // turn up in the next.
    ofxhost::Effect& effect = *made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delivery.depth + " at scale " + std::to_string(c.delivery.scale) +
                     (c.delivery.topDownMemory ? ", rows top-down in memory" : ""));
        Rgba out;
        ASSERT_EQ(effect.Render(0, c.delivery, out), kOfxStatOK);
        // Rounded up like the frame itself: 161 columns give 81 at half and 41 at a quarter.
        EXPECT_EQ(out.width, (kWidth + c.downsample - 1) / c.downsample);
        // The reference is always a byte image in the usual row order, so float output and
        // reversed memory have to arrive at the very same bytes.
        EXPECT_TRUE(SameImage(Reference(dir, input, SetArgs(EveryParameter()), 0, c.downsample), ToImage(out),
                              dir + "/diff.png"));
    }
}

// Bytes of out that differ from the reference inside the window, or that
// the plug-in wrote outside it. Windows are on the host's grid, rows bottom-up.
size_t WrongBytes(const Rgba& out, const standalone::Image& ref, const OfxRectI& w) {
    size_t wrong = 0;
    for (int32_t top = 0; top < out.height; ++top) {
        // Output rows count from the top and the window's from the bottom: in a frame 91 high,
        // output row 0 is window row 90.
        const int32_t y = out.height - 1 - top;
        for (int32_t x = 0; x < out.width; ++x) {
            const uint8_t* got = &out.bytes[(static_cast<size_t>(top) * static_cast<size_t>(out.width) +
                                             static_cast<size_t>(x)) *
                                            4];
            // The window's upper bounds are exclusive, as in all OpenFX rectangles.
            const bool in = x >= w.x1 && x < w.x2 && y >= w.y1 && y < w.y2;
            const uint8_t* argb = ref.pixel(x, top);
            // The reference is ARGB and the output RGBA, so alpha moves from first to last.
            const uint8_t want[4] = {argb[1], argb[2], argb[3], argb[0]};
            // Each comparison adds 0 or 1. Outside the window a byte is right only while it still
            // holds the host's fill value.
            for (int c = 0; c < 4; ++c)
                wrong += in ? got[c] != want[c] : got[c] != ofxhost::kUntouched;
        }
    }
    return wrong;
}

// Windows inside the frame, one pixel, running past its edges, and the four
// tiles of a frame one after another (the last three from the first's paint).
TEST_F(OfxHost, RenderWindowsWriteOnlyTheirPixels) {
    struct Case {
        double scale;
        OfxRectI window;
    };
    // The window up to 400 covers only columns 150 to 160 and rows 80 to 90 of the frame. The
    // tiles meet at column 80 and row 45 and together cover all 161 x 91 pixels. The last window
    // is counted on the half-size grid of 81 x 46.
    const Case cases[] = {
        {1, {20, 10, 100, 60}}, {1, {0, 0, 1, 1}},    {1, {150, 80, 400, 400}}, {1, {0, 0, 80, 45}},
        {1, {80, 0, 161, 45}},  {1, {0, 45, 80, 91}}, {1, {80, 45, 161, 91}},   {0.5, {10, 5, 60, 40}},
    };
    const std::string dir = CleanDir("ofx-window");
    const std::string input = PatternPng(dir);
    std::unique_ptr<ofxhost::Effect> made = WithEveryParameter();
    ASSERT_TRUE(made->ok());
    ofxhost::Effect& effect = *made;
    // One full reference per scale is enough, because a window has to show exactly the pixels the
    // whole frame has there.
    const standalone::Image full = Reference(dir, input, SetArgs(EveryParameter()), 0, 1);
    const standalone::Image half = Reference(dir, input, SetArgs(EveryParameter()), 0, 2);
    for (const Case& c : cases) {
        Rgba out;
        ASSERT_EQ(effect.Render(0, Delivery{kOfxBitDepthByte, c.scale, false}, out, c.window), kOfxStatOK);
        EXPECT_EQ(WrongBytes(out, c.scale == 1 ? full : half, c.window), 0u)
            << "window " << c.window.x1 << "," << c.window.y1 << " to " << c.window.x2 << "," << c.window.y2
            << " at scale " << c.scale;
    }
}

// A tile of a frame painted for other values or another source is not reused.
TEST_F(OfxHost, ChangedValuesOrSourceRepaint) {
    const std::string dir = CleanDir("ofx-repaint");
    const std::string input = PatternPng(dir);
    ofxhost::Effect effect(plugin_, kOfxImageEffectContextFilter, Pattern());
    ASSERT_TRUE(effect.ok());
    effect.Set("compositeOnOriginal", {1});  // the source shows in the frame
    // Two halves of one frame: after the left one is rendered, a right one taken from the same
    // paint would still show the old values.
    const OfxRectI left{0, 0, 80, 91}, right{80, 0, 161, 91};
    Rgba out;
    ASSERT_EQ(effect.Render(0, Delivery{}, out, left), kOfxStatOK);
    effect.Set("conductivityState", {9});
    ASSERT_EQ(effect.Render(0, Delivery{}, out, right), kOfxStatOK);
    const std::vector<std::string> changed = {"--set", "Conductivity State=9", "--set",
                                              "Composite on Original=on"};
    // Only the right half is checked, against a frame rendered with the new value throughout.
    EXPECT_EQ(WrongBytes(out, Reference(dir, input, changed, 0, 1), right), 0u);
    // The same values on another source: the pattern turned upside down.
    const Rgba original = Pattern();
    Rgba flipped = original;
    for (int32_t top = 0; top < kHeight; ++top) {
        // Output row 0 takes source row 90, row 1 takes row 89, and so on; whole rows are copied,
        // so the columns stay in place.
        const auto row = original.bytes.begin() + static_cast<ptrdiff_t>(kHeight - 1 - top) * kWidth * 4;
        std::copy(row, row + kWidth * 4, flipped.bytes.begin() + static_cast<ptrdiff_t>(top) * kWidth * 4);
    }
    const std::string flippedPng = dir + "/flipped.png";
    standalone::WritePng(flippedPng, ToImage(flipped));
    // The values stay as they were, so only the new source can tell the plug-in that its painted
    // frame is out of date.
    effect.ReplaceSource(flipped);
    ASSERT_EQ(effect.Render(0, Delivery{}, out, left), kOfxStatOK);
    EXPECT_EQ(WrongBytes(out, Reference(dir, flippedPng, changed, 0, 1), left), 0u);
}

TEST_F(OfxHost, KeyframesEqualSkyforkRenderKeys) {
    const std::string dir = CleanDir("ofx-keys");
    ofxhost::Effect effect(plugin_, kOfxImageEffectContextFilter, Pattern());
    ASSERT_TRUE(effect.ok());
    effect.SetKey("conductivityState", 0, {4});
    effect.SetKey("conductivityState", 4, {12});
    effect.SetKey("origin", 0, {20, 80});
    effect.SetKey("origin", 4, {60, 40});
    // The same keys with y counted from the top: 91 - 80 = 11 and 91 - 40 = 51.
    const std::vector<std::string> keys = {
        "--key", "Conductivity State@0=4", "--key", "Conductivity State@4=12",
        "--key", "Origin@0=20,11",         "--key", "Origin@4=60,51"};
    const std::string input = PatternPng(dir);
    // Frame 0 lies on a key, 2 between the keys and 5 past the last one, so interpolation and the
    // hold after the end are both compared.
    for (int frame : {0, 2, 5}) {
        Rgba out;
        ASSERT_EQ(effect.Render(frame, Delivery{}, out), kOfxStatOK);
        EXPECT_TRUE(SameImage(Reference(dir, input, keys, frame, 1), ToImage(out), dir + "/diff.png"))
            << "frame " << frame;
    }
}

TEST_F(OfxHost, SecondPointFollowsTheLightningType) {
    struct Case {
        int choice;
        const char* label;
        bool enabled;
    };
    // In order: Vertical disables it, Omni enables it again.
    const Case cases[] = {{6, "Not in Use", false},
                          {4, "Outer Radius", true},
                          {7, "Direction", true},
                          {6, "Not in Use", false},
                          {0, "Direction", true}};
    // One instance takes all the choices in turn, since the point must also come back to life
    // after it was disabled.
    ofxhost::Effect effect(plugin_, kOfxImageEffectContextFilter, Pattern());
    ASSERT_TRUE(effect.ok());
    for (const Case& c : cases) {
        // The value is set before the change is announced, so that the plug-in finds the new type
        // when it is told.
        effect.Set("lightningType", {static_cast<double>(c.choice)});
        effect.UserChanged("lightningType", 0);
        EXPECT_EQ(effect.Label("contextualControl"), c.label) << "choice " << c.choice;
        EXPECT_EQ(effect.Enabled("contextualControl"), c.enabled) << "choice " << c.choice;
    }
    // A change elsewhere leaves the label as the type has it.
    effect.Set("coreOpacity", {20});
    effect.UserChanged("coreOpacity", 0);
    EXPECT_EQ(effect.Label("contextualControl"), "Direction");
}

TEST_F(OfxHost, GeneratorPaintsOnATransparentFrame) {
    const std::string dir = CleanDir("ofx-generator");
    // The pattern only gives the frame its size here. The reference has a transparent input, so
    // any trace of the pattern in the output fails the comparison.
    ofxhost::Effect effect(plugin_, kOfxImageEffectContextGenerator, Pattern());
    ASSERT_TRUE(effect.ok());
    effect.Set("conductivityState", {3});
    // Both scales are of the form 1/n, so the output can be compared pixel for pixel with
    // downsample 1 and 2.
    for (double scale : {1.0, 0.5}) {
        Rgba out;
        ASSERT_EQ(effect.Render(0, Delivery{kOfxBitDepthByte, scale, false}, out), kOfxStatOK);
        EXPECT_TRUE(SameImage(Reference(dir, "", {"--set", "Conductivity State=3"}, 0, scale == 1 ? 1 : 2),
                              ToImage(out), dir + "/diff.png"))
            << "scale " << scale;
    }
}

// 1 / 0.3 = 3.33 makes 3 the nearest downsample. That render is 54 columns wide, and the host's 49
// are picked from it.
TEST_F(OfxHost, ScaleBetweenHalvesRendersAtTheNearestDownsample) {
    ofxhost::Effect effect(plugin_, kOfxImageEffectContextFilter, Pattern());
    ASSERT_TRUE(effect.ok());
    Rgba out;
    ASSERT_EQ(effect.Render(0, Delivery{kOfxBitDepthByte, 0.3, false}, out), kOfxStatOK);
    EXPECT_EQ(out.width, 49);  // ceil(161 * 0.3), filled from the 1/3 render
    // No reference has this size, so the test only asks that more than half of the bytes no longer
    // hold the fill value.
    EXPECT_EQ(
        std::count(out.bytes.begin(), out.bytes.end(), ofxhost::kUntouched) < long(out.bytes.size() / 2),
        true);
}

// A value the effect cannot take (a typo in a project, a broken expression)
// must not blank the frame: it is said, and the parameter keeps its last good
// value, or its default before it had one.
TEST_F(OfxHost, ValueOutsideItsRangeIsSaidAndTheLastGoodValueKept) {
    struct Case {
        const char* id;
        std::vector<double> good, bad;
        const char* named;
        const char* limit;  // the range or choices the refusal names
    };
    const Case cases[] = {
        {"coreOpacity", {90}, {150}, "Core Opacity", "0 to 100"},
        {"coreOpacity", {90}, {NAN}, "Core Opacity", "0 to 100"},
        {"glowRadius", {30}, {INFINITY}, "Glow Radius", "1 to 400"},
        {"glowRadius", {30}, {1e308}, "Glow Radius", "1 to 400"},
        {"origin", {40, 70}, {1e12, 10}, "Origin", "-32767 to 32767 pixels"},
        {"origin", {40, 70}, {NAN, 10}, "Origin", "-32767 to 32767 pixels"},
        {"complexity", {7}, {-4}, "Complexity", "1 to 10"},
        {"glowColor", {0.2, 0.8, 1}, {NAN, 0, 0}, "Glow Color", "from 0 to 1"},
        {"lightningType", {1}, {42}, "Lightning Type", "use 0 to 7, one of Direction, Strike"},
    };
    Rgba defaults;
    {
        ofxhost::Effect plain(plugin_, kOfxImageEffectContextFilter, Pattern());
        ASSERT_TRUE(plain.ok());
        ASSERT_EQ(plain.Render(0, Delivery{}, defaults), kOfxStatOK);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + std::string(" ") + std::to_string(c.bad[0]));
        ofxhost::Effect effect(plugin_, kOfxImageEffectContextFilter, Pattern());
        ASSERT_TRUE(effect.ok());
        // Refused from the start: the default stands.
        effect.Set(c.id, c.bad);
        ofxhost::Host::Messages().clear();
        Rgba first;
        ASSERT_EQ(effect.Render(0, Delivery{}, first), kOfxStatOK);
        EXPECT_TRUE(first.bytes == defaults.bytes);
        ASSERT_EQ(ofxhost::Host::Messages().size(), 1u);
        EXPECT_NE(ofxhost::Host::Messages()[0].find("\"" + std::string(c.named) + "\""), std::string::npos)
            << ofxhost::Host::Messages()[0];
        EXPECT_NE(ofxhost::Host::Messages()[0].find("keeping its default"), std::string::npos)
            << ofxhost::Host::Messages()[0];
        EXPECT_NE(ofxhost::Host::Messages()[0].find(c.limit), std::string::npos)
            << ofxhost::Host::Messages()[0];
        // A good value, then the bad one again: the good one stands, said once
        // however many frames are rendered.
        effect.Set(c.id, c.good);
        Rgba good;
        ASSERT_EQ(effect.Render(1, Delivery{}, good), kOfxStatOK);
        EXPECT_FALSE(good.bytes == defaults.bytes);
        effect.Set(c.id, c.bad);
        ofxhost::Host::Messages().clear();
        for (double time : {2.0, 3.0}) {
            Rgba kept;
            ASSERT_EQ(effect.Render(time, Delivery{}, kept), kOfxStatOK);
            EXPECT_TRUE(kept.bytes == good.bytes);
        }
        ASSERT_EQ(ofxhost::Host::Messages().size(), 1u);
        EXPECT_NE(ofxhost::Host::Messages()[0].find("keeping its last good value"), std::string::npos)
            << ofxhost::Host::Messages()[0];
    }
}

// A frame wider or taller than the effect takes fails with the limit in the
// host's message, and one at the limit on the other side renders.
TEST_F(OfxHost, FrameBeyondTheLargestSideFailsNamingTheLimit) {
    const struct {
        int32_t width, height;
        OfxStatus status;
    } frames[] = {
        {standalone::kMaxImageSide + 1, 1, kOfxStatFailed},
        {1, standalone::kMaxImageSide + 1, kOfxStatFailed},
        {standalone::kMaxImageSide, 1, kOfxStatOK},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(std::to_string(frame.width) + "x" + std::to_string(frame.height));
        Rgba source;
        source.width = frame.width;
        source.height = frame.height;
        source.bytes.assign(static_cast<size_t>(frame.width) * frame.height * 4, 0x40);
        ofxhost::Effect effect(plugin_, kOfxImageEffectContextFilter, source);
        ASSERT_TRUE(effect.ok());
        ofxhost::Host::Messages().clear();
        Rgba out;
        EXPECT_EQ(effect.Render(0, Delivery{}, out), frame.status);
        if (frame.status == kOfxStatOK) continue;
        const std::string said = ofxhost::Host::Messages().empty() ? "" : ofxhost::Host::Messages().back();
        EXPECT_NE(said.find("outside 1 to " + std::to_string(standalone::kMaxImageSide) + " per side"),
                  std::string::npos)
            << said;
    }
}

// The host stops a slow frame while it is painted: the render returns
// without writing, and the instance renders the next frame in full.
TEST_F(OfxHost, AbortStopsAFrameBeingPainted) {
    const std::string dir = CleanDir("ofx-abort");
    // A generator needs no picture, so this source only sets the frame to 1920 x 1080.
    const Rgba blank{1920, 1080, std::vector<uint8_t>(static_cast<size_t>(1920) * 1080 * 4, 0)};
    ofxhost::Effect effect(plugin_, kOfxImageEffectContextGenerator, blank);
    ASSERT_TRUE(effect.ok());
    // The slowest values the effect takes: most of a second at 1080p.
    const std::vector<Setting> slow = {
        {"lightningType", {7}, "Lightning Type=Two-Way Strike"},
        {"forking", {1}, "Forking=1"},
        {"forkStrength", {100}, "Fork Strength=100"},
        {"glowRadius", {400}, "Glow Radius=400"},
        {"complexity", {10}, "Complexity=10"},
        {"minForkdistance", {8}, "Min. Forkdistance=8"},
        {"decay", {0}, "Decay=0"},
        {"coreRadius", {40}, "Core Radius=40"},
    };
    for (const Setting& s : slow)
        effect.Set(s.id, s.ofx);
    // Render blocks the test's own thread, so a second one raises the flag. The 20 ms let painting
    // begin first, as an abort before the start would not test stopping midway.
    std::thread host([&effect] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        effect.SetAbort(true);
    });
    Rgba out;
    // The status is left unchecked; what counts is that the output buffer was not touched.
    effect.Render(0, Delivery{}, out);
    // Joined before the flag is lowered again, or a late SetAbort(true) could stop the second
    // render.
    host.join();
    EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), ofxhost::kUntouched),
              static_cast<long>(out.bytes.size()))
        << "a stopped frame was written";

    effect.SetAbort(false);
    // The same instance and values at 1/8, a frame of 240 x 135. Leftovers of the stopped frame
    // would show up against the reference.
    ASSERT_EQ(effect.Render(0, Delivery{kOfxBitDepthByte, 0.125, false}, out), kOfxStatOK);
    const std::string ref = dir + "/ref.png";
    std::vector<std::string> argv = {SKYFORK_CLI_PATH, "render",    "-q",           "-y", "-o", ref,
                                     "--size",         "1920x1080", "--downsample", "8"};
    // The table's other half gives skyfork render the values the instance has held since before
    // the abort.
    std::vector<std::string> sets = SetArgs(slow);
    argv.insert(argv.end(), sets.begin(), sets.end());
    RunResult r = RunProgram(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(SameImage(standalone::ReadPng(ref), ToImage(out), dir + "/diff.png"));
}

// The effect spreads a frame over the host's threads (OpenFX's multithread
// suite, four threads in this host); the pixels stay those of skyfork render.
TEST_F(OfxHost, FramesSpreadOverTheHostsThreads) {
    const std::string dir = CleanDir("ofx-host-threads");
    std::unique_ptr<ofxhost::Effect> made = WithEveryParameter();
    ASSERT_TRUE(made->ok());
    // The counter belongs to the process and earlier tests have raised it, so only its growth
    // during this render says anything.
    const int before = ofxhost::Host::ThreadedRuns();
    Rgba out;
    ASSERT_EQ(made->Render(0, Delivery{}, out), kOfxStatOK);
    EXPECT_GT(ofxhost::Host::ThreadedRuns(), before);
    EXPECT_TRUE(SameImage(Reference(dir, PatternPng(dir), SetArgs(EveryParameter()), 0, 1), ToImage(out),
                          dir + "/diff.png"));
}

// Instance safe, as declared: two instances render at once, each its own frames.
TEST_F(OfxHost, InstancesRenderSideBySide) {
    const std::string dir = CleanDir("ofx-threads");
    const std::string input = PatternPng(dir);
    const double states[2] = {3, 21};
    // The references are made one after another before any thread starts, since they all go
    // through the same file, ref.png.
    std::vector<standalone::Image> refs;
    // The states are whole numbers; the cast makes the text "3" instead of "3.000000".
    for (double state : states)
        refs.push_back(Reference(
            dir, input, {"--set", "Conductivity State=" + std::to_string(static_cast<int>(state))}, 0, 1));
    std::vector<std::unique_ptr<ofxhost::Effect>> effects;
    for (double state : states) {
        effects.push_back(
            std::make_unique<ofxhost::Effect>(plugin_, kOfxImageEffectContextFilter, Pattern()));
        ASSERT_TRUE(effects.back()->ok());
        effects.back()->Set("conductivityState", {state});
    }
    // Each render has its own slot for pixels and status, so the threads write side by side
    // without a lock.
    Rgba outs[2][3];
    OfxStatus stats[2][3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread is already running.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k)
                stats[t][k] = effects[static_cast<size_t>(t)]->Render(0, Delivery{}, outs[t][k]);
        });
    }
    // Results are read only after both threads have ended, and all checks run on the test's own
    // thread.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 2; ++t) {
        // Three frames from each instance give the two threads time to overlap; a value leaking
        // across would show as the other state's picture.
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(stats[t][k], kOfxStatOK);
            EXPECT_TRUE(SameImage(refs[static_cast<size_t>(t)], ToImage(outs[t][k]), dir + "/diff.png"))
                << t << "/" << k;
        }
    }
}

TEST(OfxExports, NoPluginBeyondTheOne) {
    const std::string binary =
        std::string(SKYFORK_OFX_BUNDLE_DIR) + "/Skyfork.ofx.bundle/Contents/Linux-x86-64/Skyfork.ofx";
    // RTLD_NOW resolves every function at load, so a missing symbol fails here with a message from
    // dlerror instead of at a later call.
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Count = int (*)();
    using Get = OfxPlugin* (*)(int);
    // Looked up by name as a host does it, which also shows that both entry points are exported
    // from the binary.
    auto count = reinterpret_cast<Count>(dlsym(handle, "OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<Get>(dlsym(handle, "OfxGetPlugin"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_NE(get(0), nullptr);
    // With one plug-in only index 0 is valid; the index just past it, a negative one and a distant
    // one must all give null.
    for (int nth : {1, -1, 1000})
        EXPECT_EQ(get(nth), nullptr) << nth;
    dlclose(handle);
}

}  // namespace
}  // namespace skyfork::test
