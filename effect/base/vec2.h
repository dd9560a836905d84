// A two-dimensional vector of 32-bit floats: points and headings of a bolt.
#pragma once

namespace skyfork {

struct Vec2f {
    float x;
    float y;
};

}  // namespace skyfork
