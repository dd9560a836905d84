// The page's "Track": a point followed through the input clip by the host
// library's tracker, on a thread of its own, while the page asks how far it
// got and where the point is now (its handle follows the plate as it
// tracks). One job at a time; thread-safe.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "file_render.h"
#include "skyfork/standalone/tracking.h"

namespace skyfork::preview {

struct TrackStatus {
    RenderStatus::State state = RenderStatus::State::Idle;
    int32_t index = 0;                            // the point parameter tracked
    int done = 0, total = 0;                      // frames tracked so far, of the timeline
    std::optional<int> frame;                     // the frame found last, on the side tracked longer
    double x = 0, y = 0;                          // where the point is on it
    std::optional<standalone::PointTrack> track;  // Done: every frame
    std::string message;                          // Failed: why
};

class PointTracking {
public:
    PointTracking() = default;
    ~PointTracking();  // stops a running job
    PointTracking(const PointTracking&) = delete;
    PointTracking& operator=(const PointTracking&) = delete;

    // Tracks plan (checked by PlanTrack) for the point parameter index;
    // false when a job is already running.
    bool Start(standalone::TrackPlan plan, int32_t index);
    void Cancel();
    TrackStatus Status();

private:
    void Run(const standalone::TrackPlan& plan);

    std::mutex mutex_;
    TrackStatus status_;
    bool forwards_ = true;  // the side whose frames the status shows
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace skyfork::preview
