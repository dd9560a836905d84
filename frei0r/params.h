// The adapter's side of the host library's frei0r parameter table: its
// types are frei0r.h's, and its values cross over as frei0r.h lays them out.
#pragma once

#include "frei0r_api.h"
#include "skyfork/standalone/frei0r_params.h"

namespace skyfork::frei0r {

// The adapter speaks the table's vocabulary throughout.
using namespace standalone::frei0r;

static_assert(kTypeBool == F0R_PARAM_BOOL && kTypeDouble == F0R_PARAM_DOUBLE &&
                  kTypeColor == F0R_PARAM_COLOR && kTypePosition == F0R_PARAM_POSITION &&
                  kTypeString == F0R_PARAM_STRING,
              "the table numbers its types as frei0r.h does");

inline Color FromHost(const f0r_param_color_t& c) {
    return {c.r, c.g, c.b};
}
inline Position FromHost(const f0r_param_position_t& p) {
    return {p.x, p.y};
}
inline f0r_param_color_t ToHost(const Color& c) {
    return {c.r, c.g, c.b};
}
inline f0r_param_position_t ToHost(const Position& p) {
    return {p.x, p.y};
}

}  // namespace skyfork::frei0r
