// The front-end API with the real effect: declarations, labels asked of the
// effect, renders into RGBA and ARGB, cancelling, and load failures.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/testing.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// Renders are checked against one another here, not against stored frames: the same picture is
// reached by another stride, pixel order, thread or hand-built session, and the bytes must match.
// The usual path is a ValueSet built for an effect, an Instance opened from that effect, and a
// Render that takes both with a layer and a downsample factor. Values and instance must belong to
// the same Effect object, or the render throws ValueError. A refused argument throws, while a
// render that ran and ended early reports through its RenderResult. Loading is tested apart, by
// the stage its LoadError names.
bool AllOf(const Image& image, uint8_t byte) {
    return std::all_of(image.argb.begin(), image.argb.end(), [byte](uint8_t b) { return b == byte; });
}

// A layer whose four channels differ everywhere, so a swapped channel shows.
RgbaImage Gradient(int32_t w, int32_t h) {
    RgbaImage image;
    image.Resize(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The cast widens the whole index before it is multiplied. In an image 37 wide, pixel
            // (2, 1) starts at (1 * 37 + 2) * 4 = 156.
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
            // The factors keep the 37 by 23 layers below free of wrap-around: red ends at 36 * 7 =
            // 252, green at 22 * 5 = 110, and alpha falls only to 219. A wider layer would wrap
            // red from x = 37 on.
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    }
    return image;
}

TEST(EffectApi, DeclarationsAreTheEffectsOwn) {
    const std::vector<ParamInfo>& params = TheEffect()->params();
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_GT(params.size(), 20u);
    // An index equal to its position is what lets the rest of the test use the result of Find as a
    // subscript into params.
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(params[i].index, static_cast<int32_t>(i));
    EXPECT_EQ(params[0].kind, ParamKind::Layer);
    ValueSet values(TheEffect());
    struct Case {
        const char* name;
        ParamKind kind;
        // Kinds without a numeric range, such as the point, the checkbox and the color, are
        // expected to report 0 for both ends.
        double validMin, validMax;
        bool animatable;
    } cases[] = {
        {"Lightning Type", ParamKind::Popup, 1, 9, false},
        {"Origin", ParamKind::Point, 0, 0, true},
        {"Core Opacity", ParamKind::Fixed, 0, 100, true},
        {"Complexity", ParamKind::Integer, 1, 10, true},
        {"Composite on Original", ParamKind::Checkbox, 0, 0, false},
        {"Glow Color", ParamKind::Color, 0, 0, false},
        {"Core Settings", ParamKind::GroupStart, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Find throws for a name it does not know, so a misspelled case ends the test here instead
        // of turning into a bad subscript.
        const ParamInfo& p = params[static_cast<size_t>(values.Find(c.name))];
        EXPECT_EQ(p.displayName, c.name);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.validMin, c.validMin);
        EXPECT_EQ(p.validMax, c.validMax);
        EXPECT_EQ(p.animatable, c.animatable);
    }
    const ParamInfo& type = params[static_cast<size_t>(values.Find("Lightning Type"))];
    // The popup's values run from 1 to 9 while items and separator are indexed from 0, so the
    // entry at index 5 is value 6. The size check has to be fatal to guard those subscripts.
    ASSERT_EQ(type.items.size(), 9u);
    EXPECT_EQ(type.items[5], "Omni");
    EXPECT_TRUE(type.separator[4]);
    EXPECT_FALSE(type.separator[5]);
    const ParamInfo& origin = params[static_cast<size_t>(values.Find("Origin"))];
    // The default is a share of the frame, not a pixel position: on a 333 by 101 layer, 45 and 5
    // percent come to x = 149.85 and y = 5.05.
    EXPECT_EQ(origin.defaultValue.unit, PointUnit::Percent);
    EXPECT_EQ(origin.defaultValue.x, 45);
    EXPECT_EQ(origin.defaultValue.y, 5);
    // Group members name their group; the group's end belongs to it too.
    const int32_t core = values.Find("Core Settings");
    // The group field holds the index of the parameter that starts the group, so it can be
    // compared with what Find returned.
    EXPECT_EQ(params[static_cast<size_t>(values.Find("Core Radius"))].group, core);
    // Three parameters lie between the start and the end of this group, which puts the end at core
    // + 4. Adding a member to the group moves it.
    EXPECT_EQ(params[static_cast<size_t>(core + 4)].kind, ParamKind::GroupEnd);
    EXPECT_EQ(params[static_cast<size_t>(core + 4)].group, core);
    // A parameter outside every group carries -1.
    EXPECT_EQ(params[static_cast<size_t>(values.Find("Forking"))].group, -1);
}

