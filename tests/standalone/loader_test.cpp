// Loading plug-ins: what the loader accepts and how it refuses the rest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "skyfork/standalone/testing.h"
#include "support/fake.h"

namespace skyfork::standalone {
namespace {

using test::FakePluginPath;
using ::testing::HasSubstr;

// The expected values are the literals the fake hands to registerEffect. Name and category keep
// their whole "$$$/key=text" form, so the loader must record them without cutting off the key.
TEST(Plugin, RecordsTheRegistrationOfAGoodPlugin) {
    Plugin plugin(FakePluginPath("good"));
    const Registration& r = plugin.registration();
    EXPECT_EQ(r.name, "$$$/HX/Effect/Name/Fake=Fake");
    EXPECT_EQ(r.matchName, "QRBL Skyfork 2");
    EXPECT_EQ(r.category, "$$$/Fake/Category=Test");
    EXPECT_EQ(r.entryPoint, "FilterMain");
    EXPECT_EQ(static_cast<uint32_t>(r.kindCode), 0x65464B54u);
    EXPECT_EQ(r.number1, 13);
    EXPECT_EQ(r.number2, 26);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_NE(plugin.filterMain(), nullptr);
    EXPECT_NE(plugin.dataEntry(), nullptr);
}

TEST(Plugin, ReregisterPassesTheCallbackAnswerBack) {
    Plugin plugin(FakePluginPath("good"));
    std::vector<Registration> offered;
    // The good fake returns whatever registerEffect answered, so the 3 given here travels through
    // the callback and the plug-in's entry back to the caller. The registration is still recorded
    // in offered, although the answer is non-zero.
    EXPECT_EQ(plugin.Reregister(3, &offered), 3);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].matchName, "QRBL Skyfork 2");
    // The list is optional: with null the answer alone comes back.
    EXPECT_EQ(plugin.Reregister(0, nullptr), 0);
}

TEST(Plugin, RefusesWhatIsNotTheEffect) {
    struct Case {
        const char* variant;
        const char* reason;
    };
    // "no_filter_main" registers the right entry name but lacks the symbol, and "refuses" makes a
    // valid registration before returning 3, so checking the registration alone would accept both.
    const Case cases[] = {
        {"bad_kind", "kind code 0x65464B55, expected 0x65464B54"},
        {"bad_match", "no effect with match name \"QRBL Skyfork 2\" (offered: \"QRBL Skyfork 3\")"},
        {"bad_entry", "entry point \"EffectMain\", expected \"FilterMain\""},
        {"no_registration", "registered no effect"},
        {"no_filter_main", "does not export FilterMain"},
        {"refuses", "PluginDataEntryFunction returned 3"},
    };
    for (const Case& c : cases) {
        const std::string path = FakePluginPath(c.variant);
        try {
            Plugin plugin(path);
            // Reached only when the constructor did not throw; the failure is non-fatal, so the
            // remaining variants still run.
            ADD_FAILURE() << c.variant << " was accepted";
        } catch (const HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.variant;
            EXPECT_THAT(e.what(), HasSubstr(path)) << c.variant;
        }
    }
}

TEST(Plugin, RefusesAFileThatIsNoLibrary) {
    EXPECT_THROW(Plugin("/nonexistent/libnothing.so"), HostError);
    try {
        // This path names an existing text file, so the refusal comes from its content, unlike the
        // missing path above.
        Plugin plugin(std::string(SKYFORK_TEST_DATA_DIR) + "/standalone/loader_test.cpp");
        ADD_FAILURE() << "a source file was loaded";
    } catch (const HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot load plug-in"));
    }
}

}  // namespace
}  // namespace skyfork::standalone
