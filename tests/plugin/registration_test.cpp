// PluginDataEntryFunction: the one registration entry and the host's answer.
#include <gtest/gtest.h>

#include <vector>

#include "support/plugin_fixture.h"

namespace skyfork::test {
namespace {

using standalone::Registration;

// Checks the registration record that the plug-in offers to a host and how it passes on the host's
// answer. ExpectTheEffect holds the expected record and is applied both to the one kept from
// loading and to those collected by Reregister, which calls the entry again with a chosen answer.
// Each call gets its own list, so a record offered twice or left out shows in the list's size.
void ExpectTheEffect(const Registration& r) {
    EXPECT_EQ(r.name, "$$$/HX/Effect/Name/Skyfork=Skyfork");
    EXPECT_EQ(r.matchName, "QRBL Skyfork 2");
    EXPECT_EQ(r.category, "$$$/Vantrel/FiltersAndEffects/Category/Generate=Generate");
    EXPECT_EQ(r.entryPoint, "FilterMain");
    EXPECT_EQ(static_cast<uint32_t>(r.kindCode), 0x65464B54u);
    EXPECT_EQ(r.number1, 13);
    EXPECT_EQ(r.number2, 26);
    EXPECT_EQ(r.reserved, 0);
}

TEST(Registration, OffersExactlyTheOneEffectOnLoad) {
    ExpectTheEffect(TestPlugin().registration());
    // 'e', 'F', 'K', 'T' from the most significant byte down
    const uint32_t kind = static_cast<uint32_t>(TestPlugin().registration().kindCode);
    EXPECT_EQ(static_cast<char>(kind >> 24), 'e');
    EXPECT_EQ(static_cast<char>(kind >> 16), 'F');
    // The cast keeps the lowest byte of the shifted value: 0x65464B54 >> 8 is 0x65464B, whose last
    // byte 0x4B is 'K'.
    EXPECT_EQ(static_cast<char>(kind >> 8), 'K');
    EXPECT_EQ(static_cast<char>(kind), 'T');
}

TEST(Registration, AnAcceptingCallbackIsCalledOnceAndEachCallStandsAlone) {
    for (int call = 0; call < 2; ++call) {
        std::vector<Registration> offered;
        EXPECT_EQ(TestPlugin().Reregister(0, &offered), 0) << "call " << call;
        ASSERT_EQ(offered.size(), 1u) << "call " << call;
        ExpectTheEffect(offered[0]);
    }
}

TEST(Registration, TheCallbacksRefusalIsReturnedUnchanged) {
    // Both signs are covered, and 516 does not fit in a byte: cut to eight bits it would come back
    // as 4.
    for (HxErr answer : {3, 1, -7, 516}) {
        std::vector<Registration> offered;
        EXPECT_EQ(TestPlugin().Reregister(answer, &offered), answer);
        EXPECT_EQ(offered.size(), 1u) << "answer " << answer;
    }
    // After four refusals an accepting callback must still be offered the full record, so no
    // refusal may be remembered.
    std::vector<Registration> offered;
    EXPECT_EQ(TestPlugin().Reregister(0, &offered), 0);
    ASSERT_EQ(offered.size(), 1u);
    ExpectTheEffect(offered[0]);
}

TEST(Registration, NoCallbackIsRefusedWithoutACall) {
    EXPECT_EQ(TestPlugin().dataEntry()(nullptr, nullptr), HxErrMissingRecord);
}

}  // namespace
}  // namespace skyfork::test