TEST(EffectApi, StatesFollowTheLightningTypeThroughTheEffect) {
    struct Case {
        const char* type;
        const char* label;
        bool enabled;
    } cases[] = {
        {"Direction", "Direction", true},  {"Two-Way Strike", "Direction", true},
        {"Omni", "Outer Radius", true},    {"Anywhere", "Outer Radius", true},
        {"Vertical", "Not in Use", false},
    };
    ValueSet values(TheEffect());
    // The index is looked up once, by the declared name, and stays good while the label changes
    // with the type. The Find at the end of the loop shows that the label on display leads to the
    // same index.
    const int32_t second = values.Find("Contextual Control");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        values.Set("Lightning Type", c.type);
        // Labels and enabled flags are worked out from the values passed in, so they have to be
        // asked for again after each Set.
        std::vector<ParamState> states = TheEffect()->States(values);
        EXPECT_EQ(states[static_cast<size_t>(second)].label, c.label);
        EXPECT_EQ(states[static_cast<size_t>(second)].enabled, c.enabled);
        // A parameter that does not depend on the type keeps its own name throughout, which shows
        // that the relabelling stays on one control.
        EXPECT_EQ(states[static_cast<size_t>(values.Find("Forking"))].label, "Forking");
        EXPECT_EQ(values.Find(c.label), second);
    }
    // LabelsOf takes no values: it gathers the labels the control can show over the different
    // types. The match is a superset because types that are not among the cases may add others.
    EXPECT_THAT(TheEffect()->LabelsOf(second),
                ::testing::IsSupersetOf({"Direction", "Outer Radius", "Not in Use"}));
    // RelabelledBy answers with the index of the parameter whose value decides the label, or -1
    // when none does.
    EXPECT_EQ(TheEffect()->RelabelledBy(second), values.Find("Lightning Type"));
    EXPECT_EQ(TheEffect()->RelabelledBy(values.Find("Forking")), -1);
}

TEST(EffectApi, RgbaRendersEqualArgbRendersAtAnyStrideAndFactor) {
    ValueSet values(TheEffect());
    // With the layer copied into the frame, a wrong stride or a swapped channel on the input side
    // shows in the output too.
    values.Set("Composite on Original", "on");
    values.Set("Lightning Type", "Strike");
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    const RgbaImage packed = Gradient(37, 23);
    for (int n : {1, 3}) {
        for (ptrdiff_t pad : {0, 12}) {
            SCOPED_TRACE("downsample " + std::to_string(n) + ", padding " + std::to_string(pad));
            // The same pixels with rows further apart.
            const ptrdiff_t stride = 37 * 4 + pad;
            // The padding holds 0xEE, so a render that took rows as packed would read these bytes
            // as pixels and no longer match.
            std::vector<uint8_t> padded(static_cast<size_t>(stride) * 23, 0xEE);
            for (int32_t y = 0; y < 23; ++y)
                std::copy_n(&packed.rgba[static_cast<size_t>(y) * 37 * 4], 37 * 4,
                            &padded[static_cast<size_t>(y * stride)]);
            RgbaImage out;
            RenderResult r = instance->Render(values, ConstRgbaView{padded.data(), 37, 23, stride}, n, out);
            ASSERT_TRUE(r.ok()) << r.Describe();

            Image argb, argbOut;
            RgbaToArgb(packed.view(), argb);
            // The first gradient pixel has red 0 and alpha 255, so in ARGB order byte 0 must be
            // 255 and byte 1 must be 0. This checks the conversion itself before the comparison
            // below relies on it.
            EXPECT_EQ(argb.argb[1], packed.rgba[0]) << "red follows alpha in the effect's order";
            EXPECT_EQ(argb.argb[0], packed.rgba[3]);
            // The reference comes from the packed pixels in both padding cases, so the padded
            // render is compared with one that never saw any padding.
            ASSERT_TRUE(instance->Render(values, argb, n, argbOut).ok());
            // Sizes round up, so a partial block at the edge still gets a pixel: at factor 3, 37
            // by 23 becomes 39 / 3 = 13 by 25 / 3 = 8.
            EXPECT_EQ(out.width, (37 + n - 1) / n);
            EXPECT_EQ(out.height, (23 + n - 1) / n);
            EXPECT_EQ(out.rgba, ArgbToRgbaBytes(argbOut));
        }
    }
}

