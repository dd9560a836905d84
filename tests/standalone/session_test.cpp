// A Session driving the test-only plug-in: lifecycle, strings, handles,
// parameter store, suite, faults and the boundary checks of every service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "skyfork/standalone/testing.h"
#include "support/fake.h"

namespace skyfork::standalone {
namespace {

using test::FakePluginPath;
using ::testing::HasSubstr;

// Wraps each test in a balance check: however a session ends, the handles and string tables it
// opened must be gone once it is destroyed.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &test::ResetFake();
        // The counters are static and shared by all sessions in the process, so tests compare
        // against a starting value and do not assume zero.
        handlesBefore = Session::LiveHandles();
        tablesBefore = Session::OpenStringTables();
    }
    // Runs after the test body has returned, when its local sessions are already destroyed.
    // Whatever a destructor failed to release shows up here.
    void TearDown() override {
        EXPECT_EQ(Session::LiveHandles(), handlesBefore);
        EXPECT_EQ(Session::OpenStringTables(), tablesBefore);
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/" + name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the path is handed out. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    Plugin plugin{FakePluginPath("good")};
    FakeControl* fake = nullptr;
    int64_t handlesBefore = 0, tablesBefore = 0;
};

TEST_F(SessionTest, SetUpAndTearDownBalanceHandlesAndTables) {
    Session session(plugin);
    EXPECT_FALSE(session.isSetUp());
    ASSERT_EQ(session.GlobalSetup(), 0);
    EXPECT_TRUE(session.isSetUp());
    EXPECT_EQ(session.out().version, 0x00088600u);
    EXPECT_EQ(session.out().flags2 & HxOutFlag2Bit27, static_cast<uint32_t>(HxOutFlag2Bit27));
    // A successful setup holds exactly one handle and one string table, and teardown must give
    // back both.
    EXPECT_EQ(Session::LiveHandles(), handlesBefore + 1);
    EXPECT_EQ(Session::OpenStringTables(), tablesBefore + 1);
    EXPECT_EQ(session.GlobalTeardown(), 0);
    EXPECT_FALSE(session.isSetUp());
    // The output record must not keep pointing at the handle that was just disposed.
    EXPECT_EQ(session.out().globalData, nullptr);
    EXPECT_EQ(Session::LiveHandles(), handlesBefore);
    EXPECT_EQ(Session::OpenStringTables(), tablesBefore);
    const ServiceCounts& c = session.counts();
    EXPECT_EQ(c.openStringTable, 1);
    EXPECT_EQ(c.closeStringTable, 1);
    EXPECT_EQ(c.newHandle, 1);
    EXPECT_EQ(c.disposeHandle, 1);
}

TEST_F(SessionTest, DestructionTearsDown) {
    {
        // The inner scope ends the session without a GlobalTeardown call, so the checks after it
        // see the work of the destructor alone.
        Session session(plugin);
        ASSERT_EQ(session.GlobalSetup(), 0);
    }
    EXPECT_EQ(Session::LiveHandles(), handlesBefore);
    EXPECT_EQ(Session::OpenStringTables(), tablesBefore);
}

TEST_F(SessionTest, CountsShowWhatTearDownLeftBehind) {
    Session session(plugin);
    // Tells the fake effect to leave one handle and one table behind at teardown. Both flags are
    // set before GlobalSetup.
    fake->leakHandle = 1;
    fake->leakTable = 1;
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.GlobalTeardown(), 0);
    // Teardown still returns 0. The leak can be seen only in these counters, and only while the
    // session is alive.
    EXPECT_EQ(Session::LiveHandles(), handlesBefore + 1);
    EXPECT_EQ(Session::OpenStringTables(), tablesBefore + 1);
    // The fixture checks that destroying the session releases both.
}

TEST_F(SessionTest, AboutFormatsTheTableText) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    EXPECT_EQ(session.About(), 0);
    EXPECT_STREQ(session.out().message, "Fake, v1.1#{cr}#{cr}about");
    EXPECT_EQ(session.counts().printMessage, 1);
}

TEST_F(SessionTest, StringsGiveTheDefaultNeverTheKey) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.Command(FAKE_HOSTILE_COMMAND), 0);
    EXPECT_STREQ(fake->hostileTexts[5], "") << "empty default";
    EXPECT_STREQ(fake->hostileTexts[6], "a=b") << "everything after the first '='";
    // The first five slots hold lookups with a bad index or table. They must yield an empty string
    // and not null, so that an effect can use the result without checking it.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(fake->hostileTexts[i], nullptr) << i;
        EXPECT_STREQ(fake->hostileTexts[i], "") << "bad index or table " << i;
    }
    ASSERT_EQ(session.ParamsSetup(), 0);
    EXPECT_STREQ(fake->name1, "Lightning Type");
    EXPECT_STREQ(fake->items1, "One|Two|Three");
}

