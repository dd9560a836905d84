// Facts of the one effect this host is made for, checked when it loads and
// when values are sent. Private to the library (and its tests).
#pragma once

#include "skyfork/host_api.h"

namespace skyfork::standalone {

constexpr const char* kExpectedMatchName = "QRBL Skyfork 2";
constexpr const char* kExpectedEntryPoint = HX_FILTER_MAIN_SYMBOL;
constexpr int kParamCount = 31;  // the input layer and the thirty declarations

}  // namespace skyfork::standalone
