// How the effect's declarations appear as OpenFX parameters: one OpenFX
// parameter per declaration that holds a value or starts a group, named by a
// script-safe identifier made from the effect's own name. Pure functions of
// the declarations; the describe and render code both read this one table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyfork/host_api.h"
#include "skyfork/standalone/values.h"

namespace skyfork::openfx {

struct MappedParam {
    int32_t index = 0;  // the declaration's index
    standalone::ParamKind kind = standalone::ParamKind::Layer;
    std::string id;      // the OpenFX name: "lightningType", "coreSettings", "decayMainCore"
    std::string label;   // the effect's display name
    std::string parent;  // id of the enclosing group, "" at the top
    // Popups: the selectable items (separator rows left out) and the item
    // number of each, in order. "Lightning Type" offers eight of its nine
    // items; its fifth choice, "Omni", is item 6.
    std::vector<std::string> options;
    std::vector<int32_t> itemNumbers;
};

// lowerCamelCase of the words of a display name: "Min. Forkdistance" gives
// "minForkdistance", "Decay Main Core" gives "decayMainCore".
std::string Identifier(const std::string& displayName);

// Every declaration that holds a value or starts a group, in declaration
// order; identifiers made unique by a numeric suffix where two names agree.
std::vector<MappedParam> MapParams(const std::vector<standalone::ParamInfo>& params);

// The choice index of a popup's item number, and back; -1 / 0 when it has none.
int32_t ChoiceOfItem(const MappedParam& param, int32_t item);
int32_t ItemOfChoice(const MappedParam& param, int32_t choice);

// An OpenFX colour component (0 to 1; out-of-range values clamped) as the
// effect's byte: the nearest of the 256 levels, so that byte / 255 comes back.
uint8_t ColorByte(double component);

}  // namespace skyfork::openfx