// The command renders onto a transparent layer that it never makes: the
// frames equal those onto a transparent image, whether the effect copies the
// layer ("Composite on Original"), steers by its alpha ("Alpha Obstacle"),
// by a matte's instead, at any downsample and on several threads.
TEST(EffectApi, ATransparentLayerWithoutPixelsRendersAsATransparentImage) {
    // The thread setting is given at load and belongs to the Effect, so trying another one takes a
    // second load and not just another instance.
    const std::shared_ptr<const Effect> threaded = Effect::Load(SKYFORK_PLUGIN_PATH, "", RenderThreads{3, 1});
    Image matte = Image::Transparent(61, 43);
    // Only byte 0, the alpha, is set, which makes a square of 20 by 20 pixels opaque while its
    // colors stay 0.
    for (int32_t y = 10; y < 30; ++y)
        for (int32_t x = 20; x < 40; ++x)
            matte.pixel(x, y)[0] = 255;
    struct Case {
        const char* what;
        bool composite;
        double obstacle;
        bool matted;
        int downsample;
    };
    const Case cases[] = {
        {"plain", false, 0, false, 1},           {"composited", true, 0, false, 1},
        {"steered", false, 40, false, 1},        {"steered by a matte", true, 40, true, 1},
        {"at downsample 3", true, 40, false, 3}, {"matte at downsample 2", false, 40, true, 2},
    };
    for (const std::shared_ptr<const Effect>& effect : {TheEffect(), threaded}) {
        // One instance serves all six cases, so anything it kept from a case with another
        // downsample or matte would show in the next comparison.
        std::unique_ptr<Instance> instance = effect->Open();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(effect->threads().perRender) +
                         " threads");
            // The set is built from the effect of this pass, since an instance refuses values that
            // belong to another Effect.
            ValueSet values(effect);
            values.Set("Composite on Original", c.composite ? "on" : "off");
            values.Set("Alpha Obstacle", std::to_string(c.obstacle));
            values.Set("Forking", "0.8");
            // A null obstacle leaves the steering to the layer's own alpha.
            const Image* obstacle = c.matted ? &matte : nullptr;
            Image made, without;
            ASSERT_TRUE(
                instance->Render(values, Image::Transparent(61, 43), c.downsample, made, obstacle).ok());
            // Last frame's pixels in an output of the right size, which the render keeps.
            without = Image::Transparent(made.width, made.height);
            // A byte the render skipped would still be 0xAB and differ from the first frame. The
            // call therefore has to write the whole output, including the places where nothing is
            // painted.
            std::fill(without.argb.begin(), without.argb.end(), uint8_t{0xAB});
            ASSERT_TRUE(instance->RenderOnTransparent(values, 61, 43, c.downsample, without, obstacle).ok());
            EXPECT_EQ(without.width, made.width);
            EXPECT_EQ(without.height, made.height);
            EXPECT_TRUE(without.argb == made.argb);
            // Two blank frames would also be equal, so the comparison counts only if something was
            // drawn.
            EXPECT_FALSE(AllOf(made, 0)) << "nothing painted: the case shows nothing";
        }
    }
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    Image out;
    EXPECT_THROW(instance->RenderOnTransparent(ValueSet(TheEffect()), 0, 43, 1, out), HostError);
    EXPECT_THROW(instance->RenderOnTransparent(ValueSet(TheEffect()), 61, 43, 1, out, &out), HostError)
        << "an obstacle of another size";
}

