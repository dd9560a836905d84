/*
 * Builds a table of 31 parameter definitions once and hands out a reference to it. Small helpers
 * each fill one kind of definition on top of a zeroed base, and the builder places them so that a
 * definition's position equals its id. Fractions are stored as 16.16 fixed point. Item lists and
 * labels stay pointers to string literals, which live as long as the program.
 */
#include "declarations.h"

#include <cstring>

namespace skyfork::testing {
namespace {

// Converts to 16.16 fixed point, cutting off what does not fit: F(50) is 0x320000. The value must
// be below 32768, or the result leaves the range of int32_t.
constexpr int32_t F(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

HxParamDef Base(int32_t id, int32_t kind, const char* name, int32_t flags) {
    HxParamDef d{};
    d.id = id;
    d.kind = kind;
    // The copy stops one byte short of the array, and the braces above zeroed the rest, so even a
    // name that is too long stays terminated.
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.flags = flags;
    return d;
}

HxParamDef Fixed(int32_t id, const char* name, int32_t lo, int32_t hi, int32_t slo, int32_t shi, int32_t dflt,
                 int16_t precision, int16_t percent, int32_t flags) {
    HxParamDef d = Base(id, HxParamFixedSlider, name, flags);
    // The default is written twice, first as the current value and again after the limits, so a
    // new definition starts at its default.
    d.u.fixedSlider = HxFixedSliderValue{dflt, {}, {}, lo, hi, slo, shi, dflt, precision, percent};
    return d;
}

HxParamDef Int(int32_t id, const char* name, int32_t lo, int32_t hi, int32_t slo, int32_t shi, int32_t dflt) {
    HxParamDef d = Base(id, HxParamIntSlider, name, 0);
    d.u.intSlider = HxIntSliderValue{dflt, {}, {}, lo, hi, slo, shi, dflt};
    return d;
}

HxParamDef Popup(int32_t id, const char* name, int16_t count, const char* items, int32_t flags) {
    HxParamDef d = Base(id, HxParamPopup, name, flags);
    // Starts at item 1, which is also the default. `count` must equal the number of parts between
    // the bars in `items`; the pointer is stored as it is.
    d.u.popup = HxPopupValue{1, count, 1, items};
    return d;
}

HxParamDef Point(int32_t id, const char* name, double px, double py, uint8_t restrict) {
    HxParamDef d = Base(id, HxParamPoint, name, 0x40);
    d.u.point = HxPointValue{F(px), F(py), {}, restrict, F(px), F(py)};
    return d;
}

HxParamDef Checkbox(int32_t id, const char* label) {
    // The name stays empty, and the visible text goes into the label.
    HxParamDef d = Base(id, HxParamCheckbox, "", 0);
    d.u.checkbox = HxCheckboxValue{0, 0, {}, label};
    return d;
}

HxParamDef Color(int32_t id, const char* name, HxPixel c, int32_t flags) {
    HxParamDef d = Base(id, HxParamColor, name, flags);
    d.u.color = HxColorValue{c, c};
    return d;
}

// Copies the preceding definition whole and changes only the id and kind, so a group end keeps the
// name, flags and value of its neighbour. That neighbour must therefore be filled in first.
HxParamDef GroupEnd(const HxParamDef& before, int32_t id) {
    HxParamDef d = before;
    d.id = id;
    d.kind = HxParamGroupEnd;
    return d;
}

std::vector<HxParamDef> Build() {
    std::vector<HxParamDef> d(31);
    d[0] = Base(0, HxParamLayer, "", 0);
    // The "(-" entry counts as an item too, which makes nine.
    d[1] = Popup(1, "Lightning Type", 9,
                 "Direction|Strike|Breaking|Bouncey|(-|Omni|Anywhere|Vertical|Two-Way Strike", 0x40);
    d[2] = Point(2, "Origin", 45, 5, 1);
    d[3] = Point(3, "Contextual Control", 50, 95, 0);
    // The upper limit 0x7FFF0000 is 32767.0, the largest whole number in 16.16, while the slider
    // itself covers only 0 to 50.
    d[4] = Fixed(4, "Conductivity State", 0, 0x7FFF0000, 0, F(50), 0, 1, 0, 0x40);
    d[5] = Base(5, HxParamGroupStart, "Core Settings", 0x20);
    d[6] = Fixed(6, "Core Radius", 0, F(40), F(1), F(4), F(2), 1, 0, 0);
    d[7] = Fixed(7, "Core Opacity", 0, F(100), 0, F(100), F(75), 1, 1, 0x20);
    d[8] = Color(8, "Core Color", HxPixel{255, 255, 255, 255}, 0x20);
    d[9] = GroupEnd(d[8], 9);
    d[10] = Base(10, HxParamGroupStart, "Glow Settings", 0x20);
    d[11] = Fixed(11, "Glow Radius", F(1), F(400), F(20), F(100), F(50), 1, 0, 0);
    d[12] = Fixed(12, "Glow Opacity", 0, F(100), 0, F(100), F(50), 1, 1, 0);
    d[13] = Color(13, "Glow Color", HxPixel{255, 50, 50, 255}, 0);
    d[14] = GroupEnd(d[13], 14);
    d[15] = Fixed(15, "Alpha Obstacle", F(-100), F(100), F(-10), F(10), 0, 2, 0, 0x20);
    // The slider range 0x8000 to 0x14000 is 0.5 to 1.25.
    d[16] = Fixed(16, "Turbulence", 0, F(10), 0x8000, 0x14000, F(1), 2, 0, 0);
    d[17] = Fixed(17, "Forking", 0, F(1), 0, F(1), 0x4000, 1, 1, 0);
    // The default 0x4CCC is 0.3 cut to 16.16: 0.3 x 65536 = 19660.8, stored as 19660.
    d[18] = Fixed(18, "Decay", 0, F(100), 0, F(1), 0x4CCC, 2, 0, 0x20);
    d[19] = Checkbox(19, "Decay Main Core");
    d[20] = Checkbox(20, "Composite on Original");
    d[21] = Base(21, HxParamGroupStart, "Expert Settings", 0x20);
    d[22] = Int(22, "Complexity", 1, 10, 1, 8, 6);
    d[23] = Int(23, "Min. Forkdistance", 8, 1024, 16, 256, 64);
    d[24] = Fixed(24, "Termination Threshold", 0x4000, F(100), F(1), F(100), F(100), 1, 1, 0);
    d[25] = Checkbox(25, "Main Core Collision Only");
    d[26] = Popup(26, "Fractal Type", 3, "Linear|Semi Linear|Spline", 0);
    d[27] = Fixed(27, "Core Drain", 0, F(100), 0, F(100), 0, 1, 1, 0);
    d[28] = Fixed(28, "Fork Strength", 0, F(100), 0, F(100), F(70), 1, 1, 0);
    d[29] = Fixed(29, "Fork Variation", 0, F(100), 0, F(100), F(20), 1, 1, 0);
    d[30] = GroupEnd(d[29], 30);
    return d;
}

}  // namespace

const std::vector<HxParamDef>& TestDeclarations() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. Initialisation of a local static is thread-safe in C++.
    static const std::vector<HxParamDef> declarations = Build();
    return declarations;
}

}  // namespace skyfork::testing
