// The effect's parameters as a listing shows them ("skyfork params --json",
// the Python module's parameters()): each declaration with its ranges and
// default, and the labels the effect gives a parameter under each item of
// the popup that relabels it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// One object per declared parameter (index 0 left out), keys index, name,
// kind, validMin, validMax, sliderMin, sliderMax, default, flags, items
// (popups), label (checkboxes); a key is absent where the kind has no such
// field. Numbers in real units; a point default as its percentages [x, y], a
// colour as [alpha, red, green, blue].
// A parameter the effect relabels as a popup changes (the second point by
// lightning type): its label and state under each item of the popup, as the
// effect's own UI updates give them. byItem[i] is item i + 1; separator rows
// are left empty.
struct Relabelling {
    int32_t param = 0;
    int32_t popup = 0;
    std::vector<ParamState> byItem;
};
std::vector<Relabelling> Relabellings(const std::shared_ptr<const EffectModel>& effect);
// The relabelling of the parameter at index, or null.
const Relabelling* FindRelabelling(const std::vector<Relabelling>& relabellings, int32_t index);

// A relabelled parameter also gets "labels", its label under each item by
// item text, and "disabledFor", the items under which it is not in use.
nlohmann::ordered_json ParamsJson(const std::vector<ParamInfo>& params,
                                  const std::vector<Relabelling>& relabellings = {});

}  // namespace skyfork::standalone