// Hosts hand over frames in their own byte orders (GStreamer's and OBS's
// RGBA, BGRA, ARGB, ABGR): each renders the frame the effect paints, in
// that order, padded or not, into other pixels or the frame's own.
TEST(EffectApi, EveryPixelOrderRendersTheEffectsFrame) {
    ValueSet values(TheEffect());
    values.Set("Composite on Original", "on");
    values.Set("Lightning Type", "Strike");
    values.Set("Glow Radius", "8");
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    const int32_t w = 37, h = 23;
    Image argb, expected;
    const RgbaImage gradient = Gradient(w, h);
    RgbaToArgb(gradient.view(), argb);
    // One render in the effect's own order is the reference for every row and stride below, so it
    // has to succeed before the loop starts.
    ASSERT_TRUE(instance->Render(values, argb, 1, expected).ok());
    struct Row {
        PixelOrder order;
        // For BGRA the offsets 3, 2, 1, 0 mean that alpha is the last byte and blue the first.
        int a, r, g, b;  // where each channel lies in a pixel's four bytes
        const char* name;
    };
    const Row rows[] = {{PixelOrder::Rgba, 3, 0, 1, 2, "RGBA"},
                        {PixelOrder::Bgra, 3, 2, 1, 0, "BGRA"},
                        {PixelOrder::Argb, 0, 1, 2, 3, "ARGB"},
                        {PixelOrder::Abgr, 0, 3, 2, 1, "ABGR"}};
    for (const Row& row : rows) {
        // A frame's pixels laid out in the row's order; stride padding shows
        // as 0xEE bytes that must stay.
        const auto laidOut = [&](const Image& from, ptrdiff_t stride) {
            std::vector<uint8_t> bytes(static_cast<size_t>(stride) * h, 0xEE);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* p = from.pixel(x, y);
                    uint8_t* q = &bytes[static_cast<size_t>(y * stride + x * 4)];
                    // The source is ARGB, so p[0] to p[3] are alpha, red, green and blue. For BGRA
                    // they land in bytes 3, 2, 1 and 0 of the target.
                    q[row.a] = p[0], q[row.r] = p[1], q[row.g] = p[2], q[row.b] = p[3];
                }
            return bytes;
        };
        // The two strides are 148, which is packed, and 168, which leaves 20 bytes after each row.
        for (ptrdiff_t stride : {ptrdiff_t(w) * 4, ptrdiff_t(w) * 4 + 20}) {
            SCOPED_TRACE(std::string(row.name) + ", stride " + std::to_string(stride));
            const std::vector<uint8_t> in = laidOut(argb, stride);
            // The output starts as 0x11, unlike the 0xEE between the input's rows, so padding
            // copied over from the input would be noticed.
            std::vector<uint8_t> out(in.size(), 0x11);
            const std::vector<uint8_t> padding = laidOut(expected, stride);
            std::vector<uint8_t> want = padding;
            // At stride 168 this resets bytes 148 to 167 of each row to the output's own filler.
            // At stride 148 the range is empty and nothing changes.
            for (int32_t y = 0; y < h; ++y)  // what lies between the rows is the caller's
                std::fill(want.begin() + y * stride + w * 4, want.begin() + (y + 1) * stride, 0x11);
            RenderResult r = instance->Render(values, ConstRgbaView{in.data(), w, h, stride, row.order}, 1,
                                              RgbaView{out.data(), w, h, stride, row.order});
            ASSERT_TRUE(r.ok()) << r.Describe();
            EXPECT_EQ(out, want) << "into other pixels";
            // Input and output share one buffer here, so its padding is the 0xEE of the input and
            // the expected bytes are used without the 0x11 step. The copy keeps the original input
            // unchanged.
            std::vector<uint8_t> same = in;
            r = instance->Render(values, ConstRgbaView{same.data(), w, h, stride, row.order}, 1,
                                 RgbaView{same.data(), w, h, stride, row.order});
            ASSERT_TRUE(r.ok()) << r.Describe();
            EXPECT_EQ(same, padding) << "into the frame's own pixels";
        }
    }
    // The effect's own order paints straight into the caller's pixels, which
    // must be the frame's size and apart from it (a shifted view overlaps).
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4 * 2);
    // The buffer holds two frames of 37 * 23 * 4 = 3404 bytes. The layer is the first half and the
    // refused outputs start in the second, so overlap is not what gets them refused.
    const ConstRgbaView layer{bytes.data(), w, h, w * 4, PixelOrder::Argb};
    EXPECT_THROW(instance->Render(values, layer, 1,
                                  RgbaView{bytes.data() + w * h * 4, w, h - 1, w * 4, PixelOrder::Argb}),
                 HostError);
    // A stride of 74 bytes cannot hold a row of 148.
    EXPECT_THROW(
        instance->Render(values, layer, 1, RgbaView{bytes.data() + w * h * 4, w, h, w * 2, PixelOrder::Argb}),
        HostError);
    // The layer now starts one row into the buffer and the output at its beginning, so output row
    // 1 covers the bytes of layer row 0. Painting straight into the output would change the layer
    // while it is still being read.
    std::copy(argb.argb.begin(), argb.argb.end(), bytes.begin() + w * 4);
    ASSERT_TRUE(instance
                    ->Render(values, ConstRgbaView{bytes.data() + w * 4, w, h, w * 4, PixelOrder::Argb}, 1,
                             RgbaView{bytes.data(), w, h, w * 4, PixelOrder::Argb})
                    .ok());
    EXPECT_TRUE(std::equal(expected.argb.begin(), expected.argb.end(), bytes.begin()))
        << "an output a row before its layer reads the layer as it was";
}

