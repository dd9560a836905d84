// What "skyfork params" prints, from the effect's declarations.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frei0r_params.h"
#include "skyfork/standalone/values.h"

namespace skyfork::cli {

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
    std::vector<standalone::ParamState> byItem;
};
std::vector<Relabelling> Relabellings(const std::shared_ptr<const standalone::Effect>& effect);

// A relabelled parameter also gets "labels", its label under each item by
// item text, and "disabledFor", the items under which it is not in use.
nlohmann::ordered_json ParamsJson(const std::vector<standalone::ParamInfo>& params,
                                  const std::vector<Relabelling>& relabellings = {});

// The same as an aligned, readable table: popups without their separator
// rows, a relabelled parameter with its labels and the items they go with.
std::string ParamsTable(const std::vector<standalone::ParamInfo>& params,
                        const std::vector<Relabelling>& relabellings = {});

// The frei0r filter's parameters in ffmpeg's order: position, name, frei0r
// type, and each one's text for values in ffmpeg's forms (points as fractions
// of a width x height frame; a point in pixels without a size says so).
std::string Frei0rTable(const std::vector<standalone::frei0r::FreiParam>& table,
                        const standalone::ValueSet& values, int32_t width, int32_t height);

}  // namespace skyfork::cli
