// The string table the effect hands to the host at global set-up, and its texts
// as they come back translated through a catalogue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/plugin_fixture.h"
#include "support/recording_host.h"

namespace skyfork::test {
namespace {

// Default texts by index; entry 0 is checked on its own.
const char* const kDefaults[38] = {
    nullptr,
    "Lightning Type",
    "Direction|Strike|Breaking|Bouncey|(-|Omni|Anywhere|Vertical|Two-Way Strike",
    "Origin",
    "Contextual Control",
    "Conductivity State",
    "Core Settings",
    "Core Radius",
    "Core Opacity",
    "Core Color",
    "Glow Settings",
    "Glow Radius",
    "Glow Opacity",
    "Glow Color",
    "Alpha Obstacle",
    "Turbulence",
    "Forking",
    "Decay",
    "",
    "Decay Main Core",
    "",
    "Composite on Original",
    "Expert Settings",
    "Complexity",
    "Min. Forkdistance",
    "Termination Threshold",
    "",
    "Main Core Collision Only",
    "Fractal Type",
    "Linear|Semi Linear|Spline",
    "Core Drain",
    "Fork Strength",
    "Fork Variation",
    "Failed to acquire suite.",
    "Direction",
    "Outer Radius",
    "Not in Use",
    "Failed to release suite.",
};

// Pads the index to four digits: Key(7) ends in "0007". The result has 24 characters for a
// four-digit index, so it fits the buffer with its terminator.
std::string Key(int index) {
    char key[32];
    std::snprintf(key, sizeof key, "$$$/HX/Skyfork/LStr/%04d", index);
    return key;
}

// Runs global set-up on a recording host and keeps the descriptor the effect handed over. The
// fatal checks in SetUp stop a test before its body runs, so the tests may use d without testing
// it again.
class StringTableDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
        ASSERT_NE(host.descriptor, nullptr);
        d = host.descriptor;
    }
    RecordingHost host;
    const StringTableDescriptor* d = nullptr;
};

TEST_F(StringTableDescriptorTest, NamesTheTableAndCountsTheClosingEntry) {
    EXPECT_STREQ(d->identifier, "QRBL_Skyfork_2");
    // 38 texts, indices 0 to 37, and the closing entry at index 38.
    EXPECT_EQ(d->count, 39u);
    ASSERT_NE(d->entries, nullptr);
    static_assert(sizeof(StringTableDescriptor) == 24, "three 8-byte fields");
    static_assert(sizeof(StringTableEntry) == 32, "a text pointer and 24 bytes");
}

TEST_F(StringTableDescriptorTest, EveryEntryIsItsKeyThenTheDefaultText) {
    for (int i = 0; i < 38; ++i) {
        const StringTableEntry& e = d->entries[i];
        ASSERT_NE(e.text, nullptr) << "entry " << i;
        const std::string text = e.text;
        const std::string key = Key(i) + "=";
        // Fatal on purpose: the substr below cuts at the key's length and makes sense only if the
        // text begins with the key.
        ASSERT_EQ(text.compare(0, key.size(), key), 0) << "entry " << i << ": " << text;
        // Entry 0 has no default in the list, and comparing with its null pointer would not be
        // valid; its text has a test of its own.
        if (i > 0) {
            EXPECT_EQ(text.substr(key.size()), kDefaults[i]) << "entry " << i;
        }
        EXPECT_EQ(e.reserved[0], 0u) << "entry " << i;
        EXPECT_EQ(e.reserved[1], 0u) << "entry " << i;
        EXPECT_EQ(e.reserved[2], 0u) << "entry " << i;
    }
    // An entry without a default still carries its key and the equals sign; its text pointer is
    // not null, which would mark the closing entry.
    for (int empty : {18, 20, 26}) {
        EXPECT_STREQ(d->entries[empty].text, (Key(empty) + "=").c_str());
    }
    // entry 34 is its own text, though it reads like the first item of entry 2
    EXPECT_NE(d->entries[34].text, d->entries[2].text);
}