TEST(EffectApi, DefaultsRenderAsTheDeclaredPercentagesOfTheFrame) {
    // The same frame through the session with the defaults placed by hand.
    Plugin plugin(SKYFORK_PLUGIN_PATH);
    // The session is driven by hand in a fixed order: global setup, then parameter setup, and only
    // then are its declarations and defaults used. Each step reports success as 0.
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    const Image layer = Image::Transparent(333, 101);
    Image expected, got;
    // The defaults are placed for the full 333 by 101 frame, not the reduced one. The factor 2
    // goes separately to ToHostValues and to Render, and both must be given the same number.
    UserValues pixels = DefaultUserValues(session.declarations(), 333, 101);
    ASSERT_EQ(session.Render(ToHostValues(session.Defaults(), pixels, 2), layer, 2, expected), 0);
    // The instance from Open is a temporary that lives until the end of the full expression, so it
    // outlasts the render.
    ASSERT_TRUE(TheEffect()->Open()->Render(ValueSet(TheEffect()), layer, 2, got).ok());
    EXPECT_EQ(got.argb, expected.argb);
}

TEST(EffectApi, CancelFromAnotherThreadEndsTheRenderUntilCleared) {
    ValueSet values(TheEffect());
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    const Image layer = Image::Transparent(64, 48);
    Image out;
    // The thread is joined before the render starts, so the outcome does not depend on timing. It
    // also shows that a cancel is remembered and stops a render begun after it.
    std::thread([&] { instance->Cancel(); }).join();
    RenderResult r = instance->Render(values, layer, 1, out);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.cancelled);
    EXPECT_THAT(r.Describe(), HasSubstr("code " + std::to_string(r.code)));
    // The request stays until it is cleared, and the same instance can then render again without
    // being reopened.
    instance->ClearCancel();
    r = instance->Render(values, layer, 1, out);
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.cancelled);
}

TEST(EffectApi, InstancesOnSeveralThreadsRenderTheSameFrame) {
    ValueSet values(TheEffect());
    values.Set("Forking", "0.6");
    const Image layer = Image::Transparent(80, 60);
    Image first;
    ASSERT_TRUE(TheEffect()->Open()->Render(values, layer, 1, first).ok());
    // The vector gets its full size before any thread starts, because each thread holds a
    // reference to its element and growth would move them.
    std::vector<Image> outs(4);
    std::vector<std::thread> threads;
    // Atomic because all four threads add to it.
    std::atomic<int> failures{0};
    for (Image& out : outs) {
        threads.emplace_back([&] {
            // Each thread opens its own instance, while the effect, the values and the layer are
            // shared and only read.
            std::unique_ptr<Instance> instance = TheEffect()->Open();
            // Three rounds go into the same output, so an instance that carries state from one
            // frame to the next would spoil the last one, which is compared below.
            for (int i = 0; i < 3; ++i)
                failures += instance->Render(values, layer, 1, out).ok() ? 0 : 1;
            // States is asked here while other threads may still be rendering, so the shared
            // effect has to answer it at the same time.
            TheEffect()->States(values);
        });
    }
    // The joins must come before the checks: until then the threads may still be writing to the
    // outputs and the counter.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    for (const Image& out : outs)
        EXPECT_EQ(out.argb, first.argb);
}

