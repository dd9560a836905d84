/*
 * Runs a thread that looks about every 10 ms for a stop request and then cancels the registered
 * instances; mutex_ guards their list and stop_, and cancelled_ stays set, so the watcher does
 * this once.
 */
#include "cancel_watch.h"

#include <chrono>
#include <string>
#include <system_error>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/stop.h"

namespace skyfork::standalone {

CancelWatch::CancelWatch() {
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error& e) {
        throw HostError(std::string("cannot start a thread (") + e.what() +
                        "): raise the limit on processes (ulimit -u) or memory (ulimit -v)");
    }
}

CancelWatch::~CancelWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void CancelWatch::Add(Instance* instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.push_back(instance);
    // CancelAllLocked has already gone through the list by then, so a late instance is cancelled
    // as it is added.
    if (cancelled_.load()) instance->Cancel();
}

void CancelWatch::Remove(Instance* instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = instances_.begin(); it != instances_.end(); ++it) {
        if (*it == instance) {
            instances_.erase(it);
            break;
        }
    }
}

void CancelWatch::CancelAllLocked() {
    cancelled_.store(true);
    for (Instance* instance : instances_)
        instance->Cancel();
}

void CancelWatch::Trigger() {
    std::lock_guard<std::mutex> lock(mutex_);
    CancelAllLocked();
}

void CancelWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // Releases mutex_ while it waits, letting Add and Remove in. Only the destructor notifies
        // wake_; a stop request is noticed through the timeout.
        wake_.wait_for(lock, std::chrono::milliseconds(10));
        if (StopRequested() && !cancelled_.load()) CancelAllLocked();
    }
}

}  // namespace skyfork::standalone
