/*
 * Follows one point through a clip on a background thread while callers poll a copy of the status.
 * Start refuses a second job, resets the status and launches Run; the tracker's callback reports
 * progress, and Run stores the outcome under the mutex. Cancel just raises a flag that the tracker
 * reads through stopRequested.
 */
#include "point_tracking.h"

namespace skyfork::preview {

PointTracking::~PointTracking() {
    Cancel();
    if (worker_.joinable()) worker_.join();
}

bool PointTracking::Start(standalone::TrackPlan plan, int32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.state == RenderStatus::State::Running) return false;
    if (worker_.joinable()) worker_.join();
    status_ = TrackStatus{};
    status_.state = RenderStatus::State::Running;
    status_.index = index;
    status_.total = plan.frames.count();
    // The handle follows the frames of the longer way from the point's frame.
    forwards_ = plan.frames.last - plan.frame >= plan.frame - plan.frames.first;
    cancelled_ = false;
    worker_ = std::thread([this, plan = std::move(plan)] { Run(plan); });
    return true;
}

void PointTracking::Run(const standalone::TrackPlan& plan) {
    standalone::TrackEvents events;
    events.positionFound = [&](int frame, const standalone::TrackedPosition& position, int done, int) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.done = done;
        // With the point set at frame 30 of 1-100, the 70 frames after it outnumber the 29 before,
        // so forwards_ is true: frame 20 updates done but does not move the handle.
        if (frame == plan.frame || (frame > plan.frame) == forwards_) {
            status_.frame = frame;
            status_.x = position.x;
            status_.y = position.y;
        }
    };
    events.stopRequested = [this] { return cancelled_.load(); };
    // Filled without the mutex, since the callback locks it during RunTrack and Status must keep
    // answering.
    TrackStatus ended;
    try {
        ended.track = standalone::RunTrack(plan, events);
        ended.state = RenderStatus::State::Done;
    } catch (const standalone::Interrupted&) {
        ended.state = RenderStatus::State::Cancelled;
        ended.message = "the track was cancelled; the point keeps its keys";
    } catch (const std::exception& e) {
        ended.state = RenderStatus::State::Failed;
        ended.message = e.what();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Just these three fields are replaced, so the progress and the last position found stay
    // readable after the end.
    status_.state = ended.state;
    status_.track = std::move(ended.track);
    status_.message = ended.message;
}

void PointTracking::Cancel() {
    cancelled_ = true;
}

TrackStatus PointTracking::Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

}  // namespace skyfork::preview