TEST(EffectApi, RefusesWhatItCannotRender) {
    ValueSet values(TheEffect());
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    RgbaImage out;
    const RgbaImage layer = Gradient(8, 8);
    // A factor outside the accepted range is a ValueError, as 0 and 9 are here, while a view that
    // cannot describe a frame is a HostError.
    EXPECT_THROW(instance->Render(values, layer.view(), 0, out), ValueError);
    EXPECT_THROW(instance->Render(values, layer.view(), 9, out), ValueError);
    // Eight pixels need 32 bytes a row, so a stride of 16 would make the rows overlap.
    EXPECT_THROW(instance->Render(values, ConstRgbaView{layer.rgba.data(), 8, 8, 16}, 1, out), HostError);
    EXPECT_THROW(instance->Render(values, ConstRgbaView{nullptr, 8, 8, 32}, 1, out), HostError);
    EXPECT_THROW(instance->Render(values, ConstRgbaView{layer.rgba.data(), 0, 8, 32}, 1, out), HostError);
    // A second load of the same library is another Effect. Its values are refused although the
    // parameters are the same, since what counts is the object they were built from.
    std::shared_ptr<const Effect> other = Effect::Load(SKYFORK_PLUGIN_PATH);
    Image argbOut;
    EXPECT_THROW(instance->Render(ValueSet(other), Image::Transparent(4, 4), 1, argbOut), ValueError);
}

TEST(EffectApi, LoadFailuresSayWhichStep) {
    // A try block is used because EXPECT_THROW would not give access to the stage. The failure
    // after the call catches a load that succeeds.
    try {
        Effect::Load("/nonexistent/libskyfork.so");
        ADD_FAILURE();
    } catch (const LoadError& e) {
        EXPECT_EQ(e.stage(), LoadError::Stage::Library);
    }
    const std::string bad = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/api_bad_catalogue.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it. It is valid JSON but an array, not the object a catalogue has to be.
    std::ofstream(bad) << "[1, 2]";
    try {
        Effect::Load(SKYFORK_PLUGIN_PATH, bad);
        ADD_FAILURE();
    } catch (const LoadError& e) {
        EXPECT_EQ(e.stage(), LoadError::Stage::Catalogue);
        EXPECT_THAT(e.what(), HasSubstr(bad));
    }
}

TEST(EffectApi, LabelsAreTheTranslatedOnesTheEffectShows) {
    const std::string path = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/api_catalogue.json";
    // The catalogue replaces a single string, found by its key.
    std::ofstream(path) << R"({"$$$/HX/Skyfork/LStr/0034": "Richtung"})";
    std::shared_ptr<const Effect> translated = Effect::Load(SKYFORK_PLUGIN_PATH, path);
    ValueSet values(translated);
    values.Set("Lightning Type", "Strike");
    const int32_t second = values.Find("Contextual Control");
    EXPECT_EQ(translated->States(values)[static_cast<size_t>(second)].label, "Richtung");
    // Labels are matched without regard to case, so the lower-case form finds "Richtung".
    EXPECT_EQ(values.Find("richtung"), second);
    EXPECT_THAT(translated->LabelsOf(second), ::testing::Not(::testing::Contains("Direction")));
    // The translation takes the place of the original label, so the English word no longer names
    // the control in this effect.
    EXPECT_THROW(values.Find("Direction"), ValueError);
    EXPECT_THAT(TheEffect()->About(), HasSubstr("Skyfork"));
}

}  // namespace
}  // namespace skyfork::standalone
