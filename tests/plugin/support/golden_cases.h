// The scenes of the reference frames in tests/golden, read from
// tests/golden/cases.json: the one list that the golden test, every test
// that must reproduce those frames another way, and the WebAssembly build's
// frame tests (tests/web) all render.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/testing.h"
#include "skyfork/standalone/values.h"

namespace skyfork::test {

struct GoldenCase {
    std::string name;
    int32_t width;  // full-resolution input layer
    int32_t height;
    int downsample;
    bool obstacleLayer;                          // an opaque disc in the middle of the input layer
    std::vector<standalone::Assignment> preset;  // over the defaults, as --preset gives them
};

// A case by its name in test messages.
inline void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

// One case per file tests/golden/NAME.png, in the order of cases.json. Read
// once; throws std::runtime_error naming the file and the entry when it
// cannot be read.
const std::vector<GoldenCase>& GoldenCases();

// The input layer of a case.
standalone::Image GoldenLayer(const GoldenCase& c);

// The case rendered by a session that is set up and declared; records a test
// failure when a value is refused or the render does not return 0.
standalone::Image RenderGoldenCase(standalone::Session& session, const GoldenCase& c);

}  // namespace skyfork::test
