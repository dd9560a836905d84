// The frame spread over the host's threads equals the single-threaded frame
// byte for byte: the reference frames at every thread count from 1 to 16,
// random presets, cancels at the same poll, and renders side by side sharing
// one pool. The pool is the standalone host's own (a pool per Effect).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/thread_pool.h"
#include "support/golden_cases.h"
#include "support/param_indices.h"
#include "support/plugin_fixture.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;
using standalone::Image;
using standalone::ThreadPool;
using standalone::UserValues;

// The largest thread count tried. The pools in the single-render tests have one worker fewer than
// the threads offered, here 15 for 16.
constexpr int kMostThreads = 16;

// A preset drawn at random from the ranges the parameters take, on a frame
// whose layer has random alpha blobs, now and then at half resolution.
struct Preset {
    int32_t width;
    int32_t height;
    int downsample;
    UserValues values;
    Image layer;
};

// The draws are taken in a fixed order from one generator, so adding, removing or moving one
// changes each later value and preset. Some lines draw once or twice depending on the first
// result. The standard fixes the output of mt19937 but not of the distribution, so another
// standard library may give other presets.
Preset RandomPreset(standalone::Session& session, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto between = [&](double low, double high) { return low + (high - low) * unit(random); };
    Preset p;
    // Widths run from 160 to 359 and heights from 90 to 209, at full resolution.
    p.width = 160 + static_cast<int32_t>(unit(random) * 200);
    p.height = 90 + static_cast<int32_t>(unit(random) * 120);
    p.downsample = unit(random) < 0.25 ? 2 : 1;
    p.values = standalone::DefaultUserValues(session.declarations(), p.width, p.height);
    UserValues& v = p.values;
    const int types[] = {LightningDirection, LightningStrike,   LightningBreaking, LightningBouncey,
                         LightningOmni,      LightningAnywhere, LightningVertical, LightningTwoWayStrike};
    // Picks one of the eight listed types; LightningSeparator is not among them. A draw of 0.5
    // gives index 4, LightningOmni. The remainder keeps the index in range should the distribution
    // round up to 1.0.
    v[ParamLightningType].number = types[static_cast<size_t>(unit(random) * 8) % 8];
    v[ParamOrigin].x = between(0, p.width);
    v[ParamOrigin].y = between(0, p.height);
    v[ParamControl].x = between(0, p.width);
    v[ParamControl].y = between(0, p.height);
    v[ParamConductivityState].number = between(0, 50);
    v[ParamCoreRadius].number = between(0.5, 6);
    v[ParamGlowRadius].number = between(2, 60);
    v[ParamAlphaObstacle].number = unit(random) < 0.4 ? between(-20, 20) : 0;
    v[ParamTurbulence].number = between(0, 2);
    v[ParamForking].number = unit(random);
    v[ParamDecay].number = between(0, 0.6);
    v[ParamDecayMainCore].number = unit(random) < 0.5 ? 1 : 0;
    v[ParamCompositeOnOriginal].number = unit(random) < 0.5 ? 1 : 0;
    // Whole numbers from 1 to 10: a draw of 0.37 gives 1 + 3 = 4.
    v[ParamComplexity].number = 1 + static_cast<int>(unit(random) * 10) % 10;
    v[ParamMinForkDistance].number = 8 + static_cast<int>(unit(random) * 60);
    v[ParamForkStrength].number = between(30, 100);
    v[ParamForkVariation].number = between(0, 50);
    p.layer = Image::Transparent(p.width, p.height);
    const double cx = between(0, p.width), cy = between(0, p.height), r = between(10, 60);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            uint8_t* px = p.layer.pixel(x, y);
            const double d = std::hypot(x - cx, y - cy);
            // Opaque inside the circle, and a low alpha from 0 to 63 outside it: x = 10, y = 4
            // gives 82, masked to 18. The obstacle setting thus meets both a hard edge and a faint
            // texture.
            px[0] = d < r ? 255 : static_cast<uint8_t>((x * 7 + y * 3) & 0x3F);
            px[1] = static_cast<uint8_t>(x);
            px[2] = static_cast<uint8_t>(y);
            px[3] = 90;
        }
    }
    return p;
}

// Without a code pointer the render must return 0. With one, the caller judges the code, as the
// cancel test needs.
Image Render(standalone::Session& session, const Preset& p, HxErr* code = nullptr) {
    Image out;
    const HxErr r = session.Render(standalone::ToHostValues(session.Defaults(), p.values, p.downsample),
                                   p.layer, p.downsample, out);
    if (code != nullptr) {
        *code = r;
    } else {
        EXPECT_EQ(r, 0);
    }
    return out;
}

// The sizes are compared too, because images of 2 by 6 and 3 by 4 pixels hold equally many bytes.
bool SameBytes(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.argb == b.argb;
}

TEST(Threads, ReferenceFramesAtEveryThreadCount) {
    ThreadPool pool(kMostThreads - 1);
    for (const GoldenCase& c : GoldenCases()) {
        const fs::path file = fs::path(SKYFORK_TEST_DATA_DIR) / "golden" / (std::string(c.name) + ".png");
        const Image expected = standalone::ReadPng(file.string());
        for (int threads = 1; threads <= kMostThreads; ++threads) {
            // A new session for each count, so that a frame cannot profit from what an earlier
            // count left behind. One thread is included, which ties the reference file to the
            // single-threaded path as well.
            auto session = StartSession();
            session->OfferThreads(&pool, threads);
            EXPECT_TRUE(SameBytes(RenderGoldenCase(*session, c), expected))
                << c.name << " at " << threads << " threads differs from " << file;
        }
    }
}

