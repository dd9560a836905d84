// Command dispatch and the global lifecycle, driven through FilterMain.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "support/plugin_fixture.h"
#include "support/recording_host.h"

namespace skyfork::test {
namespace {

using standalone::Faults;
using standalone::Session;

// Expected in out.message after a failed global set-up, whichever step failed, so the tests below
// compare against one text.
constexpr const char* kSetupFailed = "Skyfork could not be initialized.";

// Fills every byte with 0xA5, so that a command writing even a zero into the record is noticed.
// globalData is put back afterwards, since the plug-in would otherwise be handed a pointer made of
// filler bytes.
HxOutData Filled(HxHandle globalData) {
    HxOutData out;
    std::memset(&out, 0xA5, sizeof out);
    out.globalData = globalData;
    return out;
}

// Within 0 to 16 these are exactly the numbers that the next test does not list as answered; the
// rest lie outside that range, up to both ends of int32_t.
TEST(Dispatch, UnansweredCommandsReturnZeroAndLeaveTheOutputRecordAlone) {
    const int32_t commands[] = {2, 5, 6, 7, 8, 9, 10, 12, 15, 16, 1000, INT_MAX, -1, -11, INT_MIN};
    auto session = StartSession();
    session->ResetCounts();
    for (int32_t command : commands) {
        const HxOutData before = Filled(session->globalData());
        // Copies the bytes into the session's own record, padding included, so that the memcmp
        // below compares like with like.
        std::memcpy(&session->out(), &before, sizeof before);
        EXPECT_EQ(session->Command(command), 0) << "command " << command;
        EXPECT_EQ(std::memcmp(&session->out(), &before, sizeof before), 0)
            << "command " << command << " changed the output record";
    }
    // ResetCounts ran after StartSession, so set-up's own calls are not in these numbers, and a
    // sum of zero means none of the eight services was used.
    const standalone::ServiceCounts& c = session->counts();
    EXPECT_EQ(c.getString + c.printMessage + c.copyMessage + c.addParam + c.newHandle + c.acquireSuite +
                  c.copyImage + c.fillImage,
              0)
        << "an ignored command called a host service";
    EXPECT_TRUE(session->isSetUp());
}

// Calls the entry point directly, with one record left out at a time. The same in is reused for
// every command, so the order in which utils is set and cleared matters.
TEST(Dispatch, AnsweredCommandsWithoutRecordsAreRefusedWithoutCrashing) {
    const HxFilterMainFn filterMain = TestPlugin().filterMain();
    // All its callbacks are null. It makes the input record complete, so that in the second call
    // below only the output record is absent.
    HxUtilityCallbacks noCallbacks{};
    HxInData in{};
    HxOutData out{};
    for (int32_t command : {0, 1, 3, 4, 11, 13, 14}) {
        EXPECT_EQ(filterMain(command, nullptr, &out, nullptr, nullptr, nullptr), HxErrMissingRecord)
            << "command " << command << " without input record";
        in.utils = &noCallbacks;
        EXPECT_EQ(filterMain(command, &in, nullptr, nullptr, nullptr, nullptr), HxErrMissingRecord)
            << "command " << command << " without output record";
        // Takes the callbacks away again: the third call has both records and fails for want of
        // callbacks alone.
        in.utils = nullptr;
        EXPECT_EQ(filterMain(command, &in, &out, nullptr, nullptr, nullptr), HxErrMissingRecord)
            << "command " << command << " without callbacks";
    }
    // Commands the plug-in does not answer return 0 even with no records at all, so the record
    // check must apply to answered commands only.
    EXPECT_EQ(filterMain(2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(filterMain(-1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(GlobalSetup, KeepsTheTableHandleInAnEightByteBlockNamedByBothRecords) {
    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    EXPECT_EQ(host.openCode, 4175);
    ASSERT_EQ(host.handleSizes.size(), 1u);
    EXPECT_EQ(host.handleSizes[0], 8u);
    ASSERT_NE(host.out.globalData, nullptr);
    EXPECT_EQ(host.in.globalData, host.out.globalData);
    // A handle points to a pointer to its block: one dereference gives the block, and its first
    // bytes hold the table pointer the host returned from the open call.
    void* field = nullptr;
    std::memcpy(&field, *host.out.globalData, sizeof field);
    EXPECT_EQ(field, &host.tableToken);
    EXPECT_EQ(host.out.version, 0x00088600u);
    EXPECT_EQ(host.out.flags2, 0x8000000u);
    EXPECT_EQ(host.out.flags, 0u);
    // The table is opened before the handle is requested, so a refused open leaves no handle to
    // give back.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"OpenStringTable", "NewHandle"}));

    host.out.flags2 = 0x5;  // set-up ORs its bit into what the host has
    // Both records are emptied so that this set-up starts as the first did. The result must then
    // be 0x5 | 0x8000000 = 0x8000005, with the host's bits kept.
    host.out.globalData = nullptr;
    host.in.globalData = nullptr;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    EXPECT_EQ(host.out.flags2, 0x8000005u);
}

TEST(GlobalSetup, RefusedStringTableReturnsTheHostCode) {
    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    Faults faults;
    // Any code but 4 serves here: 4 is what set-up itself returns when it gets no handle, so a 7
    // coming back can only be the host's own.
    faults.openStringTable = 7;
    Session session(TestPlugin(), faults);
    EXPECT_EQ(session.GlobalSetup(), 7);
    EXPECT_NE(session.out().flags & 0x100u, 0u);
    EXPECT_STREQ(session.out().message, kSetupFailed);
    // Version, flags2 and globalData keep their initial values on failure; a caller sees them
    // filled in only after a set-up that succeeded.
    EXPECT_EQ(session.out().version, 0u);
    EXPECT_EQ(session.out().flags2, 0u);
    EXPECT_EQ(session.out().globalData, nullptr);
    EXPECT_EQ(session.in().globalData, nullptr);
    EXPECT_FALSE(session.isSetUp());
    EXPECT_EQ(session.counts().newHandle, 0);
    // The failed open is still followed by a close, because set-up goes by what is left in the
    // slot and not by the returned code. The next test takes the slot's three states in turn.
    EXPECT_EQ(session.counts().closeStringTable, 1);
    EXPECT_EQ(session.counts().getString, 0);
    EXPECT_EQ(Session::LiveHandles(), handles);
    EXPECT_EQ(Session::OpenStringTables(), tables);
}

// The slot passed to the open call starts out holding the descriptor's address. After a refusal
// any non-null pointer still in it goes to CloseStringTable, and a null one does not.
TEST(GlobalSetup, RefusedOpenClosesWhateverTheHostLeftInTheSlot) {
    {
        RecordingHost host;  // the slot still holds the descriptor: it is handed to close
        host.openResult = 9;
        EXPECT_EQ(host.Send(CmdGlobalSetup), 9);
        ASSERT_NE(host.descriptor, nullptr);
        EXPECT_EQ(host.closedSlots,
                  (std::vector<void*>{const_cast<StringTableDescriptor*>(host.descriptor)}));
        // The close comes before the message is copied, and no NewHandle appears because set-up
        // stops at the refused open.
        EXPECT_EQ(host.calls,
                  (std::vector<std::string>{"OpenStringTable", "CloseStringTable", "CopyMessage"}));
        EXPECT_STREQ(host.out.message, kSetupFailed);
    }
    {
        RecordingHost host;  // the host left a table in the slot: it is given back
        host.openResult = 9;
        host.openFillsSlot = true;
        EXPECT_EQ(host.Send(CmdGlobalSetup), 9);
        ASSERT_EQ(host.closedSlots.size(), 1u);
        EXPECT_EQ(host.closedSlots[0], &host.tableToken);
        EXPECT_TRUE(host.handleSizes.empty());
    }
    {
        RecordingHost host;  // the host emptied the slot: nothing to close
        host.openResult = 9;
        host.openEmptiesSlot = true;
        EXPECT_EQ(host.Send(CmdGlobalSetup), 9);
        EXPECT_TRUE(host.closedSlots.empty());
        EXPECT_NE(host.out.flags & 0x100u, 0u);
        EXPECT_STREQ(host.out.message, kSetupFailed);
    }
}

// Here a successful open leaves the slot's value as it was, since table and descriptor are the
// same pointer. Taking an unchanged slot to mean that nothing was opened would leave this table
// open.
TEST(GlobalSetup, NoHandleClosesATableWhoseHandleIsTheDescriptor) {
    RecordingHost host;
    host.descriptorIsTable = true;
    host.handleFails = true;
    EXPECT_EQ(host.Send(CmdGlobalSetup), 4);
    ASSERT_NE(host.descriptor, nullptr);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"OpenStringTable", "NewHandle", "CloseStringTable", "CopyMessage"}));
    EXPECT_EQ(host.closedSlots, (std::vector<void*>{const_cast<StringTableDescriptor*>(host.descriptor)}));
    EXPECT_EQ(host.out.globalData, nullptr);
    EXPECT_STREQ(host.out.message, kSetupFailed);
}

// The same failure seen through Session, whose process-wide totals show that the table was really
// given back, not just that a close was called.
TEST(GlobalSetup, NoHandleReturnsFourAndClosesTheOpenedTable) {
    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    Faults faults;
    faults.newHandleFails = true;
    Session session(TestPlugin(), faults);
    EXPECT_EQ(session.GlobalSetup(), 4);
    EXPECT_EQ(session.counts().openStringTable, 1);
    EXPECT_EQ(session.counts().closeStringTable, 1);
    EXPECT_NE(session.out().flags & 0x100u, 0u);
    EXPECT_STREQ(session.out().message, kSetupFailed);
    EXPECT_EQ(session.out().version, 0u);
    EXPECT_EQ(session.out().globalData, nullptr);
    EXPECT_FALSE(session.isSetUp());
    EXPECT_EQ(Session::LiveHandles(), handles);
    EXPECT_EQ(Session::OpenStringTables(), tables);
}

// The handle itself is non-null but the block pointer in it is null. Set-up has to test both
// levels, dispose of the handle and close the table before it returns 4.
TEST(GlobalSetup, AHandleWithoutABlockIsGivenBackAndCountsAsNoMemory) {
    RecordingHost host;
    host.handleWithoutBlock = true;
    EXPECT_EQ(host.Send(CmdGlobalSetup), 4);
    EXPECT_EQ(host.liveHandles, 0);
    EXPECT_EQ(host.closedSlots, (std::vector<void*>{&host.tableToken}));
    EXPECT_EQ(host.out.globalData, nullptr);
    EXPECT_STREQ(host.out.message, kSetupFailed);
}

TEST(About, FormatsStringZeroAsVersionOneOne) {
    auto session = StartSession(false);
    session->ResetCounts();
    ASSERT_EQ(session->About(), 0);
    const std::string text = session->out().message;
    // rfind with position 0 tests for a prefix only.
    EXPECT_EQ(text.rfind("Skyfork, v1.1#{cr}#{cr}", 0), 0u) << text;
    const std::string tail = "#{cr}#{cr}Create lightning bolts.";
    // Must stop the test when the text is too short: the unsigned subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    size_t markers = 0;
    for (size_t at = text.find("#{cr}"); at != std::string::npos; at = text.find("#{cr}", at + 1))
        ++markers;
    // Two markers belong to the opening and two to the tail, so a total of four means the text
    // between them holds none.
    EXPECT_EQ(markers, 4u) << text;
    EXPECT_EQ(session->out().flags, 0u);
    EXPECT_EQ(session->counts().getString, 1);
    EXPECT_EQ(session->counts().printMessage, 1);

    // Session only counts calls; the recording host also shows their arguments: string 0 is asked
    // of the opened table, and the two ones are the numbers printed as v1.1.
    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    host.calls.clear();
    ASSERT_EQ(host.Send(CmdAbout), 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"GetString 0", "PrintMessage"}));
    EXPECT_EQ(host.printArgs.back(), (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(host.stringTables.back(), &host.tableToken);
    EXPECT_EQ(host.stringReserved.back(), 0);
}

TEST(GlobalTeardown, ClosesTheTableFreesTheBlockAndClearsBothRecords) {
    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    auto session = StartSession();
    // Shows that set-up holds one handle and one table, without which the return to the starting
    // totals below would prove nothing.
    EXPECT_EQ(Session::LiveHandles(), handles + 1);
    EXPECT_EQ(Session::OpenStringTables(), tables + 1);
    session->ResetCounts();
    ASSERT_EQ(session->GlobalTeardown(), 0);
    EXPECT_EQ(session->out().globalData, nullptr);
    EXPECT_EQ(session->in().globalData, nullptr);
    EXPECT_EQ(session->counts().closeStringTable, 1);
    EXPECT_EQ(session->counts().disposeHandle, 1);
    EXPECT_EQ(Session::LiveHandles(), handles);
    EXPECT_EQ(Session::OpenStringTables(), tables);

    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    // Kept now because tear-down sets globalData to null in both records.
    HxHandle handle = host.out.globalData;
    host.calls.clear();
    ASSERT_EQ(host.Send(CmdGlobalTeardown), 0);
    // The order matters: the table's pointer lives in the handle's block, so it has to be read and
    // closed before the block is disposed of.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"CloseStringTable", "DisposeHandle"}));
    EXPECT_EQ(host.closedSlots, (std::vector<void*>{&host.tableToken}));
    EXPECT_EQ(host.disposed, (std::vector<HxHandle>{handle}));
    EXPECT_EQ(host.in.globalData, nullptr);
    EXPECT_EQ(host.out.globalData, nullptr);
    EXPECT_EQ(host.liveHandles, 0);
}

// Covers a host that never set up and one that tears down twice. The second case relies on the
// first tear-down having cleared globalData, or the handle would be disposed of again.
TEST(GlobalTeardown, WithoutABlockTouchesNothing) {
    RecordingHost host;
    EXPECT_EQ(host.Send(CmdGlobalTeardown), 0);
    EXPECT_TRUE(host.calls.empty());

    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    ASSERT_EQ(host.Send(CmdGlobalTeardown), 0);
    host.calls.clear();
    EXPECT_EQ(host.Send(CmdGlobalTeardown), 0);  // a second tear-down
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.liveHandles, 0);
}

// With globalData null there is no table to read strings from, yet each command still returns 0:
// texts come out empty, the parameters are still declared and a frame is still rendered.
TEST(Lifecycle, CommandsBeforeSetupDoNotFollowTheMissingBlock) {
    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    Session session(TestPlugin());
    EXPECT_EQ(session.About(), 0);
    EXPECT_STREQ(session.out().message, "");
    EXPECT_EQ(session.ParamsSetup(), 0);
    ASSERT_EQ(session.declarations().size(), 31u);
    EXPECT_STREQ(session.declarations()[1].name, "");
    const standalone::ParamValues values = session.Defaults();
    EXPECT_EQ(session.UpdateParamsUI(values), 0);
    EXPECT_EQ(session.ParamChanged(values, 1), 0);
    standalone::Image frame;
    const standalone::ParamValues words =
        standalone::ToHostValues(values, standalone::DefaultUserValues(session.declarations(), 32, 24), 1);
    EXPECT_EQ(session.Render(words, standalone::Image::Transparent(32, 24), 1, frame), 0);
    EXPECT_EQ(frame.width, 32);
    EXPECT_EQ(session.GlobalTeardown(), 0);
    // Counted over the whole session: no string was requested, and tear-down had nothing to close
    // or dispose of.
    EXPECT_EQ(session.counts().getString, 0);
    EXPECT_EQ(session.counts().disposeHandle, 0);
    EXPECT_EQ(session.counts().closeStringTable, 0);
    EXPECT_EQ(Session::LiveHandles(), handles);
    EXPECT_EQ(Session::OpenStringTables(), tables);
}

TEST(Lifecycle, AHandleWhoseBlockIsGoneIsNotFollowed) {
    // The host hands back a handle whose block it has let go: every command
    // must read it as no table, and tear-down gives back only the handle.
    RecordingHost host;
    // Its address serves as the handle: non-null, but null when dereferenced. It has to stay in
    // scope until the tear-down below.
    void* gone = nullptr;
    host.in.globalData = &gone;
    host.out.globalData = &gone;
    for (int32_t command : {CmdAbout, CmdParamsSetup, CmdParamChanged, CmdUpdateParamsUI}) {
        EXPECT_EQ(host.Send(command), 0) << "command " << command;
    }
    for (const std::string& call : host.calls) {
        // Calls are recorded with the string's number, as in "GetString 0", so the check compares
        // only the start of each entry.
        EXPECT_EQ(call.rfind("GetString", 0), std::string::npos) << "a string was asked of no table";
    }
    host.calls.clear();
    EXPECT_EQ(host.Send(CmdGlobalTeardown), 0);
    // No CloseStringTable is expected, because the table's pointer went with the block.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"DisposeHandle"}));
    EXPECT_EQ(host.in.globalData, nullptr);
    EXPECT_EQ(host.out.globalData, nullptr);
}

TEST(Lifecycle, NothingOutlivesTearDown) {
    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    // Repeating the whole cycle also shows that a set-up works after an earlier tear-down in the
    // same process.
    for (int round = 0; round < 3; ++round) {
        auto session = StartSession();
        ASSERT_EQ(session->About(), 0);
        standalone::ParamValues values = session->Defaults();
        values[1].u.popup.value = 8;
        ASSERT_EQ(session->ParamChanged(values, 1), 0);
        ASSERT_EQ(session->UpdateParamsUI(values), 0);
        ASSERT_EQ(session->GlobalTeardown(), 0);
        EXPECT_EQ(Session::LiveHandles(), handles) << "round " << round;
        EXPECT_EQ(Session::OpenStringTables(), tables) << "round " << round;
    }
    // The checks in the loop are relative to the starting totals; these absolute ones also catch
    // anything left open by tests that ran earlier in the process.
    EXPECT_EQ(handles, 0);
    EXPECT_EQ(tables, 0);
}

}  // namespace
}  // namespace skyfork::test
