// Relabelling of the second point parameter by lightning type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/plugin_fixture.h"
#include "support/recording_host.h"

namespace skyfork::test {
namespace {

using standalone::ParamValues;

// Sends the parameter-change and UI-update commands and checks which name and uiFlags parameter 3
// is shown with for each popup value of parameter 1. The fixture holds one session and one set of
// values: Send stores the popup value and issues a command, and the tests then read displayed(3),
// the out data and the call counts. Values persist from one send to the next, so a test that
// depends on the starting state of parameter 3 writes it first. The two tests outside the fixture
// pass their values to a RecordingHost, which exposes the order of calls and the bytes of the
// definition handed over.
constexpr uint32_t kErrorFlag = 0x100;
constexpr uint32_t kRedrawFlag = 0x20000;

struct RelabelCase {
    int32_t lightningType;
    const char* name;  // null: parameter 3 as the host gave it
    // Read only when name is set. A row with a null name expects the 32 stored before the send, so
    // its 0 here is not compared.
    int32_t uiFlags;
};

// Popup values count from 1. Type 5 is the "(-" item of the popup text, and 0, 10 and -1 lie
// outside the nine items; these four must leave the definition as it came.
const RelabelCase kCases[] = {
    {1, "Direction", 0}, {2, "Direction", 0},    {3, "Direction", 0},    {4, "Direction", 0},
    {9, "Direction", 0}, {6, "Outer Radius", 0}, {7, "Outer Radius", 0}, {8, "Not in Use", 32},
    {5, nullptr, 0},     {0, nullptr, 0},        {10, nullptr, 0},       {-1, nullptr, 0},
};

class ParamUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = StartSession();
        values = session->Defaults();
    }
    // Stores the type in the popup, then issues one of the two commands and returns its code.
    // changedIndex reaches ParamChanged alone; an update ignores it. The stored type stays in
    // values for later sends.
    HxErr Send(bool changed, int32_t lightningType, int32_t changedIndex = 1) {
        values[1].u.popup.value = lightningType;
        return changed ? session->ParamChanged(values, changedIndex) : session->UpdateParamsUI(values);
    }
    std::unique_ptr<standalone::Session> session;
    ParamValues values;
};

TEST_F(ParamUiTest, EveryLightningTypeGetsItsLabelThroughBothCommands) {
    for (bool changed : {true, false}) {
        for (const RelabelCase& c : kCases) {
            SCOPED_TRACE(std::string(changed ? "CmdParamChanged" : "CmdUpdateParamsUI") +
                         ", lightning type " + std::to_string(c.lightningType));
            // start from a state that every listed row changes
            values[3].uiFlags = 32;
            std::strcpy(values[3].name, "Previous");
            // The counter runs on through both loops, so the check below is for a step of one and
            // not for a total.
            const int before = session->displayed(3).updates;
            ASSERT_EQ(Send(changed, c.lightningType), 0);
            EXPECT_EQ(session->displayed(3).updates, before + 1);
            // A type without a label still causes one update, carrying the name and flags that the
            // host passed in.
            EXPECT_EQ(session->displayed(3).name, c.name != nullptr ? c.name : "Previous");
            EXPECT_EQ(session->displayed(3).uiFlags, c.name != nullptr ? c.uiFlags : 32);
            // Equality, not a bit test: the error flag must be absent as well.
            EXPECT_EQ(session->out().flags, kRedrawFlag);
            EXPECT_STREQ(session->out().message, "");
        }
    }
}

TEST_F(ParamUiTest, VerticalDisablesAndOmniEnablesAgain) {
    ASSERT_EQ(Send(true, 8), 0);
    EXPECT_EQ(session->displayed(3).name, "Not in Use");
    EXPECT_EQ(session->displayed(3).uiFlags, 32);
    // the host now holds the disabled definition
    std::strcpy(values[3].name, "Not in Use");
    values[3].uiFlags = 32;
    // The definition passed in now carries 32, so type 6 has to clear the flag as well as replace
    // the name. Code that set flags only for type 8 would leave the parameter disabled here.
    ASSERT_EQ(Send(true, 6), 0);
    EXPECT_EQ(session->displayed(3).name, "Outer Radius");
    EXPECT_EQ(session->displayed(3).uiFlags, 0);
}

