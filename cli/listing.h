// What "skyfork params" prints, from the effect's declarations.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frei0r_params.h"
#include "skyfork/standalone/param_listing.h"
#include "skyfork/standalone/values.h"

namespace skyfork::cli {

// The same as an aligned, readable table: popups without their separator
// rows, a relabelled parameter with its labels and the items they go with.
std::string ParamsTable(const std::vector<standalone::ParamInfo>& params,
                        const std::vector<standalone::Relabelling>& relabellings = {});

// The frei0r filter's parameters in ffmpeg's order: position, name, frei0r
// type, and each one's text for values in ffmpeg's forms (points as fractions
// of a width x height frame; a point in pixels without a size says so).
std::string Frei0rTable(const std::vector<standalone::frei0r::FreiParam>& table,
                        const standalone::ValueSet& values, int32_t width, int32_t height);

}  // namespace skyfork::cli
