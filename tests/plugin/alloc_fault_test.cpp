// Failed allocations inside the effect, through the exports of a test build of
// the plug-in whose malloc and operator new a test can refuse: a pass without
// its queue gives 4 with the prepared image (and, in a second pass, the bolts
// of the first), a bolt without its path is skipped, a path that cannot grow
// ends, registration without memory gives 4; no refusal escapes or leaks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/standalone/host.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "support/param_indices.h"

namespace skyfork::test {
namespace {

using standalone::Image;
using standalone::Session;
using standalone::UserValues;

constexpr size_t kPathBytes = 1200 * 12;  // 1200 points of three floats
constexpr size_t kGrownPathBytes = 2400 * 12;

const standalone::Plugin& FaultPlugin() {
    static const standalone::Plugin plugin(SKYFORK_ALLOC_FAULT_PLUGIN_PATH);
    return plugin;
}

// The hook's controls, from the loaded test build.
struct Hook {
    void (*refuse)(size_t bytes, long nth) = nullptr;
    long (*refused)() = nullptr;
    long (*log)(size_t* sizes, long room) = nullptr;

    static const Hook& Get() {
        static const Hook hook = [] {
            FaultPlugin();
            void* lib = dlopen(SKYFORK_ALLOC_FAULT_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
            Hook h;
            if (lib == nullptr) return h;
            h.refuse = reinterpret_cast<void (*)(size_t, long)>(dlsym(lib, "SkyforkTestRefuseAllocation"));
            h.refused = reinterpret_cast<long (*)()>(dlsym(lib, "SkyforkTestRefusedAllocations"));
            h.log = reinterpret_cast<long (*)(size_t*, long)>(dlsym(lib, "SkyforkTestAllocationLog"));
            return h;
        }();
        return hook;
    }
    void Disarm() const { refuse(0, 0); }
    std::vector<size_t> Log() const {
        std::vector<size_t> sizes(64);
        sizes.resize(static_cast<size_t>(std::min<long>(log(sizes.data(), 64), 64)));
        return sizes;
    }
};

class AllocFault : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(hook().refuse, nullptr) << "the test build of the plug-in exports no allocation hook";
        hook().Disarm();
        session_ = std::make_unique<Session>(FaultPlugin());
        ASSERT_EQ(session_->GlobalSetup(), 0);
        ASSERT_EQ(session_->ParamsSetup(), 0);
        handles_ = Session::LiveHandles();
    }
    void TearDown() override {
        hook().Disarm();
        if (session_) {
            EXPECT_EQ(session_->GlobalTeardown(), 0);
        }
        session_.reset();
        EXPECT_EQ(Session::LiveHandles(), 0);
        EXPECT_EQ(Session::OpenStringTables(), 0);
    }
    static const Hook& hook() { return Hook::Get(); }

    // Renders a w x h transparent (or given) layer with the defaults changed by set.
    HxErr Render(const std::function<void(UserValues&)>& set, Image& output, const Image* input = nullptr,
                 int32_t w = 160, int32_t h = 120) {
        const Image layer = input != nullptr ? *input : Image::Transparent(w, h);
        UserValues values =
            standalone::DefaultUserValues(session_->declarations(), layer.width, layer.height);
        values[ParamGlowRadius].number = 8;
        if (set) set(values);
        return session_->Render(standalone::ToHostValues(session_->Defaults(), values, 1), layer, 1, output);
    }