TEST_F(ParamUiTest, AChangeOfAnyParameterReappliesTheCurrentLabel) {
    // The popup holds 7 in each round, so the label must follow from its value and not from the
    // index reported as changed.
    for (int32_t changed : {2, 3, 4, 17}) {
        std::strcpy(values[3].name, "Contextual Control");
        ASSERT_EQ(Send(true, 7, changed), 0);
        EXPECT_EQ(session->displayed(3).name, "Outer Radius") << "changed " << changed;
    }
    // The popup's own definition is not sent back; the relabelling touches parameter 3.
    EXPECT_EQ(session->displayed(1).updates, 0);
}

TEST_F(ParamUiTest, NoBrokerLeavesTheReleaseMessageAndStillReturnsZero) {
    session->faults().noSuiteBroker = true;
    // Drops the calls counted so far, so the totals below belong to this one send.
    session->ResetCounts();
    const int before = session->displayed(3).updates;
    ASSERT_EQ(Send(true, 8), 0);
    // Two messages are printed during this send, but out().message holds one text, and the release
    // text is the one left in it.
    EXPECT_STREQ(session->out().message, "Failed to release suite.");
    EXPECT_EQ(session->out().flags, kErrorFlag | kRedrawFlag);
    // Without a suite there is no way to send the new definition, so the display keeps its default
    // name although type 8 asks for "Not in Use". The command still returns 0 and asks for a
    // redraw.
    EXPECT_EQ(session->displayed(3).updates, before);
    EXPECT_EQ(session->displayed(3).name, "Contextual Control");
    EXPECT_EQ(session->counts().acquireSuite, 0);
    EXPECT_EQ(session->counts().printMessage, 2);
    EXPECT_TRUE(session->redrawRequested());
}

TEST_F(ParamUiTest, ABrokerWithoutATableLeavesTheAcquireMessageAndStillReleases) {
    for (bool noTable : {true, false}) {
        standalone::Faults faults;
        faults.suiteYieldsNoTable = noTable;
        faults.acquireSuiteCode = noTable ? 0 : 77;  // the broker's code is not examined
        session->faults() = faults;
        // Both rounds share the fixture's session, so without this reset the second round would
        // see two acquires and two releases.
        session->ResetCounts();
        const int before = session->displayed(3).updates;
        ASSERT_EQ(Send(false, 8), 0);
        EXPECT_STREQ(session->out().message, "Failed to acquire suite.");
        EXPECT_EQ(session->out().flags, kErrorFlag | kRedrawFlag);
        EXPECT_EQ(session->displayed(3).updates, before);
        EXPECT_EQ(session->counts().acquireSuite, 1);
        // The release is made even though the acquire gave nothing usable. It succeeds, so it adds
        // no message and the acquire text stays in place.
        EXPECT_EQ(session->counts().releaseSuite, 1);
        EXPECT_EQ(session->counts().updateParamUI, 0);
    }
}

TEST(ParamUi, WithoutTextsTheBuiltInMessagesAreUsed) {
    // Serves to obtain a full set of default values. The session under test is a separate one that
    // gets no global set-up.
    auto prepared = StartSession();
    ParamValues values = prepared->Defaults();
    values[1].u.popup.value = 8;
    // no global set-up: the string table cannot be asked
    standalone::Faults faults;
    faults.noSuiteBroker = true;
    standalone::Session session(TestPlugin(), faults);
    ASSERT_EQ(session.ParamChanged(values, 1), 0);
    EXPECT_STREQ(session.out().message, "Not able to release HXFX Suite.");
    EXPECT_EQ(session.out().flags, kErrorFlag | kRedrawFlag);

    RecordingHost host;
    // Here a broker exists but hands out no table, so the acquire message is the one that remains,
    // in contrast to the release message above.
    host.brokerYieldsTable = false;
    // The command takes an array of pointers. They point into values, which must stay alive and
    // keep its size until the send is over.
    std::vector<HxParamDef*> array;
    for (HxParamDef& def : values)
        array.push_back(&def);
    ASSERT_EQ(host.Send(CmdParamChanged, array.data()), 0);
    EXPECT_STREQ(host.out.message, "Not able to acquire HXFX Suite.");
    // The text itself is the format and comes with no arguments, so nothing is substituted into
    // it.
    EXPECT_EQ(host.printFormats.back(), "Not able to acquire HXFX Suite.");
    EXPECT_TRUE(host.printArgs.back().empty());
}

