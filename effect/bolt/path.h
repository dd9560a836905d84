// The step-by-step path generator. Runs inside one render command.
#pragma once

#include <cstdint>

#include "bolt/seed.h"
#include "bolt/vec2.h"

namespace skyfork {

struct BoltSettings;

constexpr int32_t kPathBlockPoints = 1200;
constexpr int32_t kPathGrowLimit = 4790;  // no growth beyond this capacity

struct BoltPoint {
    float x;
    float y;
    float strength;
};

// extent: the capacity on entry to GenerateBolt, the last point's index after.
// points is owned by the caller; AppendPoint may replace it with a larger block.
struct BoltPath {
    int32_t extent;
    BoltPoint* points;
};

bool AppendPoint(Vec2f point, float strength, int32_t& count, BoltPath& path);

// Alpha push of the input layer at a point of the path.
Vec2f ProbeObstacle(Vec2f point, const BoltSettings& settings);

void GenerateBolt(BoltPath& path, BoltSeed& seed, BoltQueue& queue, const BoltSettings& settings);

}  // namespace skyfork