TEST_F(SessionTest, CatalogueTranslatesByKey) {
    Session session(plugin);
    // Three kinds of key: one whose default gets replaced, one whose default is empty, and one the
    // table lacks, which must do no harm.
    session.LoadCatalogue(WriteFile("catalogue_de.json",
                                    R"({"$$$/Fake/0001": "Blitzart", "$$$/Fake/0003": "Leer",
                                        "$$$/Fake/9999": "unused"})"));
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    EXPECT_STREQ(fake->name1, "Blitzart");
    EXPECT_STREQ(fake->items1, "One|Two|Three") << "untranslated keys keep their default";
    ASSERT_EQ(session.Command(FAKE_HOSTILE_COMMAND), 0);
    // Without a catalogue this slot is empty, so an empty default does not stop a key from being
    // translated.
    EXPECT_STREQ(fake->hostileTexts[5], "Leer");
    // A catalogue loaded while the table is open applies from the next command on.
    session.LoadCatalogueText(R"({"$$$/Fake/0001": "Type"})", "inline");
    ASSERT_EQ(session.ParamsSetup(), 0);
    EXPECT_STREQ(fake->name1, "Type");
}

TEST_F(SessionTest, HostileCatalogueTextIsPrintedLiterally) {
    Session session(plugin);
    // The catalogue supplies the format text of the About message. Under printf rules %s would
    // take an integer argument for a pointer and %n would write to memory.
    session.LoadCatalogueText(R"({"$$$/Fake/0000": "%s%s%n%s%p%*d %ld"})", "hostile");
    ASSERT_EQ(session.GlobalSetup(), 0);
    EXPECT_EQ(session.About(), 0);
    // Only %ld is replaced, by the first argument, 1. The other conversions are copied as text and
    // use up no argument, otherwise %ld would not have received the first one.
    EXPECT_STREQ(session.out().message, "%s%s%n%s%p%*d 1");
}

TEST_F(SessionTest, BadCataloguesAreRefusedWithTheReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Covers text that is cut off, valid JSON whose top level is not an object, and objects with a
    // value that is not a string. The reason names the offending key.
    const Case cases[] = {
        {"{\"a\": ", "is not valid JSON"},
        {"[\"a\", \"b\"]", "must be a JSON object"},
        {"\"text\"", "must be a JSON object"},
        {R"({"$$$/Fake/0001": 5})", "the value of key \"$$$/Fake/0001\" is not a string"},
        {R"({"k": {"nested": "x"}})", "the value of key \"k\" is not a string"},
    };
    Session session(plugin);
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own file, so the path expected in the message belongs to
        // this case.
        const std::string path = WriteFile("bad_catalogue_" + std::to_string(n++) + ".json", c.json);
        try {
            session.LoadCatalogue(path);
            // Reached only when nothing was thrown. Without it an accepted catalogue would pass
            // unnoticed.
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.json;
            EXPECT_THAT(e.what(), HasSubstr(path)) << c.json;
        }
    }
    EXPECT_THROW(session.LoadCatalogue("/nonexistent/catalogue.json"), HostError);
    // A refused catalogue leaves the earlier one in place.
    session.LoadCatalogueText(R"({"$$$/Fake/0001": "Kept"})", "good");
    EXPECT_THROW(session.LoadCatalogueText("[]", "bad"), HostError);
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    EXPECT_STREQ(fake->name1, "Kept");
}

TEST_F(SessionTest, FailedStringTableLeavesNothingOpen) {
    Faults faults;
    // Passed to the constructor so that the fault is in force from the first command. The code 7
    // must come back unchanged as the command's result.
    faults.openStringTable = 7;
    Session session(plugin, faults);
    EXPECT_EQ(session.GlobalSetup(), 7);
    EXPECT_FALSE(session.isSetUp());
    EXPECT_EQ(session.out().flags & HxOutFlagDisplayErrorMessage,
              static_cast<uint32_t>(HxOutFlagDisplayErrorMessage));
    EXPECT_STREQ(session.out().message, "Fake could not be initialized.");
    // The table is opened before the handle is requested, so a failure there means that no handle
    // was asked for.
    EXPECT_EQ(session.counts().newHandle, 0);
}

