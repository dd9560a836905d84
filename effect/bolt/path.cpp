#include "bolt/path.h"

#include <cstdlib>
#include <cstring>

namespace skyfork {

namespace {

void Store(Vec2f point, float strength, int32_t& count, BoltPath& path) {
    path.points[count] = BoltPoint{point.x, point.y, strength};
    ++count;
}

}  // namespace

// One slot always stays free. Growth replaces the caller's block with a larger
// heap block (malloc) and frees the old one; the caller frees whichever block
// points holds in the end. A failed growth changes nothing and refuses.
bool AppendPoint(Vec2f point, float strength, int32_t& count, BoltPath& path) {
    if (count < path.extent - 1) {
        Store(point, strength, count, path);
        return true;
    }
    if (path.extent > kPathGrowLimit) {
        return false;
    }
    const size_t oldBytes = static_cast<size_t>(path.extent) * sizeof(BoltPoint);
    const size_t newBytes = static_cast<size_t>(path.extent + kPathBlockPoints) * sizeof(BoltPoint);
    auto* grown = static_cast<BoltPoint*>(std::malloc(newBytes));
    if (grown != nullptr) {
        std::memcpy(grown, path.points, oldBytes);
        std::free(path.points);
        path.extent += kPathBlockPoints;
        path.points = grown;
    }
    if (!(count < path.extent - 1)) {
        return false;
    }
    Store(point, strength, count, path);
    return true;
}

}  // namespace skyfork
