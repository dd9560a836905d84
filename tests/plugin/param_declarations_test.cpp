// The thirty parameter declarations as the host receives them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/plugin_fixture.h"
#include "support/recording_host.h"

namespace skyfork::test {
namespace {

constexpr int32_t W(int32_t whole) {
    // W(50) is 3276800, or 0x320000. The argument has to stay within -32768 to 32767, as a larger
    // one overflows the 32-bit word.
    return whole * 65536;
}  // a whole number as 16.16

// One flat record serves every kind of parameter; fields a kind does not use are zero or null. The
// helpers below fill it by position, so adding or moving a field means changing all of them.
struct Row {
    int id;
    int32_t kind;
    const char* name;
    int32_t flags;
    // sliders (words of their kind)
    int32_t validMin, validMax, sliderMin, sliderMax, dflt;
    // For the slider rows, displayFlags is 1 where the helper's `percent` argument is 1, as for
    // the opacities.
    int16_t precision, displayFlags;
    // popup: items and count; checkbox: label
    const char* text;
    int16_t itemCount;
    // point: restrict byte and default percentages (16.16)
    uint8_t restrict;
    // Already converted to 16.16 words, so they compare directly with what the host receives.
    int32_t px, py;
    // colour default: alpha, red, green, blue
    uint8_t a, r, g, b;
};

Row Popup(int id, const char* name, const char* items, int16_t count, int32_t flags) {
    // The 1 is the default choice: popup values count from one, not zero.
    return {id, HxParamPopup, name, flags, 0, 0, 0, 0, 1, 0, 0, items, count, 0, 0, 0, 0, 0, 0, 0};
}
Row Point(int id, const char* name, uint8_t restrict, int px, int py) {
    // Whole percentages go in and are converted here: 45 becomes 45 * 65536 = 2949120. Both points
    // carry the flag 0x40.
    return {id, HxParamPoint, name, 0x40,     0,     0,     0, 0, 0, 0,
            0,  nullptr,      0,    restrict, W(px), W(py), 0, 0, 0, 0};
}
Row Fixed(int id, const char* name, int32_t vmin, int32_t vmax, int32_t smin, int32_t smax, int32_t dflt,
          int16_t precision, int16_t percent, int32_t flags) {
    // Limits and default are taken as finished 16.16 words, not whole numbers, because some are
    // fractions, such as 0x8000 for 0.5.
    return {id,      HxParamFixedSlider,
            name,    flags,
            vmin,    vmax,
            smin,    smax,
            dflt,    precision,
            percent, nullptr,
            0,       0,
            0,       0,
            0,       0,
            0,       0};
}
Row Integer(int id, const char* name, int32_t vmin, int32_t vmax, int32_t smin, int32_t smax, int32_t dflt) {
    // Limits here are plain integers; passing them through W() would make them 65536 times too
    // large.
    return {id, HxParamIntSlider, name, 0, vmin, vmax, smin, smax, dflt, 0,
            0,  nullptr,          0,    0, 0,    0,    0,    0,    0,    0};
}
Row Checkbox(int id, const char* label) {
    // The name is expected to be empty; the visible text is the label, a separate string.
    return {id, HxParamCheckbox, "", 0, 0, 0, 0, 0, 0, 0, 0, label, 0, 0, 0, 0, 0, 0, 0, 0};
}
Row Color(int id, const char* name, uint8_t a, uint8_t r, uint8_t g, uint8_t b, int32_t flags) {
    return {id, HxParamColor, name, flags, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, a, r, g, b};
}
Row Group(int id, const char* name) {
    return {id, HxParamGroupStart, name, 0x20, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
}
Row End(int id) {
    // A group end has no expectation of its own. The null name is not compared, because the test
    // handles this kind before it looks at names.
    return {id, HxParamGroupEnd, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Listed in declaration order, so parameter N is at index N - 1. In the words not written with
// W(), 0x4000 is 0.25, 0x14000 is 1.25 and 0x7FFF0000 is 32767. The "(-" entry of the first popup
// counts as an item, which makes nine and puts Omni at value 6.
const Row kRows[30] = {
    Popup(1, "Lightning Type", "Direction|Strike|Breaking|Bouncey|(-|Omni|Anywhere|Vertical|Two-Way Strike",
          9, 0x40),
    Point(2, "Origin", 1, 45, 5),
    Point(3, "Contextual Control", 0, 50, 95),
    Fixed(4, "Conductivity State", 0, 0x7FFF0000, 0, W(50), 0, 1, 0, 0x40),
    Group(5, "Core Settings"),
    Fixed(6, "Core Radius", 0, W(40), W(1), W(4), W(2), 1, 0, 0),
    Fixed(7, "Core Opacity", 0, W(100), 0, W(100), W(75), 1, 1, 0x20),
    Color(8, "Core Color", 255, 255, 255, 255, 0x20),
    End(9),
    Group(10, "Glow Settings"),
    Fixed(11, "Glow Radius", W(1), W(400), W(20), W(100), W(50), 1, 0, 0),
    Fixed(12, "Glow Opacity", 0, W(100), 0, W(100), W(50), 1, 1, 0),
    Color(13, "Glow Color", 255, 50, 50, 255, 0),
    End(14),
    Fixed(15, "Alpha Obstacle", W(-100), W(100), W(-10), W(10), 0, 2, 0, 0x20),
    Fixed(16, "Turbulence", 0, W(10), 0x8000, 0x14000, W(1), 2, 0, 0),
    Fixed(17, "Forking", 0, W(1), 0, W(1), 0x4000, 1, 1, 0),
    Fixed(18, "Decay", 0, W(100), 0, W(1), 0x4CCC, 2, 0, 0x20),
    Checkbox(19, "Decay Main Core"),
    Checkbox(20, "Composite on Original"),
    Group(21, "Expert Settings"),
    Integer(22, "Complexity", 1, 10, 1, 8, 6),
    Integer(23, "Min. Forkdistance", 8, 1024, 16, 256, 64),
    Fixed(24, "Termination Threshold", 0x4000, W(100), W(1), W(100), W(100), 1, 1, 0),
    Checkbox(25, "Main Core Collision Only"),
    Popup(26, "Fractal Type", "Linear|Semi Linear|Spline", 3, 0),
    Fixed(27, "Core Drain", 0, W(100), 0, W(100), 0, 1, 1, 0),
    Fixed(28, "Fork Strength", 0, W(100), 0, W(100), W(70), 1, 1, 0),
    Fixed(29, "Fork Variation", 0, W(100), 0, W(100), W(20), 1, 1, 0),
    End(30),
};

bool AllZero(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // An empty range counts as zero, so a name that filled its whole array would pass the check of
    // its tail.
    for (size_t i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

// What the fixed and the integer slider records share, in the words of their kind.
template <typename Slider>
void ExpectSlider(const Slider& v, const Row& row) {
    const int id = row.id;
    EXPECT_EQ(v.validMin, row.validMin) << "parameter " << id;
    EXPECT_EQ(v.validMax, row.validMax) << "parameter " << id;
    EXPECT_EQ(v.sliderMin, row.sliderMin) << "parameter " << id;
    EXPECT_EQ(v.sliderMax, row.sliderMax) << "parameter " << id;
    EXPECT_EQ(v.dflt, row.dflt) << "parameter " << id;
    // A new parameter starts at its default, so both fields must hold the same word.
    EXPECT_EQ(v.value, row.dflt) << "parameter " << id;
    // Checks the full text arrays, not just their first character, so leftovers from an earlier
    // declaration would show.
    EXPECT_TRUE(AllZero(v.valueText, HX_PARAM_TEXT_SIZE)) << "parameter " << id;
    EXPECT_TRUE(AllZero(v.description, HX_PARAM_TEXT_SIZE)) << "parameter " << id;
}

// The value part of a declaration against its row; `def` is as the host holds it.
void ExpectValue(const Row& row, const HxParamDef& def) {
    const int id = row.id;
    // Chosen by the expected kind, since that decides which member of the union has meaning. The
    // caller has already compared def.kind, without stopping on a mismatch.
    switch (row.kind) {
        case HxParamPopup: {
            const HxPopupValue& v = def.u.popup;
            EXPECT_EQ(v.value, 1) << "parameter " << id;
            EXPECT_EQ(v.dflt, 1) << "parameter " << id;
            EXPECT_EQ(v.itemCount, row.itemCount) << "parameter " << id;
            // Compares the text itself: the items are a pointer in the record, so it must still be
            // readable after the command has returned.
            EXPECT_STREQ(v.items, row.text) << "parameter " << id;
            break;
        }
        case HxParamPoint: {
            const HxPointValue& v = def.u.point;
            EXPECT_EQ(v.xDefault, row.px) << "parameter " << id;
            EXPECT_EQ(v.yDefault, row.py) << "parameter " << id;
            EXPECT_EQ(v.x, row.px) << "parameter " << id;
            EXPECT_EQ(v.y, row.py) << "parameter " << id;
            EXPECT_EQ(v.restrictToLayer, row.restrict) << "parameter " << id;
            EXPECT_TRUE(AllZero(v.reserved, sizeof v.reserved)) << "parameter " << id;
            break;
        }
        case HxParamFixedSlider: {
            const HxFixedSliderValue& v = def.u.fixedSlider;
            ExpectSlider(v, row);
            EXPECT_EQ(v.precision, row.precision) << "parameter " << id;
            EXPECT_EQ(v.displayFlags, row.displayFlags) << "parameter " << id;
            break;
        }
        case HxParamIntSlider:
            ExpectSlider(def.u.intSlider, row);
            break;
        case HxParamCheckbox: {
            const HxCheckboxValue& v = def.u.checkbox;
            EXPECT_EQ(v.value, 0) << "parameter " << id;
            EXPECT_EQ(v.dflt, 0) << "parameter " << id;
            EXPECT_TRUE(AllZero(v.reserved, sizeof v.reserved)) << "parameter " << id;
            EXPECT_STREQ(v.label, row.text) << "parameter " << id;
            break;
        }
        case HxParamColor: {
            const HxColorValue& v = def.u.color;
            // The default and the current colour must both match the row, so the loop runs the
            // same four checks on each.
            for (const HxPixel& p : {v.dflt, v.value}) {
                EXPECT_EQ(p.alpha, row.a) << "parameter " << id;
                EXPECT_EQ(p.red, row.r) << "parameter " << id;
                EXPECT_EQ(p.green, row.g) << "parameter " << id;
                EXPECT_EQ(p.blue, row.b) << "parameter " << id;
            }
            break;
        }
        case HxParamGroupStart:
            // A group start carries no value, so the whole union must be clear, with nothing left
            // from the parameter declared before it.
            EXPECT_TRUE(AllZero(&def.u, sizeof def.u)) << "parameter " << id;
            break;
        default:
            // Catches a kind added to the table without checks. FAIL returns from the function,
            // which is why this one has to be void. Group ends do not arrive here, as the caller
            // deals with them first.
            FAIL() << "parameter " << id << " has no expectation";
    }
}

TEST(ParamDeclarations, AllThirtyAsTheTableGivesThem) {
    auto session = StartSession();
    const auto& d = session->declarations();
    // Fatal, because the loop indexes up to 30. The 31 entries are the thirty declarations plus
    // entry 0, which the plug-in does not declare and kRows does not list.
    ASSERT_EQ(d.size(), 31u);
    EXPECT_EQ(session->out().paramCount, 31);
    for (const Row& row : kRows) {
        const HxParamDef& def = d[static_cast<size_t>(row.id)];
        SCOPED_TRACE("parameter " + std::to_string(row.id));
        EXPECT_EQ(def.id, row.id);
        EXPECT_EQ(def.kind, row.kind);
        EXPECT_EQ(def.uiFlags, 0);
        EXPECT_EQ(def.uiWidth, 0);
        EXPECT_EQ(def.uiHeight, 0);
        EXPECT_EQ(def.reserved, 0);
        // The search is bounded by the array, so a name without a terminator is reported here
        // instead of being read past its end.
        EXPECT_LE(strnlen(def.name, sizeof def.name), 31u);
        if (row.kind == HxParamGroupEnd) {
            // repeats the declaration before it, only id and kind changed
            const HxParamDef& before = d[static_cast<size_t>(row.id - 1)];
            EXPECT_STREQ(def.name, before.name);
            EXPECT_EQ(def.flags, before.flags);
            EXPECT_EQ(std::memcmp(&def.u, &before.u, sizeof def.u), 0);
            continue;
        }
        EXPECT_STREQ(def.name, row.name);
        EXPECT_EQ(def.flags, row.flags);
        ExpectValue(row, def);
        const size_t nameLength = std::strlen(def.name);
        // The bytes after the name must be zero as well: "Origin" follows the longer "Lightning
        // Type", whose tail would otherwise show up behind it.
        EXPECT_TRUE(AllZero(def.name + nameLength, sizeof def.name - nameLength));
    }
}

TEST(ParamDeclarations, DecayDefaultIsTheWord0x4CCC) {
    auto session = StartSession();
    const HxFixed word = session->declarations()[18].u.fixedSlider.dflt;
    // 0.3 * 65536 is 19660.8, and the expected word is the truncated 19660; rounding would give
    // 0x4CCD.
    EXPECT_EQ(word, 0x4CCC);
    // An exact comparison works here because dividing by a power of two loses nothing in a double.
    EXPECT_EQ(word / 65536.0, 0.29998779296875);
}

TEST(ParamDeclarations, EachIsAppendedAfterItsNameAndTextsAreFetched) {
    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    host.calls.clear();
    ASSERT_EQ(host.Send(CmdParamsSetup), 0);
    // One more than the thirty AddParam calls, because the count includes entry 0.
    EXPECT_EQ(host.out.paramCount, 31);
    ASSERT_EQ(host.added.size(), 30u);
    for (int32_t index : host.addIndices) {
        // The index -1 asks the host to append, so the order of the calls alone decides each
        // parameter's position.
        EXPECT_EQ(index, -1);
    }
    // the first declarations, call by call
    const std::vector<std::string> start = {"GetString 1", "CopyMessage", "GetString 2", "AddParam 1",
                                            "GetString 3", "CopyMessage", "AddParam 2",  "GetString 4",
                                            "CopyMessage", "AddParam 3"};
    ASSERT_GE(host.calls.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(host.calls.begin(), host.calls.begin() + 10), start);
    // a group end asks for no text; a checkbox fetches its label after its name
    const auto at = [&](const std::string& call) {
        for (size_t i = 0; i < host.calls.size(); ++i)
            if (host.calls[i] == call) return i;
        // A missing call gives the list's size. The checks below still fail if both calls are
        // missing, since the size cannot equal itself plus one.
        return host.calls.size();
    };
    EXPECT_EQ(at("AddParam 9"), at("AddParam 8") + 1);
    // Group ends use no string, so by parameter 19 the numbers have shifted: string 18 is its name
    // and string 19 its label. One call lies between the two, the copying of the name.
    EXPECT_EQ(at("GetString 19"), at("GetString 18") + 2);
    EXPECT_EQ(at("AddParam 19"), at("GetString 19") + 1);
    // the item list and label the host receives are the table's texts as fetched
    EXPECT_STREQ(host.added[0].u.popup.items,
                 "Direction|Strike|Breaking|Bouncey|(-|Omni|Anywhere|Vertical|Two-Way Strike");
    EXPECT_STREQ(host.added[18].u.checkbox.label, "Decay Main Core");
}

TEST(ParamDeclarations, ARefusedDeclarationEndsTheCommandWithItsCode) {
    struct Case {
        int refuseAt;
        HxErr code;
    };
    // Covers a middle, the first, the last and a checkbox declaration. The codes are arbitrary,
    // one of them negative, to show that the host's value is passed on as it is.
    for (const Case c : {Case{5, 5}, Case{1, 9}, Case{30, 1234}, Case{19, -3}}) {
        standalone::Faults faults;
        faults.refuseParamAt = c.refuseAt;
        faults.refuseParamCode = c.code;
        auto session = StartSession(false, faults);
        session->ResetCounts();
        EXPECT_EQ(session->ParamsSetup(), c.code) << "refused at " << c.refuseAt;
        // The refused call is counted too, and none may follow it: a refusal at 5 means exactly
        // five calls.
        EXPECT_EQ(session->counts().addParam, c.refuseAt) << "refused at " << c.refuseAt;
        // The count is written after the last declaration succeeds, so a command that stops early
        // must leave it at zero.
        EXPECT_EQ(session->out().paramCount, 0) << "refused at " << c.refuseAt;
        // Entry 0 plus the accepted declarations: refused at 5, that is 1 + 4 = 5.
        EXPECT_EQ(session->declarations().size(), static_cast<size_t>(c.refuseAt))
            << "refused at " << c.refuseAt;
    }
}

TEST(ParamDeclarations, MissingTextsDeclareEmptyOnes) {
    RecordingHost host;
    ASSERT_EQ(host.Send(CmdGlobalSetup), 0);
    // Set after set-up, so the table is open and valid and just its strings cannot be found,
    // unlike the case of a missing table.
    host.stringsMissing = true;
    ASSERT_EQ(host.Send(CmdParamsSetup), 0);
    ASSERT_EQ(host.added.size(), 30u);
    EXPECT_STREQ(host.added[0].name, "");
    // Missing texts must become empty strings, not null pointers, because the host reads the item
    // list and the label through these pointers.
    ASSERT_NE(host.added[0].u.popup.items, nullptr);
    EXPECT_STREQ(host.added[0].u.popup.items, "");
    ASSERT_NE(host.added[18].u.checkbox.label, nullptr);
    EXPECT_STREQ(host.added[18].u.checkbox.label, "");
}

}  // namespace
}  // namespace skyfork::test
