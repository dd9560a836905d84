// The step-by-step path generator. Runs inside one render command.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "base/vec2.h"
#include "bolt/seed.h"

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

// The heap block of one bolt's path: kPathBlockPoints points from malloc on
// construction; whichever block the path holds at the end (AppendPoint may
// have replaced it) is freed with the holder. Empty when malloc refused.
class PathBlock {
public:
    PathBlock()
        : path_{kPathBlockPoints, static_cast<BoltPoint*>(std::malloc(static_cast<size_t>(kPathBlockPoints) *
                                                                      sizeof(BoltPoint)))} {}
    ~PathBlock() { std::free(path_.points); }
    PathBlock(const PathBlock&) = delete;
    PathBlock& operator=(const PathBlock&) = delete;

    bool empty() const { return path_.points == nullptr; }
    BoltPath& path() { return path_; }

private:
    BoltPath path_;
};

bool AppendPoint(Vec2f point, float strength, int32_t& count, BoltPath& path);

// Alpha push of the input layer at a point of the path.
Vec2f ProbeObstacle(Vec2f point, const BoltSettings& settings);

void GenerateBolt(BoltPath& path, BoltSeed& seed, BoltQueue& queue, const BoltSettings& settings);

}  // namespace skyfork