TEST_F(SessionTest, FailedHandleClosesTheTable) {
    Faults faults;
    faults.newHandleFails = true;
    Session session(plugin, faults);
    EXPECT_EQ(session.GlobalSetup(), HxErrOutOfMemory);
    EXPECT_FALSE(session.isSetUp());
    // Checked while the session is still alive, so it is the effect's own error path that closed
    // the table and not the session's destructor.
    EXPECT_EQ(Session::OpenStringTables(), tablesBefore);
    EXPECT_EQ(session.counts().closeStringTable, 1);
}

TEST_F(SessionTest, MalformedDescriptorsAreRefused) {
    for (int32_t d : {FakeDescriptorNullSlot, FakeDescriptorNoEntries, FakeDescriptorNoClosing,
                      FakeDescriptorNullText, FakeDescriptorZeroCount}) {
        // Set before the session exists, because the descriptor is used during GlobalSetup. Each
        // shape gets a new session, so no state carries over from the one before.
        fake->descriptor = d;
        Session session(plugin);
        EXPECT_EQ(session.GlobalSetup(), kHostErrBadArgument) << "descriptor " << d;
        EXPECT_EQ(Session::OpenStringTables(), tablesBefore) << "descriptor " << d;
    }
}

TEST_F(SessionTest, ParamStoreKeepsDeclarationsAndDefaults) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    // GlobalSetup alone declares nothing, so there are no defaults to hand out yet.
    EXPECT_THROW(session.Defaults(), HostError);
    ASSERT_EQ(session.ParamsSetup(), 0);
    // The layer at index 0 is the host's own entry; the effect adds the other 30, with ids 1 to 30
    // that match their index.
    ASSERT_EQ(session.declarations().size(), 31u);
    EXPECT_EQ(session.declarations()[0].kind, HxParamLayer);
    for (int i = 1; i < 31; ++i)
        EXPECT_EQ(session.declarations()[i].id, i);
    EXPECT_EQ(session.displayed(3).name, "Contextual Control");
    EXPECT_EQ(session.displayed(3).updates, 0);
    ParamValues values = session.Defaults();
    EXPECT_EQ(values[1].u.popup.value, 2);
    // Points and fixed sliders are 16.16 fixed point, so 50 << 16 stands for 50.0. The int slider
    // below holds the plain number.
    EXPECT_EQ(values[2].u.point.x, 50 << 16);
    EXPECT_EQ(values[2].u.point.y, 25 << 16);
    EXPECT_EQ(values[4].u.fixedSlider.value, 4 << 16);
    EXPECT_EQ(values[22].u.intSlider.value, 22);
    EXPECT_EQ(values[19].u.checkbox.value, 1);
    EXPECT_EQ(values[8].u.color.value.blue, 30);
    // Item lists and labels are the host's own copies: they outlive the string table.
    ASSERT_EQ(session.GlobalTeardown(), 0);
    // Teardown has closed the table by now, so a pointer into it would dangle here.
    EXPECT_STREQ(values[1].u.popup.items, "One|Two|Three");
    EXPECT_STREQ(values[19].u.checkbox.label, "Lightning Type");
    // A second ParamsSetup starts the store afresh.
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    // Appending to the old list would have given more than 31 entries.
    EXPECT_EQ(session.declarations().size(), 31u);
}

TEST_F(SessionTest, AddParamRefusesMalformedDefinitions) {
    // The fake spoils the declaration at index `at` in the way `mutation` says, and `code` is the
    // error that ParamsSetup must pass on.
    struct Case {
        int32_t mutation;
        int32_t at;
        HxErr code;
    };
    const Case cases[] = {
        {FakeMutateId, 4, kHostErrParamRefused},         {FakeMutateKind, 1, kHostErrParamRefused},
        {FakeMutateName, 30, kHostErrParamRefused},      {FakeMutatePopupItems, 2, kHostErrParamRefused},
        {FakeMutatePopupCount, 2, kHostErrParamRefused}, {FakeMutatePopupDefault, 26, kHostErrParamRefused},
        {FakeMutateIndex, 3, kHostErrParamRefused},      {FakeMutateNullDef, 5, kHostErrBadArgument},
    };
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    for (const Case& c : cases) {
        // One session serves all the cases, since each ParamsSetup starts the store afresh.
        fake->mutation = c.mutation;
        fake->mutateAt = c.at;
        EXPECT_EQ(session.ParamsSetup(), c.code) << "mutation " << c.mutation;
        // Declarations before the spoilt one stay and the spoilt one is not stored. With at = 4
        // the store holds the layer and parameters 1 to 3, which makes 4.
        EXPECT_EQ(session.declarations().size(), static_cast<size_t>(c.at)) << "mutation " << c.mutation;
        // The effect reports its parameter count only after all declarations were accepted.
        EXPECT_EQ(session.out().paramCount, 0) << "mutation " << c.mutation;
    }
}

