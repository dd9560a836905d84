// The frame driver against hosts that offer the threads suite: the frame, the
// polls and a cancel are those of the single-threaded frame whatever order
// the host runs the jobs in, and whether it runs them at all (a host that
// refuses leaves them to the effect). The jobs run on the test's own thread
// here; real threads are the plug-in tests' part (tests/plugin/threads_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/param_ids.h"
#include "bolt_test_host.h"
#include "param_array.h"
#include "render/frame.h"

namespace skyfork {
namespace {

using test::BoltTestHost;

// Renders the same small frame with and without a fake threads suite and requires equal error
// codes, poll counts and pixels. Render builds the parameters and the host, points
// FakeThreads::Current() at the caller's counters, calls RenderFrame and clears the pointer again.
// The suite's callbacks are static functions, so that shared pointer is how they find the job
// order to use and the counters to raise. Because there is just one pointer, renders must not
// overlap.
enum class JobOrder { Forward, Backward, Refused };

// The suite of the render in progress; one render at a time.
struct FakeThreads {
    int32_t count = 4;
    JobOrder order = JobOrder::Forward;
    int acquired = 0;
    int released = 0;
    int rounds = 0;
    int jobs = 0;

    // The callbacks dereference this without a check, so it has to be set before a host that
    // offers the broker starts to render.
    static FakeThreads*& Current() {
        static FakeThreads* current = nullptr;
        return current;
    }
    static int32_t ThreadCount(HxEffectRef) { return Current()->count; }
    static HxErr RunJobs(HxEffectRef, HxJobFn job, void* context, int32_t count) {
        FakeThreads& t = *Current();
        // Counted before the refusal, so a refusing host still records how often it was asked;
        // jobs grows only in rounds that really ran.
        ++t.rounds;
        if (t.order == JobOrder::Refused) return 1;
        std::vector<int32_t> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        // With a count of 3 the jobs run as 2, 1, 0. They run one after another and are finished
        // when RunJobs returns, so order is all that varies here.
        if (t.order == JobOrder::Backward) std::reverse(order.begin(), order.end());
        for (const int32_t i : order)
            job(context, i);
        t.jobs += count;
        return 0;
    }
    static HxErr Acquire(const char* name, int32_t version, const void** suite) {
        // Static, because the caller goes on using the table after Acquire has returned.
        static const HxThreadsSuite1 table = {&ThreadCount, &RunJobs};
        // A refused name or version is not counted in acquired, whereas Release counts every call,
        // so a stray release would break the expected one-to-one balance.
        if (std::strcmp(name, HX_THREADS_SUITE) != 0 || version != HX_THREADS_SUITE_VERSION) return 1;
        ++Current()->acquired;
        *suite = &table;
        return 0;
    }
    static HxErr Release(const char*, int32_t) {
        ++Current()->released;
        return 0;
    }
};

constexpr int32_t kWidth = 150;
constexpr int32_t kHeight = 110;

struct Params : test::ParamArray {
    explicit Params(int lightningType) {
        defs[ParamLightningType].u.popup.value = lightningType;
        SetPoint(ParamOrigin, 30.0, 10.0);
        SetPoint(ParamControl, 120.0, 100.0);
        SetFixed(ParamCoreRadius, 2.0);
        SetFixed(ParamCoreOpacity, 75.0);
        defs[ParamCoreColor].u.color.value = HxPixel{255, 255, 255, 255};
        SetFixed(ParamGlowRadius, 10.0);
        SetFixed(ParamGlowOpacity, 50.0);
        defs[ParamGlowColor].u.color.value = HxPixel{255, 50, 50, 255};
        SetFixed(ParamTurbulence, 1.0);
        SetFixed(ParamForking, 0.9);
        SetFixed(ParamAlphaObstacle, 8.0);
        defs[ParamDecay].u.fixedSlider.value = 0x4CCC;
        defs[ParamComplexity].u.intSlider.value = 6;
        defs[ParamMinForkDistance].u.intSlider.value = 12;
        SetFixed(ParamTerminationThreshold, 100.0);
        defs[ParamFractalType].u.popup.value = 1;
        SetFixed(ParamForkStrength, 80.0);
        SetFixed(ParamForkVariation, 20.0);
        SetFixed(ParamConductivityState, 3.5);
    }
};

struct Frame {
    HxErr code = 0;
    std::vector<uint8_t> pixels;
    int polls = 0;
};

// threads null: a host without the suite.
Frame Render(int lightningType, FakeThreads* threads, int cancelAtPoll = 0) {
    Params params(lightningType);
    BoltTestHost host(kWidth, kHeight);
    host.SetImage(kWidth, kHeight);
    // A disc of opaque layer for the obstacle to steer around.
    host.alpha = [](int32_t x, int32_t y) {
        // Centre (80, 60), radius 20, edge excluded: x = 99 on row 60 gives 361 and is opaque, x =
        // 100 gives 400 and is clear.
        return static_cast<uint8_t>((x - 80) * (x - 80) + (y - 60) * (y - 60) < 400 ? 255 : 0);
    };
    host.cancelAtPoll = cancelAtPoll;
    host.cancelCode = 9;
    HxSuiteBroker broker{&FakeThreads::Acquire, &FakeThreads::Release};
    if (threads != nullptr) host.in.suites = &broker;
    FakeThreads::Current() = threads;
    HxOutData out{};
    Frame f;
    f.code = RenderFrame(&host.in, &out, params.list(), &host.image);
    f.pixels = host.pixels;
    f.polls = host.polls;
    // The pointer refers to a local of the calling test, so it must not outlast the render.
    FakeThreads::Current() = nullptr;
    return f;
}

TEST(RenderFrameOnThreads, EveryJobOrderAndARefusingHostGiveTheSingleThreadedFrame) {
    for (const int type :
         {LightningStrike, LightningBreaking, LightningBouncey, LightningOmni, LightningTwoWayStrike}) {
        const Frame single = Render(type, nullptr);
        ASSERT_EQ(single.code, HxErrNone);
        // Two blank frames would compare equal and prove nothing, so the reference must have
        // painted something.
        ASSERT_NE(single.pixels, std::vector<uint8_t>(single.pixels.size(), 0)) << "type " << type;
        for (const JobOrder order : {JobOrder::Forward, JobOrder::Backward, JobOrder::Refused}) {
            for (const int32_t count : {2, 3, 16}) {
                FakeThreads threads;
                threads.count = count;
                threads.order = order;
                const Frame banded = Render(type, &threads);
                const auto what = ::testing::Message() << "type " << type << ", order " << int(order) << ", "
                                                       << count << " threads";
                EXPECT_EQ(banded.code, HxErrNone) << what;
                EXPECT_EQ(banded.pixels, single.pixels) << what;
                EXPECT_EQ(banded.polls, single.polls) << what;
                EXPECT_EQ(threads.acquired, 1) << what;
                EXPECT_EQ(threads.released, 1) << what;
                // Holds for the refusing host too: one refusal does not stop the effect from
                // asking again in later rounds.
                EXPECT_GT(threads.rounds, 1) << what;
                if (order != JobOrder::Refused) {
                    EXPECT_GT(threads.jobs, 0) << what;
                }
            }
        }
    }
}

TEST(RenderFrameOnThreads, ACancelKeepsWhatTheSingleThreadedFrameHadPainted) {
    // Each poll number stops the frame at a different stage. Running the jobs backward means that
    // anything painted ahead of its turn would show up as a pixel difference.
    for (const int cancelAt : {1, 2, 3, 6}) {
        const Frame single = Render(LightningTwoWayStrike, nullptr, cancelAt);
        FakeThreads threads;
        threads.order = JobOrder::Backward;
        const Frame banded = Render(LightningTwoWayStrike, &threads, cancelAt);
        // 9 is the host's cancelCode, which shows that the cancel really struck before the frame
        // was done.
        EXPECT_EQ(single.code, 9) << "cancel at " << cancelAt;
        EXPECT_EQ(banded.code, single.code) << "cancel at " << cancelAt;
        EXPECT_EQ(banded.polls, single.polls) << "cancel at " << cancelAt;
        EXPECT_EQ(banded.pixels, single.pixels) << "cancel at " << cancelAt;
        // The suite has to be given back on the cancelled path as well.
        EXPECT_EQ(threads.released, 1);
    }
}

TEST(RenderFrameOnThreads, OneThreadIsTheSingleThreadedPath) {
    FakeThreads threads;
    threads.count = 1;
    const Frame one = Render(LightningStrike, &threads);
    EXPECT_EQ(one.pixels, Render(LightningStrike, nullptr).pixels);
    // The suite must be acquired just to read its thread count; a count of 1 then leads to no
    // RunJobs call at all.
    EXPECT_EQ(threads.rounds, 0);
    EXPECT_EQ(threads.released, 1);  // acquired, so given back
}

}  // namespace
}  // namespace skyfork