TEST(ParamUi, TheDefinitionCopyKeepsEverythingButNameAndUiFlags) {
    auto prepared = StartSession();
    ParamValues values = prepared->Defaults();
    // Values unlike the defaults in fields the relabelling has no business with, so a copy that
    // lost or reset them fails the byte comparison.
    values[3].u.point.x = 123 << 16;
    values[3].u.point.y = -7;
    values[3].uiFlags = 32;
    std::vector<HxParamDef*> array;
    for (HxParamDef& def : values)
        array.push_back(&def);

    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    struct Case {
        int32_t lightningType;
        const char* name;
        int32_t uiFlags;
        std::vector<std::string> calls;
    };
    const std::string acquire = "AcquireSuite ZV Param Utils Suite 3";
    const std::string release = "ReleaseSuite ZV Param Utils Suite 3";
    // The failure text (33 for acquire, 37 for release) is fetched before the call it belongs to.
    // The label's GetString and CopyMessage fall between acquire and update, and are absent for
    // types 5 and 0.
    const Case cases[] = {
        {8,
         "Not in Use",
         32,
         {"GetString 33", acquire, "GetString 36", "CopyMessage", "UpdateParamUI 3", "GetString 37",
          release}},
        {2,
         "Direction",
         0,
         {"GetString 33", acquire, "GetString 34", "CopyMessage", "UpdateParamUI 3", "GetString 37",
          release}},
        {5, nullptr, 0, {"GetString 33", acquire, "UpdateParamUI 3", "GetString 37", release}},
        {0, nullptr, 0, {"GetString 33", acquire, "UpdateParamUI 3", "GetString 37", release}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lightning type " + std::to_string(c.lightningType));
        values[1].u.popup.value = c.lightningType;
        host.calls.clear();
        host.updates.clear();
        // Clearing the out data also wipes the global data handle stored at set-up, so the next
        // line restores it from the in data.
        host.out = HxOutData{};
        host.out.globalData = host.in.globalData;
        ASSERT_EQ(host.Send(CmdUpdateParamsUI, array.data()), 0);
        EXPECT_EQ(host.calls, c.calls);
        ASSERT_EQ(host.updates.size(), 1u);
        // Starts as a copy of the host's definition. For a labelled type name and uiFlags are then
        // replaced, so every other byte must still match.
        HxParamDef expected = values[3];
        if (c.name != nullptr) {
            expected.uiFlags = c.uiFlags;
            std::memset(expected.name, 0, sizeof expected.name);
            std::strcpy(expected.name, c.name);
            HxParamDef got = host.updates[0];
            EXPECT_STREQ(got.name, c.name);
            std::memcpy(got.name, expected.name, sizeof got.name);  // bytes after the text are free
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
        } else {
            // With no label the whole structure must match, including the bytes behind the name's
            // terminator and the flag value 32.
            EXPECT_EQ(std::memcmp(&host.updates[0], &expected, sizeof expected), 0);
        }
        EXPECT_EQ(host.out.flags, kRedrawFlag);
        // the host's own definition is never written
        EXPECT_EQ(values[3].uiFlags, 32);
        EXPECT_STREQ(values[3].name, "Contextual Control");
    }
}

}  // namespace
}  // namespace skyfork::test
