/*
 * Describes the effect's controls to the host by walking kParamTable and turning each row into one
 * HxParamDef. DeclareParams fills the common fields and looks up the texts, FillValue writes the
 * part of the union that belongs to the row's kind, and AddParam submits the record. Names and
 * texts come from the string table, so global set-up has to run first.
 */
#include "params/declare.h"

#include "base/effect_globals.h"
#include "base/host_services.h"
#include "params/param_table.h"

namespace skyfork {
namespace {

// Stands in for an item list or label the host had no text for, so that the
// host never receives a null text where a text belongs.
constexpr const char* kNoText = "";

const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : kNoText;
}

// Current value and default start out equal. Numbers are copied unscaled, so a row must already
// hold them in the units of its field.
void FillValue(const ParamRow& row, const char* text, HxParamDef& def) {
    switch (row.kind) {
        case HxParamPopup: {
            HxPopupValue& v = def.u.popup;
            v.value = row.dflt;
            v.itemCount = row.itemCount;
            // The default is narrowed to 16 bits here and to 8 bits for a checkbox, so the row's
            // value must fit.
            v.dflt = static_cast<int16_t>(row.dflt);
            // Only the pointer is stored, so the text must stay valid until AddParam returns.
            v.items = text;
            break;
        }
        case HxParamPoint: {
            HxPointValue& v = def.u.point;
            v.x = row.defaultX;
            v.y = row.defaultY;
            v.restrictToLayer = row.restrictToLayer;
            v.xDefault = row.defaultX;
            v.yDefault = row.defaultY;
            break;
        }
        case HxParamFixedSlider: {
            HxFixedSliderValue& v = def.u.fixedSlider;
            v.value = row.dflt;
            v.validMin = row.validMin;
            v.validMax = row.validMax;
            v.sliderMin = row.sliderMin;
            v.sliderMax = row.sliderMax;
            v.dflt = row.dflt;
            v.precision = row.precision;
            v.displayFlags = row.displayFlags;
            break;
        }
        case HxParamIntSlider: {
            HxIntSliderValue& v = def.u.intSlider;
            v.value = row.dflt;
            v.validMin = row.validMin;
            v.validMax = row.validMax;
            v.sliderMin = row.sliderMin;
            v.sliderMax = row.sliderMax;
            v.dflt = row.dflt;
            break;
        }
        case HxParamCheckbox: {
            HxCheckboxValue& v = def.u.checkbox;
            v.value = row.dflt;
            v.dflt = static_cast<uint8_t>(row.dflt);
            v.label = text;
            break;
        }
        case HxParamColor:
            def.u.color.value = row.color;
            def.u.color.dflt = row.color;
            break;
        default:
            break;  // group start: no value part
    }
}

}  // namespace

HxErr DeclareParams(HxInData* in, HxOutData* out, HxParamList /*params*/) {
    HxParamDef def{};
    for (const ParamRow& row : kParamTable) {
        // A group end changes only id and kind; name, flags and value part remain those of the row
        // before it. Other rows start from a cleared record, so nothing leaks from one kind's
        // union part into another's.
        if (row.kind == HxParamGroupEnd) {
            def.id = row.id;
            def.kind = row.kind;
        } else {
            def = HxParamDef{};
            def.id = row.id;
            def.kind = row.kind;
            def.flags = row.flags;
            CopyMessage(in, def.name, sizeof def.name, TableString(in, row.nameString));
            const char* text = nullptr;
            // A negative textString means the row has no text. Popup and checkbox rows pass the
            // text on, so they need an index of 0 or more to avoid a null.
            if (row.textString >= 0) text = TextOrEmpty(TableString(in, row.textString));
            FillValue(row, text, def);
        }
        HxErr error = AddParam(in, &def);
        if (error != HxErrNone) return error;
    }
    // The count is a constant, not tallied by the loop, so it must match the rows of kParamTable.
    out->paramCount = ParamCount;
    return HxErrNone;
}

}  // namespace skyfork
