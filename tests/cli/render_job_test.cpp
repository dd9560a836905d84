// The render loop in-process, against the built plug-in: effect failures and
// interruption leave no partial file and keep the frames already written, and
// the finishing hook sees every frame.
#include <algorithm>
#include <csignal>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "demo_scene.h"
#include "errors.h"
#include "interrupt.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/testing.h"
#include "support/run_cli.h"

namespace skyfork::cli {
namespace {

using skyfork::testing::FreshDir;
using skyfork::testing::ListDir;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the render loop in the test's own process and checks what RunJob leaves on disk. The
// fixture plans six transparent 48x32 frames, 0 to 5, on three jobs, writing into a directory
// named after the running test. A test changes fields of that plan, calls RunJob, then compares
// the directory's listing or the files' bytes with what should be there. The interruption test
// also uses signal state shared by the whole process, so it clears it afterwards. The last test
// needs no plan and checks the demo scene's drawing functions alone.
class RenderJob : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            FreshDir(std::string("job_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        plan_.input = standalone::InputSource::Transparent(standalone::Size{48, 32});
        plan_.frames = standalone::FrameRange{0, 5};
        plan_.base.Set("Glow Radius", "5");
        // The output is planned from the frame range, so plan_.frames must be set first.
        plan_.output = standalone::PlanOutput(dir_ + "/f_%02d.png", plan_.frames, false);
        plan_.jobs = 3;
    }
    std::string dir_;
    standalone::RenderJob plan_{standalone::ValueSet(standalone::Effect::Load(SKYFORK_PLUGIN_PATH))};
};

TEST_F(RenderJob, WritesEveryFrameThroughTheFinishingHook) {
    // With three jobs the hook may run on several threads at once, where a plain int could lose
    // counts.
    std::atomic<int> finished{0};
    plan_.finish = [&](standalone::Image& frame) {
        ++finished;
        EXPECT_EQ(frame.width, 48);
    };
    standalone::RunJob(plan_);
    EXPECT_EQ(finished.load(), 6);
    EXPECT_EQ(ListDir(dir_).size(), 6u);
}

TEST_F(RenderJob, AnEffectFailureReportsTheCodeAndLeavesNoFile) {
    standalone::Faults faults;
    faults.fillImage = 77;  // the transparent layer is prepared with FillImage
    // The lambda holds faults and plan_ by reference, so both must outlive the RunJob call.
    plan_.open = [&] {
        return standalone::TestAccess::OpenWithFaults(*standalone::EffectOf(plan_.base), faults);
    };
    try {
        standalone::RunJob(plan_);
        ADD_FAILURE() << "no error";
    } catch (const standalone::HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr("code 77"));
    }
    EXPECT_THAT(ListDir(dir_), IsEmpty());
}

TEST_F(RenderJob, AFailureAfterSomeFramesKeepsThoseWrittenAndNamesThem) {
    plan_.input.kind = standalone::InputSource::Kind::PngSequence;
    plan_.input.pattern = dir_ + "/in_%d.png";
    std::vector<std::string> inputs;
    for (int f = 0; f < 5; ++f) {
        inputs.push_back("in_" + std::to_string(f) + ".png");
        standalone::WritePng(dir_ + "/" + inputs.back(), standalone::Image::Transparent(48, 32));
    }
    inputs.push_back("in_5.png");
    skyfork::testing::WriteFile(dir_ + "/in_5.png", "broken");
    // Frames are written in order and frame 4 is finished before frame 5 is
    // started, so exactly frames 0 to 4 are on disk when frame 5 fails.
    plan_.jobs = 1;
    try {
        standalone::RunJob(plan_);
        ADD_FAILURE() << "no error";
    } catch (const standalone::ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("in_5.png"));
        EXPECT_THAT(e.what(),
                    HasSubstr("kept the 5 finished frames " + dir_ + "/f_00.png to " + dir_ + "/f_04.png"));
    }
    // Inputs and outputs share one directory, so the listing holds eleven names: the six inputs
    // and the frames f_00.png to f_04.png. The vectors are compared in order, hence the sort.
    std::vector<std::string> expected = inputs;
    for (int f = 0; f < 5; ++f)
        expected.push_back("f_0" + std::to_string(f) + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(dir_), expected);

    // Each kept frame is the frame a complete render writes.
    const std::string ref = dir_ + "/ref";
    ::mkdir(ref.c_str(), 0755);
    // The reference directory is made only after the listing above, which it would otherwise add a
    // name to. The copied plan swaps the PNG inputs for a transparent layer of the same size and
    // stops at frame 4, so it never meets the broken input.
    standalone::RenderJob whole = plan_;
    whole.input = standalone::InputSource::Transparent(standalone::Size{48, 32});
    whole.frames = standalone::FrameRange{0, 4};
    whole.output = standalone::PlanOutput(ref + "/f_%02d.png", whole.frames, false);
    standalone::RunJob(whole);
    for (int f = 0; f < 5; ++f) {
        const std::string name = "/f_0" + std::to_string(f) + ".png";
        EXPECT_EQ(skyfork::testing::ReadFile(dir_ + name), skyfork::testing::ReadFile(ref + name)) << name;
    }
}

TEST_F(RenderJob, AnInterruptedRenderLeavesNoFile) {
    InstallSignalHandlers();
    // The handlers must be in place first, since the default action of SIGINT would end the test
    // process. raise returns once the handler has run, so RunJob starts with the signal already
    // noted.
    std::raise(SIGINT);
    EXPECT_THROW(standalone::RunJob(plan_), standalone::Interrupted);
    ClearSignal();
    EXPECT_THAT(ListDir(dir_), IsEmpty());
}

TEST(DemoScene, SilhouetteIsOpaqueBelowTheRidgeAndTheResultOpaque) {
    standalone::Image land = DrawLandscape(200, 100);
    EXPECT_EQ(land.pixel(10, 99)[0], 255);
    EXPECT_EQ(land.pixel(10, 0)[0], 0);
    standalone::Image sky = DrawNightSky(200, 100);
    standalone::Image top = land;
    CompositeOver(top, sky);
    // Pixels take four bytes with alpha first, so a step of 4 visits the alpha bytes only. ASSERT
    // stops at the first bad pixel instead of reporting up to 20000.
    for (size_t i = 0; i < top.argb.size(); i += 4)
        ASSERT_EQ(top.argb[i], 255);
    standalone::Image again = DrawLandscape(200, 100);
    CompositeOver(again, DrawNightSky(200, 100));
    EXPECT_EQ(top.argb, again.argb);  // the scene is the same on every run
}

}  // namespace
}  // namespace skyfork::cli
