// Cancelling a job's renders: a watcher thread passes a stop request on to
// every registered Instance's cancel flag. Private to the job runner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/stop.h"

namespace skyfork::standalone {

// Passes a stop request (stop.h) on to the instances of one job, so that
// the effect stops at its next PollAbort.
class CancelWatch {
public:
    CancelWatch();
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    // Instances to cancel; each must stay alive until removed or the watch ends.
    void Add(Instance* instance);
    void Remove(Instance* instance);

    // A stop was requested or Trigger() was called: start no further frame.
    bool cancelled() const { return cancelled_.load() || StopRequested(); }
    // Cancels every instance as a signal would; used to stop the other workers
    // after one has failed.
    void Trigger();

private:
    void Watch();
    void CancelAllLocked();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Instance*> instances_;
    bool stop_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread watcher_;
};

}  // namespace skyfork::standalone