    std::unique_ptr<Session> session_;
    int64_t handles_ = 0;
};

bool AllTransparent(const Image& image) {
    for (uint8_t v : image.argb) {
        if (v != 0) return false;
    }
    return true;
}

void Forky(UserValues& v) {
    v[ParamForking].number = 1;
}

TEST_F(AllocFault, ARenderAllocatesItsQueueFirstThenOnePathPerBolt) {
    Image out;
    ASSERT_EQ(Render(Forky, out), 0);
    const std::vector<size_t> log = hook().Log();
    ASSERT_GE(log.size(), 3u) << "no forks to see";
    EXPECT_EQ(log[0] % 100, 0u) << "the queue holds exactly 100 seeds";
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_TRUE(log[i] == kPathBytes || log[i] % kPathBytes == 0) << i;
}

TEST_F(AllocFault, ARefusedQueueGivesFourAndLeavesThePreparedImage) {
    Image plate = Image::Transparent(160, 120);
    for (size_t i = 0; i < plate.argb.size(); i += 4) {
        plate.argb[i] = 255;
        plate.argb[i + 2] = static_cast<uint8_t>(i);
    }
    for (bool composite : {false, true}) {
        SCOPED_TRACE(composite ? "composite" : "transparent");
        hook().refuse(0, 1);
        Image out;
        EXPECT_EQ(Render([&](UserValues& v) { v[ParamCompositeOnOriginal].number = composite; }, out, &plate),
                  4);
        EXPECT_EQ(hook().refused(), 1);
        if (composite) {
            EXPECT_TRUE(out.argb == plate.argb) << "the output is not the copied layer";
        } else {
            EXPECT_TRUE(AllTransparent(out));
        }
        EXPECT_EQ(Session::LiveHandles(), handles_);
    }
    // The session renders again as before.
    hook().Disarm();
    Image again;
    EXPECT_EQ(Render(nullptr, again), 0);
    EXPECT_FALSE(AllTransparent(again));
}

TEST_F(AllocFault, ARefusedSecondQueueKeepsTheFirstStrike) {
    Image strike;
    ASSERT_EQ(Render([](UserValues& v) { v[ParamLightningType].number = LightningStrike; }, strike), 0);
    const size_t queueBytes = hook().Log().at(0);
    hook().refuse(queueBytes, 2);
    Image twoWay;
    EXPECT_EQ(Render([](UserValues& v) { v[ParamLightningType].number = LightningTwoWayStrike; }, twoWay), 4);
    EXPECT_EQ(hook().refused(), 1);
    EXPECT_FALSE(AllTransparent(twoWay));
    EXPECT_TRUE(twoWay.argb == strike.argb) << "the output is not the first pass's strike";
}

TEST_F(AllocFault, ARefusedPathSkipsItsBoltAndTheFrameGoesOn) {
    Image full;
    ASSERT_EQ(Render(Forky, full), 0);

    hook().refuse(kPathBytes, 1);  // the main bolt: nothing of it or its forks
    Image noMain;
    EXPECT_EQ(Render(Forky, noMain), 0);
    EXPECT_EQ(hook().refused(), 1);
    EXPECT_TRUE(AllTransparent(noMain));

    hook().refuse(kPathBytes, 2);  // the first fork: the main bolt and the rest stay
    Image noFork;
    EXPECT_EQ(Render(Forky, noFork), 0);
    EXPECT_EQ(hook().refused(), 1);
    EXPECT_FALSE(AllTransparent(noFork));
    EXPECT_FALSE(noFork.argb == full.argb);
    EXPECT_EQ(Session::LiveHandles(), handles_);
}

TEST_F(AllocFault, ARefusedGrowthEndsTheBoltWithThePointsSoFar) {
    // A straight vertical bolt down a tall layer outgrows its first 1200 points.
    auto tall = [](UserValues& v) {
        v[ParamLightningType].number = LightningVertical;
        v[ParamTurbulence].number = 0;
        v[ParamForking].number = 0;
        v[ParamDecay].number = 0;
        v[ParamOrigin].x = 16;
        v[ParamOrigin].y = 0;
    };
    Image full;
    ASSERT_EQ(Render(tall, full, nullptr, 32, 4000), 0);
    const std::vector<size_t> log = hook().Log();
    ASSERT_NE(std::find(log.begin(), log.end(), kGrownPathBytes), log.end()) << "the path never grew";

    hook().refuse(kGrownPathBytes, 1);
    Image cut;
    EXPECT_EQ(Render(tall, cut, nullptr, 32, 4000), 0);
    EXPECT_EQ(hook().refused(), 1);
    EXPECT_FALSE(AllTransparent(cut));
    EXPECT_FALSE(cut.argb == full.argb) << "the bolt went on without its growth";
    // What was painted lies within what the whole bolt painted: the cut bolt
    // is the same bolt, ended early.
    for (size_t i = 0; i < cut.argb.size(); i += 4) {
        if (cut.argb[i] != 0) {
            ASSERT_NE(full.argb[i], 0) << "pixel " << i / 4;
        }
    }
}

TEST_F(AllocFault, EveryRefusedAllocationOfACommandEndsInACode) {
    // Each allocation of each command refused in turn: a code comes back,
    // nothing escapes, nothing stays allocated.
    const std::vector<std::pair<const char*, std::function<HxErr()>>> commands = {
        {"about", [&] { return session_->About(); }},
        {"parameter set-up", [&] { return session_->ParamsSetup(); }},
        {"UI update", [&] { return session_->UpdateParamsUI(session_->Defaults()); }},
        {"render",
         [&] {
             Image out;
             return Render(Forky, out, nullptr, 64, 48);
         }},
    };
    for (const auto& [name, run] : commands) {
        for (long nth = 1; nth <= 40; ++nth) {
            SCOPED_TRACE(std::string(name) + ", allocation " + std::to_string(nth));
            hook().refuse(0, nth);
            const HxErr code = run();
            const bool refused = hook().refused() == 1;
            hook().Disarm();
            if (!refused) {
                EXPECT_EQ(code, 0);
                break;
            }
            // The queue is the render's only allocation whose loss is reported.
            EXPECT_TRUE(code == 0 || code == 4) << code;
            if (std::string(name) == "render") {
                EXPECT_EQ(code == 4, nth == 1);
            }
            EXPECT_EQ(Session::LiveHandles(), handles_);
        }
    }
}

TEST_F(AllocFault, RegistrationWithoutMemoryGivesFour) {
    for (long nth = 1; nth <= 20; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        std::vector<standalone::Registration> offered;
        hook().refuse(0, nth);
        const HxErr code = FaultPlugin().Reregister(0, &offered);
        const bool refused = hook().refused() == 1;
        hook().Disarm();
        if (!refused) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(offered.size(), 1u);
            EXPECT_GT(nth, 1) << "registration allocates nothing";
            return;
        }
        EXPECT_EQ(code, 4);
        EXPECT_TRUE(offered.empty());
    }
    ADD_FAILURE() << "registration kept allocating";
}

}  // namespace
}  // namespace skyfork::test
