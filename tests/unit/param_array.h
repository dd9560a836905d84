// A parameter array as a host hands it to the effect: entry i is the
// definition of parameter i, every value word zero until a test sets it.
#pragma once

#include <cmath>

#include "base/param_ids.h"
#include "skyfork/host_api.h"

namespace skyfork::test {

inline HxFixed Fixed(double v) {
    return static_cast<HxFixed>(std::lround(v * 65536.0));
}

struct ParamArray {
    HxParamDef defs[ParamCount]{};
    HxParamDef* pointers[ParamCount]{};

    ParamArray() {
        for (int i = 0; i < ParamCount; ++i) {
            defs[i].id = i;
            pointers[i] = &defs[i];
        }
    }
    // The pointers lead into this object's own definitions.
    ParamArray(const ParamArray&) = delete;
    ParamArray& operator=(const ParamArray&) = delete;

    void SetFixed(int index, double v) { defs[index].u.fixedSlider.value = Fixed(v); }
    // x, y on the render's pixel grid.
    void SetPoint(int index, double x, double y) {
        defs[index].u.point.x = Fixed(x);
        defs[index].u.point.y = Fixed(y);
    }
    HxParamList list() { return pointers; }
};

}  // namespace skyfork::test