TEST(Threads, TheSuiteIsOfferedDuringRendersAndGivenBack) {
    ThreadPool pool(3);
    auto session = StartSession();
    session->OfferThreads(&pool, 4);
    // Reset before each of the two renders, so the expected 1 and 0 releases belong to one render
    // each. With one thread the request is still made, but there is nothing to give back.
    session->ResetCounts();
    RenderGoldenCase(*session, GoldenCases()[0]);
    EXPECT_EQ(session->counts().acquireSuite, 1);
    EXPECT_EQ(session->counts().releaseSuite, 1);
    // Offering one thread is offering none: the effect asks and gets nothing.
    session->OfferThreads(&pool, 1);
    session->ResetCounts();
    RenderGoldenCase(*session, GoldenCases()[0]);
    EXPECT_EQ(session->counts().acquireSuite, 1);
    EXPECT_EQ(session->counts().releaseSuite, 0);
}

TEST(Threads, RandomPresetsAtEveryThreadCount) {
    ThreadPool pool(kMostThreads - 1);
    std::mt19937 random(20261224u);
    auto single = StartSession();
    // Kept for all trials while the presets and thread counts change, so state left over from an
    // earlier threaded frame would show as a difference.
    auto threaded = StartSession();
    for (int trial = 0; trial < 24; ++trial) {
        const Preset p = RandomPreset(*single, random);
        const Image expected = Render(*single, p);
        // The step cycles through 1, 2 and 3 to save time: trial 0 tries each count from 2 to 16,
        // trial 1 the even ones, and trial 2 takes 2, 5, 8, 11 and 14.
        for (int threads = 2; threads <= kMostThreads; threads += 1 + trial % 3) {
            threaded->OfferThreads(&pool, threads);
            ASSERT_TRUE(SameBytes(Render(*threaded, p), expected))
                << "preset " << trial << " (type " << p.values[ParamLightningType].number << ") at "
                << threads << " threads";
        }
    }
}

TEST(Threads, ACancelAtTheSamePollLeavesTheSameFrame) {
    ThreadPool pool(7);
    std::mt19937 random(77u);
    int cancelled = 0;
    for (int trial = 0; trial < 6; ++trial) {
        for (const int cancelAt : {1, 2, 5, 13}) {
            standalone::Faults faults;
            // No cancelCode is set here, so a cancelled render is recognised below by kCancelCode.
            faults.cancelAtPoll = cancelAt;
            auto single = StartSession(true, faults);
            auto threaded = StartSession(true, faults);
            threaded->OfferThreads(&pool, 8);
            Preset p = RandomPreset(*single, random);
            p.values[ParamForking].number = 0.9;
            p.values[ParamGlowRadius].number = 40;  // polls every 25 points
            HxErr singleCode = 0, threadedCode = 0;
            const Image expected = Render(*single, p, &singleCode);
            const Image got = Render(*threaded, p, &threadedCode);
            // A preset may finish before poll cancelAt. Both renders must then agree on the
            // uncancelled result, so the comparisons hold either way.
            EXPECT_EQ(threadedCode, singleCode) << "trial " << trial << ", cancel at poll " << cancelAt;
            EXPECT_EQ(threaded->counts().pollAbort, single->counts().pollAbort);
            EXPECT_TRUE(SameBytes(got, expected)) << "trial " << trial << ", cancel at poll " << cancelAt;
            cancelled += singleCode == standalone::Session::kCancelCode ? 1 : 0;
        }
    }
    // Six trials with four cancel points make 24 renders, of which at least 13 must really be
    // cancelled. Otherwise the test would mostly compare whole frames.
    EXPECT_GT(cancelled, 12) << "too few of the renders were long enough to be cancelled";
}

TEST(Threads, RendersSideBySideShareOnePool) {
    // Two renders at once, four threads each, from one pool of six workers.
    ThreadPool pool(6);
    std::mt19937 random(5u);
    // Renders the expected frames one after another, with no threads offered, before the
    // side-by-side renders begin.
    auto probe = StartSession();
    std::vector<Preset> presets;
    std::vector<Image> expected;
    for (int i = 0; i < 6; ++i) {
        presets.push_back(RandomPreset(*probe, random));
        expected.push_back(Render(*probe, presets.back()));
    }
    // Sized before the threads start, so the outer vector does not move while they run. Each
    // thread appends only to its own got[r], which is why no lock is needed.
    std::vector<std::vector<Image>> got(2);
    std::vector<std::thread> renders;
    for (size_t r = 0; r < got.size(); ++r) {
        // r is captured by value because the loop changes it while the threads run. The session is
        // made inside the thread, so the two renders share the pool and the read-only presets but
        // no session.
        renders.emplace_back([&, r] {
            auto session = StartSession();
            session->OfferThreads(&pool, 4);
            for (const Preset& p : presets)
                got[r].push_back(Render(*session, p));
        });
    }
    for (std::thread& t : renders)
        t.join();
    for (size_t r = 0; r < got.size(); ++r) {
        // Stops before the loop indexes got[r] if a render thread delivered fewer frames than
        // there are presets.
        ASSERT_EQ(got[r].size(), presets.size());
        for (size_t i = 0; i < presets.size(); ++i)
            EXPECT_TRUE(SameBytes(got[r][i], expected[i])) << "render " << r << ", preset " << i;
    }
}

}  // namespace
}  // namespace skyfork::test
