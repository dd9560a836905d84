/*
 * Turns the host's parameter declarations into ParamInfo records and learns which labels a
 * parameter takes on as popups change. Declare fills params_, labels_ and relabelledBy_ together,
 * one slot per declaration, so it has to run before LearnLabels, which adds to the last two.
 * LearnLabels works through a ValueSet built on the model, varying its popups and noting the
 * labels that come back. LabelsOf and RelabelledBy then answer from what was noted, by declaration
 * index.
 */
#include "skyfork/standalone/effect_model.h"

#include <algorithm>
#include <cstring>

#include "skyfork/standalone/param_ids.h"
#include "skyfork/standalone/param_values.h"

namespace skyfork::standalone {
namespace {

ParamInfo InfoOf(const HxParamDef& def, int32_t index, int32_t group) {
    ParamInfo p;
    p.index = index;
    p.kind = KindOf(def.kind);
    // The id holds where the declaration is what the id names: another
    // version of the plug-in may declare otherwise, and then has no such id.
    if (static_cast<size_t>(index) < std::size(params::kAll) && params::kAll[index].kind == p.kind)
        p.id = params::kAll[index].id;
    // A name that fills its array has no terminating zero, so the length is bounded by the array's
    // size.
    p.name.assign(def.name, strnlen(def.name, sizeof def.name));
    p.displayName = DisplayName(def);
    if (def.kind == HxParamCheckbox && def.u.checkbox.label != nullptr) p.label = def.u.checkbox.label;
    p.flags = def.flags;
    p.group = group;
    p.animatable = IsAnimatable(def);
    p.holdsValue = HoldsValue(def);
    // DefaultUserValues takes a whole list, so def is put behind an empty definition in slot 0 and
    // its default is read back from slot 1.
    UserValues defaults = DefaultUserValues({HxParamDef{}, def}, 0, 0);
    p.defaultValue = defaults[1];
    switch (def.kind) {
        case HxParamFixedSlider: {
            const HxFixedSliderValue& v = def.u.fixedSlider;
            p.validMin = FixedReal(v.validMin);
            p.validMax = FixedReal(v.validMax);
            p.sliderMin = FixedReal(v.sliderMin);
            p.sliderMax = FixedReal(v.sliderMax);
            p.precision = v.precision;
            p.showsPercent = (v.displayFlags & HxFixedDisplayPercent) != 0;
            break;
        }
        case HxParamIntSlider: {
            const HxIntSliderValue& v = def.u.intSlider;
            p.validMin = v.validMin;
            p.validMax = v.validMax;
            p.sliderMin = v.sliderMin;
            p.sliderMax = v.sliderMax;
            break;
        }
        case HxParamPopup:
            // Popup items count from 1: three items give the range 1 to 3.
            p.validMin = p.sliderMin = 1;
            p.validMax = p.sliderMax = def.u.popup.itemCount;
            p.items = PopupItems(def);
            for (const std::string& item : p.items)
                p.separator.push_back(IsSeparatorItem(item));
            break;
        case HxParamPoint:
            // Replaces the default taken above with the declared point in percent, a unit that
            // needs no frame size to be read.
            p.defaultValue.unit = PointUnit::Percent;
            p.defaultValue.x = FixedReal(def.u.point.xDefault);
            p.defaultValue.y = FixedReal(def.u.point.yDefault);
            break;
        default:
            break;
    }
    return p;
}

}  // namespace

const ParamId* FindParamId(std::string_view id) {
    for (const ParamId& p : params::kAll)
        if (id == p.id) return &p;
    return nullptr;
}

void EffectModel::Declare(ParamValues declarations) {
    std::vector<ParamInfo> infos;
    int32_t group = -1;
    // Indices of the groups still open, innermost last. With starts at 1 and 3, sliders at 2 and 4
    // and ends at 5 and 6, the parameters from 1 to 6 get the groups -1, 1, 1, 3, 3, 1.
    std::vector<int32_t> open;
    for (size_t i = 0; i < declarations.size(); ++i) {
        const HxParamDef& def = declarations[i];
        // A group's end belongs to the group it closes.
        group = open.empty() ? -1 : open.back();
        if (def.kind == HxParamGroupEnd && !open.empty()) open.pop_back();
        infos.push_back(InfoOf(def, static_cast<int32_t>(i), group));
        if (def.kind == HxParamGroupStart) open.push_back(static_cast<int32_t>(i));
    }
    // The members change only after the loop has built its whole list, so an exception in there
    // leaves the previous declarations in place.
    declarations_ = std::move(declarations);
    params_ = std::move(infos);
    labels_.assign(params_.size(), {});
    relabelledBy_.assign(params_.size(), -1);
}

// Gives -1 for an index out of range and for a slot whose id differs. InfoOf sets an id only where
// the kind agrees, so a declaration of another kind at this index is not found either.
int32_t EffectModel::IndexOf(const ParamId& param) const {
    if (param.index < 0 || static_cast<size_t>(param.index) >= params_.size()) return -1;
    return params_[static_cast<size_t>(param.index)].id == param.id ? param.index : -1;
}

void EffectModel::LearnLabels(const std::shared_ptr<const EffectModel>& self) {
    ValueSet values(self);
    auto note = [&](const std::vector<ParamState>& states, int32_t popup) {
        // Slot 0 is passed over, so its label list stays empty.
        for (size_t i = 1; i < states.size(); ++i) {
            const std::string& label = states[i].label;
            std::vector<std::string>& known = labels_[i];
            if (std::find(known.begin(), known.end(), label) == known.end()) known.push_back(label);
            // The first popup that makes a label differ from the display name is kept. The opening
            // pass hands in -1, so labels seen at the starting values are credited to no popup.
            if (popup >= 0 && label != params_[i].displayName && relabelledBy_[i] < 0)
                relabelledBy_[i] = popup;
        }
    };
    note(States(values), -1);
    for (const ParamInfo& p : params_) {
        if (p.kind != ParamKind::Popup) continue;
        // A fresh copy for each popup: one is varied at a time while the others keep their
        // starting values.
        ValueSet varied = values;
        for (size_t item = 1; item <= p.items.size(); ++item) {
            Value v = varied.Get(p.index);
            v.number = static_cast<double>(item);
            varied.Set(p.index, v);
            note(States(varied), p.index);
        }
    }
}

const std::vector<std::string>& EffectModel::LabelsOf(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= labels_.size())
        throw ValueError("there is no parameter " + std::to_string(index) + "; the indices run from 0 to " +
                         std::to_string(labels_.size() - 1));
    return labels_[static_cast<size_t>(index)];
}

int32_t EffectModel::RelabelledBy(int32_t index) const {
    // Called for its range check alone, which throws; Declare gives both vectors the same size, so
    // the access below is then in range.
    LabelsOf(index);
    return relabelledBy_[static_cast<size_t>(index)];
}

}  // namespace skyfork::standalone
