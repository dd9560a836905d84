// Threads a front-end lends an Instance (Instance::LendThreads), as the
// OpenFX plug-in lends the host's: the frame is the single-threaded one byte
// for byte whatever order the lender runs the jobs in, and a lender that runs
// none leaves the effect to run them itself.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"

namespace skyfork::standalone {
namespace {

std::shared_ptr<const Effect> TheEffect() {
    static std::shared_ptr<const Effect> effect = Effect::Load(SKYFORK_PLUGIN_PATH);
    return effect;
}

// Runs the jobs last first, `threads` at a time, or refuses them all.
class Lender : public ThreadLender {
public:
    Lender(int threads, bool refuse) : threads_(threads), refuse_(refuse) {}
    int Threads() override { return threads_; }
    bool Run(int32_t count, HxJobFn work, void* context) override {
        ++runs;
        if (refuse_) return false;
        std::atomic<int32_t> next{count - 1};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads_; ++t) {
            pool.emplace_back([&] {
                for (int32_t i = next--; i >= 0; i = next--)
                    work(context, i);
            });
        }
        for (std::thread& th : pool)
            th.join();
        return true;
    }
    int runs = 0;

private:
    int threads_;
    bool refuse_;
};

TEST(ThreadLender, FramesEqualTheSingleThreadedOneAndARefusalFallsBack) {
    ValueSet values(TheEffect());
    values.Set("Lightning Type", "Two-Way Strike");
    values.Set("Forking", "0.7");
    values.Set("Conductivity State", "12");
    values.Set("Alpha Obstacle", "4");
    RgbaImage layer;
    layer.Resize(320, 180);
    for (size_t i = 0; i < layer.rgba.size(); ++i)
        layer.rgba[i] = static_cast<uint8_t>(i * 7 / 5);
    RgbaImage single;
    ASSERT_TRUE(TheEffect()->Open()->Render(values, std::as_const(layer).view(), 1, single).ok());

    struct Case {
        int threads;
        bool refuse;
        bool lent;  // the lender runs jobs
    };
    const Case cases[] = {{3, false, true}, {8, false, true}, {4, true, false}, {1, false, false}};
    for (const Case& c : cases) {
        Lender lender(c.threads, c.refuse);
        std::unique_ptr<Instance> instance = TheEffect()->Open();
        instance->LendThreads(&lender);
        RgbaImage out;
        ASSERT_TRUE(instance->Render(values, std::as_const(layer).view(), 1, out).ok());
        EXPECT_EQ(out.rgba, single.rgba) << c.threads << " threads" << (c.refuse ? ", refused" : "");
        EXPECT_EQ(lender.runs > 0, c.refuse || c.lent) << c.threads << " threads";
        // Back on the Effect's own (here: none) after the lender is withdrawn.
        instance->LendThreads(nullptr);
        const int runs = lender.runs;
        ASSERT_TRUE(instance->Render(values, std::as_const(layer).view(), 1, out).ok());
        EXPECT_EQ(lender.runs, runs);
        EXPECT_EQ(out.rgba, single.rgba);
    }
}

}  // namespace
}  // namespace skyfork::standalone