TEST_F(SessionTest, RefusedDeclarationFault) {
    Faults faults;
    faults.refuseParamAt = 5;
    faults.refuseParamCode = 5;
    Session session(plugin, faults);
    ASSERT_EQ(session.GlobalSetup(), 0);
    EXPECT_EQ(session.ParamsSetup(), 5);
    // The fifth call is refused after four were accepted. With the layer at index 0 the store
    // holds 1 + 4 = 5 entries.
    EXPECT_EQ(session.counts().addParam, 5);
    EXPECT_EQ(session.declarations().size(), 5u);
    // Faults can be changed between commands. Zero turns this one off, and the same session then
    // sets up normally.
    session.faults().refuseParamAt = 0;
    EXPECT_EQ(session.ParamsSetup(), 0);
}

TEST_F(SessionTest, SuiteRecordsWhatTheHostDisplays) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    const ParamValues values = session.Defaults();
    // A change to parameter 1 makes the effect relabel parameter 3 through the suite, so the
    // result is visible in what the host displays.
    EXPECT_EQ(session.ParamChanged(values, 1), 0);
    EXPECT_EQ(session.displayed(3).name, "Relabelled");
    EXPECT_EQ(session.displayed(3).uiFlags, 32);
    EXPECT_EQ(session.displayed(3).updates, 1);
    EXPECT_TRUE(session.redrawRequested());
    // Each suite taken must be given back within the same command.
    EXPECT_EQ(session.counts().acquireSuite, 1);
    EXPECT_EQ(session.counts().releaseSuite, 1);
    // Cleared so that the flag checked below can only come from UpdateParamsUI.
    session.ClearRedraw();
    EXPECT_EQ(session.UpdateParamsUI(values), 0);
    EXPECT_EQ(session.displayed(3).updates, 2);
    EXPECT_TRUE(session.redrawRequested());
    // An index outside the parameters is refused and recorded nowhere.
    fake->relabelIndex = 31;
    // The effect ignores the refusal and returns 0. The counter includes refused calls, so it goes
    // to 3 while parameter 3 stays at 2 updates.
    EXPECT_EQ(session.UpdateParamsUI(values), 0);
    EXPECT_EQ(session.counts().updateParamUI, 3);
    EXPECT_EQ(session.displayed(3).updates, 2);
    EXPECT_THROW(session.displayed(31), HostError);
    EXPECT_THROW(session.displayed(-1), HostError);
}

TEST_F(SessionTest, SuiteFaultsLeaveTheDisplayUnchanged) {
    struct Case {
        const char* what;
        Faults faults;
    };
    // Three separate ways to be left without a suite: no broker in the input record, a broker that
    // yields no table, and a broker that returns an error.
    Faults noBroker, noTable, refused;
    noBroker.noSuiteBroker = true;
    noTable.suiteYieldsNoTable = true;
    refused.acquireSuiteCode = 9;
    const Case cases[] = {{"no broker", noBroker}, {"no table", noTable}, {"refused", refused}};
    for (const Case& c : cases) {
        Session session(plugin, c.faults);
        ASSERT_EQ(session.GlobalSetup(), 0);
        ASSERT_EQ(session.ParamsSetup(), 0);
        // The command itself still succeeds. The effect reports the problem through the error
        // message flag and leaves the label alone.
        EXPECT_EQ(session.ParamChanged(session.Defaults(), 3), 0) << c.what;
        EXPECT_EQ(session.displayed(3).updates, 0) << c.what;
        EXPECT_EQ(session.displayed(3).name, "Contextual Control") << c.what;
        EXPECT_NE(session.out().flags & HxOutFlagDisplayErrorMessage, 0u) << c.what;
        // Of the three faults, only the missing broker shows in the input record. The other two
        // appear once the suite is requested.
        EXPECT_EQ(session.in().suites == nullptr, c.faults.noSuiteBroker) << c.what;
    }
}

