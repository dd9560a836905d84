// Queued bolt starts and the work list of one render pass.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace skyfork {

constexpr int32_t kQueueCapacity = 100;
constexpr double kMainNoiseOffset = 3197.3;

struct BoltSeed {
    int32_t depth;  // 0 for a main bolt, parent's depth + 1 for a fork
    double noiseOffset;
    double strength;
    float x;  // start, full-resolution pixels
    float y;
    float targetX;
    float targetY;
};

// seeds has room for exactly kQueueCapacity; it is owned by the pass.
struct BoltQueue {
    int32_t current;
    int32_t count;
    BoltSeed* seeds;
};

// The heap block of one pass's queue: exactly kQueueCapacity seeds from
// malloc, freed when the pass ends by any way. Empty when malloc refused.
class QueueBlock {
public:
    QueueBlock() : seeds_(static_cast<BoltSeed*>(std::malloc(sizeof(BoltSeed) * kQueueCapacity))) {}
    ~QueueBlock() { std::free(seeds_); }
    QueueBlock(const QueueBlock&) = delete;
    QueueBlock& operator=(const QueueBlock&) = delete;

    BoltSeed* seeds() const { return seeds_; }

private:
    BoltSeed* seeds_;
};

}  // namespace skyfork
