// The standalone host with the real effect: a whole lifecycle, a render at
// several factors and a hostile catalogue, with nothing left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "skyfork/standalone/testing.h"

namespace skyfork::standalone {
namespace {

TEST(RealPlugin, WholeLifecycleLeavesNothingBehind) {
    // Both counters are static members of Session, so the test compares with their values at the
    // start instead of expecting zero.
    const int64_t handles = Session::LiveHandles();
    const int64_t tables = Session::OpenStringTables();
    {
        Plugin plugin(SKYFORK_PLUGIN_PATH);
        EXPECT_EQ(plugin.registration().matchName, kExpectedMatchName);
        Session session(plugin);
        ASSERT_EQ(session.GlobalSetup(), 0);
        ASSERT_EQ(session.About(), 0);
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // text after the version may vary.
        EXPECT_EQ(std::string(session.out().message).rfind("Skyfork, v1.1", 0), 0u) << session.out().message;
        ASSERT_EQ(session.ParamsSetup(), 0);
        EXPECT_EQ(session.out().paramCount, 31);
        ParamValues values = session.Defaults();
        // Point defaults are percentages; place them on a 40 x 30 layer.
        for (int index : {2, 3}) {
            HxPointValue& p = values[static_cast<size_t>(index)].u.point;
            // Multiplies in 64 bits before dividing, so the product cannot overflow and the
            // fraction is kept. The result is still 16.16: 45 percent of a width of 40 becomes 18.
            p.x = static_cast<int32_t>(static_cast<int64_t>(p.x) * 40 / 100);
            p.y = static_cast<int32_t>(static_cast<int64_t>(p.y) * 30 / 100);
        }
        values[1].u.popup.value = 8;  // "Vertical"
        // Passes the index of the parameter that changed. The effect answers by altering how
        // another one is displayed, here parameter 3, which is read back through displayed().
        EXPECT_EQ(session.ParamChanged(values, 1), 0);
        EXPECT_EQ(session.displayed(3).name, "Not in Use");
        EXPECT_EQ(session.displayed(3).uiFlags, 32);
        // Puts the popup back to its first choice so that the renders below do not run with the
        // "Vertical" setting.
        values[1].u.popup.value = 1;
        const Image input = Image::Transparent(40, 30);
        for (int n : {1, 2, 3}) {
            Image output;
            ASSERT_EQ(session.Render(values, input, n, output), 0) << n;
            // The output size rounds up, so a partial pixel at the edge is kept: 40 at factor 3
            // gives 42 / 3 = 14, and 30 gives 32 / 3 = 10.
            EXPECT_EQ(output.width, (40 + n - 1) / n);
            EXPECT_EQ(output.height, (30 + n - 1) / n);
            if (n == 1) {
                bool painted = false;
                // Steps over the alpha bytes. The input is fully transparent, so any alpha above
                // zero was painted by the effect.
                for (size_t i = 0; i < output.argb.size(); i += 4)
                    painted |= output.argb[i] != 0;
                EXPECT_TRUE(painted) << "the default bolt paints something";
            }
        }
        ASSERT_EQ(session.GlobalTeardown(), 0);
        // Checked while the session and plug-in still exist: the teardown itself must release
        // everything, without help from the destructors. The handles are counted again after the
        // scope ends.
        EXPECT_EQ(Session::LiveHandles(), handles);
        EXPECT_EQ(Session::OpenStringTables(), tables);
    }
    EXPECT_EQ(Session::LiveHandles(), handles);
}

// Sessions on different threads share the plug-in and render at the same time.
TEST(RealPlugin, SessionsRenderSideBySide) {
    Plugin plugin(SKYFORK_PLUGIN_PATH);
    // Each call makes its own session, so the threads share just the plug-in. The outcome goes
    // through pointers because a std::thread discards return values, and the main thread can then
    // do the checking.
    auto renderOnce = [&plugin](Image* output, HxErr* result) {
        Session session(plugin);
        *result = session.GlobalSetup();
        if (*result == 0) *result = session.ParamsSetup();
        if (*result != 0) return;
        ParamValues values = session.Defaults();
        for (int index : {2, 3}) {
            HxPointValue& p = values[static_cast<size_t>(index)].u.point;
            p.x = static_cast<int32_t>(static_cast<int64_t>(p.x) * 64 / 100);
            p.y = static_cast<int32_t>(static_cast<int64_t>(p.y) * 48 / 100);
        }
        *result = session.Render(values, Image::Transparent(64, 48), 1, *output);
    };
    Image alone;
    // Starts at -1, as the thread results do, so a run that never stored a result cannot pass for
    // success.
    HxErr aloneResult = -1;
    renderOnce(&alone, &aloneResult);
    ASSERT_EQ(aloneResult, 0);
    // Sized in full before any thread starts, since the threads hold pointers to the elements and
    // growing the vector would move them.
    std::vector<Image> outputs(4);
    std::vector<HxErr> results(4, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outputs.size(); ++i) {
        threads.emplace_back(renderOnce, &outputs[i], &results[i]);
    }
    // All threads are joined before the results are read, and before the plug-in they refer to is
    // destroyed.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(results[i], 0) << i;
        // The single-threaded render is the reference: state leaking from one session to another
        // would show as a differing byte.
        EXPECT_EQ(outputs[i].argb, alone.argb) << i;
    }
}

TEST(RealPlugin, HostileCatalogueChangesNothingItShouldNot) {
    Plugin plugin(SKYFORK_PLUGIN_PATH);
    Session session(plugin);
    // Loaded before GlobalSetup so that the replaced strings are in place for every later call.
    session.LoadCatalogueText(R"({"$$$/HX/Skyfork/LStr/0000": "%s%s%n%s",
                                  "$$$/HX/Skyfork/LStr/0001": "0123456789012345678901234567890123456789"})",
                              "hostile");
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.About(), 0);
    EXPECT_STREQ(session.out().message, "%s%s%n%s");
    ASSERT_EQ(session.ParamsSetup(), 0);
    // The replacement name has 40 characters; 31 of them remain, which together with the
    // terminator fill 32 bytes.
    EXPECT_EQ(std::strlen(session.declarations()[1].name), 31u);
}

}  // namespace
}  // namespace skyfork::standalone