TEST_F(SessionTest, ServicesRefuseHostileArguments) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    ASSERT_EQ(session.Command(FAKE_HOSTILE_COMMAND), 0);
    // `index` is the slot in which the fake stored the outcome of one bad call. Most values are
    // error codes; the rows with 1 are yes or no answers from the fake, such as whether a slot was
    // cleared.
    struct Expect {
        int index;
        HxErr value;
        const char* what;
    };
    const Expect expected[] = {
        {0, kHostErrNotNow, "AddParam outside ParamsSetup"},
        {1, kHostErrBadArgument, "AddParam with a foreign effect reference"},
        {2, kHostErrBadArgument, "CopyImage into an image that is not the output"},
        {3, kHostErrBadArgument, "FillImage of an image that is not the output"},
        {4, kHostErrImageMismatch, "FillImage of an area outside the output"},
        {5, kHostErrImageMismatch, "CopyImage of an inverted area"},
        {6, kHostErrBadArgument, "CopyImage without a source"},
        {7, kHostErrBadArgument, "SampleLayerPixel without a pixel"},
        {8, kHostErrBadArgument, "SampleLayerPixel without a request"},
        {9, 0, "the refused sample's pixel is cleared"},
        {10, kHostErrBadArgument, "PollAbort with a foreign effect reference"},
        {11, kHostErrBadArgument, "OpenStringTable without a slot"},
        {12, kHostErrBadArgument, "OpenStringTable of an empty slot"},
        {13, 1, "CloseStringTable leaves a foreign slot alone"},
        {14, 1, "NewHandle of an absurd size gives nothing"},
        {15, kHostErrBadArgument, "AcquireSuite without an out slot"},
        {16, kHostErrUnknownSuite, "AcquireSuite of another version"},
        {17, 1, "the refused suite's slot is cleared"},
        {18, kHostErrBadArgument, "ReleaseSuite of a suite not held"},
        {19, 0, "PrintMessage of a null format gives an empty text"},
        {20, 0, "CopyMessage of a null text gives an empty text"},
    };
    // The table has 21 rows with indexes 0 to 20. Asserting the count first ensures that no row
    // reads a slot the fake never filled.
    ASSERT_EQ(fake->hostileCount, 21);
    for (const Expect& e : expected)
        EXPECT_EQ(fake->hostile[e.index], e.value) << e.what;
    // The doubly disposed and foreign handles changed nothing: the fixture sees the balance.
}

TEST_F(SessionTest, IgnoredCommandsLeaveTheOutputRecordAlone) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    for (int32_t command : {2, 5, 10, 12, 15, 1000, -1, INT32_MIN}) {
        // Known values are written first, so that a command which merely cleared or rewrote the
        // record would be noticed. The message has no terminating zero after this, which is why it
        // is compared with memcmp below.
        std::memset(session.out().message, 'Z', HX_MESSAGE_SIZE);
        session.out().flags = 0x1234;
        // A copy, while `after` is a reference to the live record. Two references would compare
        // the record with itself.
        const HxOutData before = session.out();
        EXPECT_EQ(session.Command(command), 0) << command;
        const HxOutData& after = session.out();
        EXPECT_EQ(after.version, before.version) << command;
        EXPECT_EQ(after.flags, before.flags) << command;
        EXPECT_EQ(after.flags2, before.flags2) << command;
        EXPECT_EQ(after.globalData, before.globalData) << command;
        EXPECT_EQ(after.paramCount, before.paramCount) << command;
        EXPECT_EQ(std::memcmp(after.message, before.message, HX_MESSAGE_SIZE), 0) << command;
    }
}

TEST_F(SessionTest, ValuesAreCheckedAtTheBoundary) {
    Session session(plugin);
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.ParamsSetup(), 0);
    ParamValues values = session.Defaults();
    // One value short of the 31 declared.
    ParamValues shorter(values.begin(), values.end() - 1);
    EXPECT_THROW(session.UpdateParamsUI(shorter), HostError);
    ParamValues wrongKind = values;
    // Point is a valid kind but not the one declared at index 6. The next case uses a number that
    // is no known kind at all.
    wrongKind[6].kind = HxParamPoint;
    EXPECT_THROW(session.UpdateParamsUI(wrongKind), HostError);
    ParamValues unknownKind = values;
    unknownKind[6].kind = 3;
    EXPECT_THROW(session.UpdateParamsUI(unknownKind), HostError);
    ParamValues badName = values;
    // Fills the whole array and leaves no terminating zero, so reading the name as a string would
    // run past its end.
    std::memset(badName[3].name, 'x', HX_PARAM_NAME_SIZE);
    EXPECT_THROW(session.UpdateParamsUI(badName), HostError);
    // Valid indexes are 0 to 30; both neighbours of that range are tried.
    EXPECT_THROW(session.ParamChanged(values, 31), HostError);
    EXPECT_THROW(session.ParamChanged(values, -1), HostError);
    // The effect updates the display on both commands used here, so a count of zero shows that the
    // refused values never reached it.
    EXPECT_EQ(session.counts().updateParamUI, 0);
}

}  // namespace
}  // namespace skyfork::standalone