TEST_F(StringTableDescriptorTest, TheAboutTextIsAFormatWithOneEqualsSign) {
    const std::string text = d->entries[0].text;
    // Drops the key and its equals sign; what is left is the text used when no translation exists.
    const std::string rest = text.substr(Key(0).size() + 1);
    EXPECT_EQ(rest.find('='), std::string::npos) << rest;
    // rfind with position 0 matches at the start and nowhere else. This opening is 27 characters
    // long, 17 up to the second %ld and 5 for each marker, which is where the notice below begins.
    EXPECT_EQ(rest.rfind("Skyfork, v%ld.%ld#{cr}#{cr}", 0), 0u) << rest;
    const std::string tail = "#{cr}#{cr}Create lightning bolts.";
    // Fatal because the lengths are unsigned: with a shorter text the subtraction below would wrap
    // around.
    ASSERT_GT(rest.size(), tail.size());
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
    // the notice between the markers: text only, no conversions beyond the version
    const std::string notice = rest.substr(27, rest.size() - 27 - tail.size());
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(notice.find('%'), std::string::npos) << notice;
    EXPECT_EQ(notice.find("#{cr}"), std::string::npos) << notice;
}

TEST_F(StringTableDescriptorTest, TheClosingEntryHasNoTextAndTwoAllOnesWords) {
    const StringTableEntry& closing = d->entries[38];
    EXPECT_EQ(closing.text, nullptr);
    EXPECT_EQ(closing.reserved[0], ~static_cast<uint64_t>(0));
    EXPECT_EQ(closing.reserved[1], ~static_cast<uint64_t>(0));
    EXPECT_EQ(closing.reserved[2], 0u);
}

TEST(StringTable, GetStringIsAskedWithTheTableHandleAndTwoZeros) {
    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    ASSERT_EQ(host.Send(CmdParamsSetup), 0);
    ASSERT_EQ(host.Send(CmdAbout), 0);
    // The loop below would pass without checking anything if no string had been asked for.
    ASSERT_FALSE(host.stringTables.empty());
    for (size_t i = 0; i < host.stringTables.size(); ++i) {
        EXPECT_EQ(host.stringTables[i], &host.tableToken) << "request " << i;
        EXPECT_EQ(host.stringReserved[i], 0) << "request " << i;
    }
}

TEST(StringTable, TextsComeBackThroughTheCatalogue) {
    // Leaves most entries out, so the session must mix translated texts with defaults.
    const std::string json = R"({
        "$$$/HX/Skyfork/LStr/0000": "Blitz v%ld.%ld#{cr}Gewitter",
        "$$$/HX/Skyfork/LStr/0001": "Blitzart",
        "$$$/HX/Skyfork/LStr/0002": "A|B|C|D|(-|F|G|H|I",
        "$$$/HX/Skyfork/LStr/0019": "Hauptkern abklingen",
        "$$$/HX/Skyfork/LStr/0025": "Ein sehr langer Name, der nicht in das Feld passt",
        "$$$/HX/Skyfork/LStr/0034": "Richtung"
    })";
    standalone::Session session(TestPlugin());
    session.LoadCatalogueText(json, "test catalogue");
    ASSERT_EQ(session.GlobalSetup(), 0);
    ASSERT_EQ(session.About(), 0);
    // The two version numbers go into the translated format, while the #{cr} marker reaches the
    // message as it stands.
    EXPECT_STREQ(session.out().message, "Blitz v1.1#{cr}Gewitter");
    ASSERT_EQ(session.ParamsSetup(), 0);
    const auto& d = session.declarations();
    ASSERT_EQ(d.size(), 31u);
    EXPECT_STREQ(d[1].name, "Blitzart");
    EXPECT_STREQ(d[1].u.popup.items, "A|B|C|D|(-|F|G|H|I");
    // For this checkbox the translated text arrives in the label, not in the name field.
    EXPECT_STREQ(d[19].u.checkbox.label, "Hauptkern abklingen");
    // Parameter 24 takes text 25, so the indices of parameters and texts do not run in step. The
    // name is cut to 31 characters.
    EXPECT_STREQ(d[24].name,
                 std::string("Ein sehr langer Name, der nicht in das Feld passt").substr(0, 31).c_str());
    EXPECT_STREQ(d[2].name, "Origin");  // untranslated: the default, never the key

    standalone::ParamValues values = session.Defaults();
    values[1].u.popup.value = 1;
    ASSERT_EQ(session.UpdateParamsUI(values), 0);
    // Type 1 takes its label from text 34. The first item of text 2 is "A" in this catalogue, so a
    // label cut from the popup list would be noticed.
    EXPECT_EQ(session.displayed(3).name, "Richtung");  // entry 34, not the first item of 2
}

