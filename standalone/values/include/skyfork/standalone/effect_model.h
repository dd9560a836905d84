// The effect's parameters as the value model knows them: what each one is,
// every label the effect gives it, and the words it was declared with. An
// Effect (effect.h) is the model of a loaded plug-in; values, presets and
// keys need nothing else of it, so they build and run without a plug-in
// loader, threads or files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyfork/standalone/param_words.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

class EffectModel {
public:
    virtual ~EffectModel() = default;
    EffectModel(const EffectModel&) = delete;
    EffectModel& operator=(const EffectModel&) = delete;

    // Index 0 is the input layer; params()[i].index == i.
    const std::vector<ParamInfo>& params() const { return params_; }
    // Each parameter's label and enabled state for these values, as the
    // effect's UI updates give them. Thread-safe.
    virtual std::vector<ParamState> States(const ValueSet& values) const = 0;
    // Every label the effect gives the parameter at index under any value of
    // the popups (the second point's "Direction", "Outer Radius", ...).
    const std::vector<std::string>& LabelsOf(int32_t index) const;
    // The popup whose value changes the label of the parameter at index, or -1.
    int32_t RelabelledBy(int32_t index) const;
    // The index of the parameter an id names, or -1 when this effect has no
    // such parameter (a plug-in of another version declares otherwise).
    int32_t IndexOf(const ParamId& param) const;
    // The declarations with their declared defaults (points as percentages),
    // index 0 the input layer: what values are checked and converted against.
    const ParamValues& declarations() const { return declarations_; }

protected:
    EffectModel() = default;
    // Takes the effect's declarations; each one that is what its id names
    // (param_ids.h) gets that id.
    void Declare(ParamValues declarations);
    // Asks States for every item of every popup, to learn each parameter's
    // labels; self is this model.
    void LearnLabels(const std::shared_ptr<const EffectModel>& self);

private:
    ParamValues declarations_;
    std::vector<ParamInfo> params_;
    std::vector<std::vector<std::string>> labels_;
    std::vector<int32_t> relabelledBy_;  // per parameter: the popup that changes its label, or -1
};

}  // namespace skyfork::standalone
