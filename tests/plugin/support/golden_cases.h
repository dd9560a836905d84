// The scenes of the reference frames in tests/golden, for the golden test and
// for every test that must reproduce those frames another way.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/testing.h"

namespace skyfork::test {

struct GoldenCase {
    const char* name;
    int32_t width;  // full-resolution input layer
    int32_t height;
    int downsample;
    bool obstacleLayer;  // an opaque disc in the middle of the input layer
    std::function<void(standalone::UserValues&)> set;
};

// One row per file tests/golden/NAME.png.
extern const std::vector<GoldenCase> kGoldenCases;

// The input layer of a case.
standalone::Image GoldenLayer(const GoldenCase& c);

// The case rendered by a session that is set up and declared; records a test
// failure when the render does not return 0.
standalone::Image RenderGoldenCase(standalone::Session& session, const GoldenCase& c);

}  // namespace skyfork::test