TEST(StringTable, AHostileCatalogueIsShownLiterallyAndChangesNothingElse) {
    const std::string longText(5000, 'x');
    const std::string json = R"({
        "$$$/HX/Skyfork/LStr/0000": "%s%s%n%s",
        "$$$/HX/Skyfork/LStr/0001": "%n%n%s%s%s%s",
        "$$$/HX/Skyfork/LStr/0033": "%s%n%p%ld%ld%ld%ld%ld%ld",
        "$$$/HX/Skyfork/LStr/0037": "%n%s%99999d%ld",
        "$$$/HX/Skyfork/LStr/0035": ")" +
                             longText + R"(",
        "$$$/HX/Skyfork/LStr/0004": ")" +
                             longText + R"("
    })";
    standalone::Faults faults;
    // Without a broker the parameter command fails to get its suite, which brings the catalogue's
    // error texts into the out message.
    faults.noSuiteBroker = true;
    standalone::Session session(TestPlugin(), faults);
    session.LoadCatalogueText(json, "hostile catalogue");
    ASSERT_EQ(session.GlobalSetup(), 0);
    const HxHandle globalData = session.globalData();

    ASSERT_EQ(session.About(), 0);
    // Conversions other than the expected version pair are not carried out; the text appears
    // character by character.
    EXPECT_STREQ(session.out().message, "%s%s%n%s");
    // The neighbouring out fields must keep their values, which shows that neither a conversion
    // nor an overlong text wrote beyond the message.
    EXPECT_EQ(session.out().version, 0u);
    EXPECT_EQ(session.out().flags, 0u);
    EXPECT_EQ(session.out().flags2, 0u);
    EXPECT_EQ(session.out().paramCount, 0);
    EXPECT_EQ(session.out().globalData, globalData);

    ASSERT_EQ(session.ParamsSetup(), 0);
    const auto& d = session.declarations();
    ASSERT_EQ(d.size(), 31u);
    EXPECT_STREQ(d[1].name, "%n%n%s%s%s%s");
    // The 5000 characters of text 4 are cut to the same 31 as any other name.
    EXPECT_EQ(std::strlen(d[3].name), 31u);
    EXPECT_EQ(session.out().paramCount, 31);

    standalone::ParamValues values = session.Defaults();
    // Type 6 takes text 35, the second overlong one. It cannot be shown while the broker is absent
    // and is checked once the broker is back.
    values[1].u.popup.value = 6;
    ASSERT_EQ(session.ParamChanged(values, 1), 0);
    // The search is bounded by the buffer, so a message without a terminator yields
    // HX_MESSAGE_SIZE and fails the next check instead of being read past its end.
    const size_t length = strnlen(session.out().message, HX_MESSAGE_SIZE);
    ASSERT_LT(length, static_cast<size_t>(HX_MESSAGE_SIZE));
    // Text 37 begins with "%n" and text 33 with "%s", so this also shows that the release message
    // is the one left.
    EXPECT_EQ(std::string(session.out().message).find("%n"), 0u) << session.out().message;
    EXPECT_EQ(session.out().flags, 0x100u | 0x20000u);
    EXPECT_EQ(session.out().globalData, globalData);
    EXPECT_EQ(session.in().globalData, globalData);

    // The same session goes on with a working broker, so the earlier failure must not stop the
    // label from getting through.
    faults.noSuiteBroker = false;
    session.faults() = faults;
    ASSERT_EQ(session.ParamChanged(values, 1), 0);
    EXPECT_EQ(session.displayed(3).name, longText.substr(0, 31));
    ASSERT_EQ(session.GlobalTeardown(), 0);
    // These counts belong to the class and not to one session, so zero also requires that earlier
    // tests have given back their handles and tables.
    EXPECT_EQ(standalone::Session::LiveHandles(), 0);
    EXPECT_EQ(standalone::Session::OpenStringTables(), 0);
}

}  // namespace
}  // namespace skyfork::test
