// The thirty parameter declarations, in the order they are made. Static data.
#pragma once

#include <array>
#include <cstdint>

#include "base/lightning_types.h"
#include "base/param_ids.h"
#include "base/string_ids.h"
#include "skyfork/host_api.h"

namespace skyfork {

// 16.16 word of a real number that the format holds exactly.
constexpr HxFixed Fx(double value) {
    // The cast drops any fraction toward zero, so a value without an exact 16.16 word would be
    // stored slightly low: 0.3 * 65536 is 19660.8 and becomes 19660. The values passed below come
    // out whole, such as 1.25 as 81920. The largest is 32767, giving 2147418112; 32768 would need
    // 2^31 and no longer fit a signed 32-bit word.
    return static_cast<HxFixed>(value * 65536.0);
}

// One declaration. Only the fields of its kind are read; the rest stay zero.
// A group end carries only id and kind: it repeats the declaration before it.
struct ParamRow {
    // One more than the row's index in kParamTable, so the row with id 1 sits at index 0.
    int32_t id = 0;
    int32_t kind = 0;
    int32_t nameString = -1;  // string index of the name; -1 for a group end
    int32_t textString = -1;  // popup item list or checkbox label; -1 for none
    int32_t flags = 0;
    // sliders: words of their kind (16.16 for fixed, plain for integer)
    int32_t validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0, dflt = 0;
    int16_t precision = 0;
    int16_t displayFlags = 0;
    int16_t itemCount = 0;               // popup
    uint8_t restrictToLayer = 0;         // point
    HxFixed defaultX = 0, defaultY = 0;  // point, percentages of the layer size
    HxPixel color{0, 0, 0, 0};           // colour default
};

// Builds a choice list; count is given apart from the item string and has to agree with the items
// in it.
constexpr ParamRow Popup(int32_t id, int32_t name, int32_t items, int16_t count, int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamPopup, r.nameString = name, r.textString = items, r.flags = flags;
    // dflt is declared among the slider fields but serves popups too. There is no argument for it:
    // every popup starts at value 1.
    r.itemCount = count, r.dflt = 1;
    return r;
}

constexpr ParamRow Point(int32_t id, int32_t name, uint8_t restrict, double xPercent, double yPercent,
                         int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamPoint, r.nameString = name, r.flags = flags;
    r.restrictToLayer = restrict, r.defaultX = Fx(xPercent), r.defaultY = Fx(yPercent);
    return r;
}

// Every number a 16.16 word.
constexpr ParamRow Fixed(int32_t id, int32_t name, HxFixed validMin, HxFixed validMax, HxFixed sliderMin,
                         HxFixed sliderMax, HxFixed dflt, int16_t precision, bool percent, int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamFixedSlider, r.nameString = name, r.flags = flags;
    // Each slider row in the table keeps validMin <= sliderMin <= dflt <= sliderMax <= validMax.
    // Nothing checks this at compile time, so keep the order when changing a number.
    r.validMin = validMin, r.validMax = validMax, r.sliderMin = sliderMin, r.sliderMax = sliderMax;
    r.dflt = dflt, r.precision = precision;
    // The flag leaves the words as they are and says nothing about their scale: forking runs from
    // 0 to 1 and core opacity from 0 to 100, both with the flag set. Code that reads a value has
    // to know the scale of its own row.
    r.displayFlags = percent ? int16_t(HxFixedDisplayPercent) : int16_t(0);
    return r;
}

// Takes the same numbers as Fixed but as plain integers, so a complexity of 6 is stored as 6.
// Fx(6) would also compile here and store 393216.
constexpr ParamRow Integer(int32_t id, int32_t name, int32_t validMin, int32_t validMax, int32_t sliderMin,
                           int32_t sliderMax, int32_t dflt, int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamIntSlider, r.nameString = name, r.flags = flags;
    r.validMin = validMin, r.validMax = validMax, r.sliderMin = sliderMin, r.sliderMax = sliderMax;
    r.dflt = dflt;
    return r;
}

// Takes two strings, the parameter's name and the label of the box. No default can be given; dflt
// stays 0.
constexpr ParamRow Checkbox(int32_t id, int32_t name, int32_t label, int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamCheckbox, r.nameString = name, r.textString = label, r.flags = flags;
    return r;
}

constexpr ParamRow Color(int32_t id, int32_t name, HxPixel dflt, int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamColor, r.nameString = name, r.flags = flags, r.color = dflt;
    return r;
}

constexpr ParamRow GroupStart(int32_t id, int32_t name, int32_t flags) {
    ParamRow r;
    r.id = id, r.kind = HxParamGroupStart, r.nameString = name, r.flags = flags;
    return r;
}

// nameString and textString keep their -1, which marks them as absent; 0 would not do, as it is
// not the marker for a missing string.
constexpr ParamRow GroupEnd(int32_t id) {
    ParamRow r;
    r.id = id, r.kind = HxParamGroupEnd;
    return r;
}

constexpr int32_t kReport = HxParamFlagReportChange;           // 0x40
// Set on the three group starts and also on four ordinary parameters: core opacity, core colour,
// alpha obstacle and decay.
constexpr int32_t kSupervised = HxParamFlagGroupOrSupervised;  // 0x20
// These two name the bool argument of Fixed, so that a row in the table shows which display it
// asks for.
constexpr bool kPercent = true;
constexpr bool kPlain = false;

// Id 0 has no row, hence ParamCount - 1 entries. A new parameter needs its id and its row at the
// same position, and a group's members must stay between its start and its end. A row too many
// does not compile; a row too few leaves a zeroed entry at the end, whose id 0 fails the check
// below.
constexpr std::array<ParamRow, ParamCount - 1> kParamTable = {
    Popup(ParamLightningType, StrLightningType, StrLightningTypeItems, kLightningTypeItems, kReport),
    Point(ParamOrigin, StrOrigin, 1, 45, 5, kReport),
    Point(ParamControl, StrContextualControl, 0, 50, 95, kReport),
    Fixed(ParamConductivityState, StrConductivityState, Fx(0), Fx(32767), Fx(0), Fx(50), Fx(0), 1, kPlain,
          kReport),
    GroupStart(ParamCoreGroupStart, StrCoreSettings, kSupervised),
    Fixed(ParamCoreRadius, StrCoreRadius, Fx(0), Fx(40), Fx(1), Fx(4), Fx(2), 1, kPlain, 0),
    Fixed(ParamCoreOpacity, StrCoreOpacity, Fx(0), Fx(100), Fx(0), Fx(100), Fx(75), 1, kPercent, kSupervised),
    Color(ParamCoreColor, StrCoreColor, HxPixel{255, 255, 255, 255}, kSupervised),
    GroupEnd(ParamCoreGroupEnd),
    GroupStart(ParamGlowGroupStart, StrGlowSettings, kSupervised),
    Fixed(ParamGlowRadius, StrGlowRadius, Fx(1), Fx(400), Fx(20), Fx(100), Fx(50), 1, kPlain, 0),
    Fixed(ParamGlowOpacity, StrGlowOpacity, Fx(0), Fx(100), Fx(0), Fx(100), Fx(50), 1, kPercent, 0),
    Color(ParamGlowColor, StrGlowColor, HxPixel{255, 50, 50, 255}, 0),
    GroupEnd(ParamGlowGroupEnd),
    Fixed(ParamAlphaObstacle, StrAlphaObstacle, Fx(-100), Fx(100), Fx(-10), Fx(10), Fx(0), 2, kPlain,
          kSupervised),
    Fixed(ParamTurbulence, StrTurbulence, Fx(0), Fx(10), Fx(0.5), Fx(1.25), Fx(1), 2, kPlain, 0),
    Fixed(ParamForking, StrForking, Fx(0), Fx(1), Fx(0), Fx(1), Fx(0.25), 1, kPercent, 0),
    // 0x4CCC is 19660/65536, not exactly 0.3
    Fixed(ParamDecay, StrDecay, Fx(0), Fx(100), Fx(0), Fx(1), 0x4CCC, 2, kPlain, kSupervised),
    Checkbox(ParamDecayMainCore, StrDecayMainCoreName, StrDecayMainCoreLabel, 0),
    Checkbox(ParamCompositeOnOriginal, StrCompositeName, StrCompositeLabel, 0),
    GroupStart(ParamExpertGroupStart, StrExpertSettings, kSupervised),
    Integer(ParamComplexity, StrComplexity, 1, 10, 1, 8, 6, 0),
    Integer(ParamMinForkDistance, StrMinForkDistance, 8, 1024, 16, 256, 64, 0),
    Fixed(ParamTerminationThreshold, StrTerminationThreshold, Fx(0.25), Fx(100), Fx(1), Fx(100), Fx(100), 1,
          kPercent, 0),
    Checkbox(ParamMainCoreCollisionOnly, StrCollisionOnlyName, StrCollisionOnlyLabel, 0),
    Popup(ParamFractalType, StrFractalType, StrFractalTypeItems, 3, 0),
    Fixed(ParamCoreDrain, StrCoreDrain, Fx(0), Fx(100), Fx(0), Fx(100), Fx(0), 1, kPercent, 0),
    Fixed(ParamForkStrength, StrForkStrength, Fx(0), Fx(100), Fx(0), Fx(100), Fx(70), 1, kPercent, 0),
    Fixed(ParamForkVariation, StrForkVariation, Fx(0), Fx(100), Fx(0), Fx(100), Fx(20), 1, kPercent, 0),
    GroupEnd(ParamExpertGroupEnd),
};

// Compares each id with its index plus one, so swapping two rows or skipping an id is found while
// compiling: the row at index 2 must carry id 3.
constexpr bool IdsFollowIndices() {
    for (size_t i = 0; i < kParamTable.size(); ++i)
        if (kParamTable[i].id != static_cast<int32_t>(i + 1)) return false;
    return true;
}
static_assert(IdsFollowIndices(), "a parameter's index is its declaration id");

}  // namespace skyfork
