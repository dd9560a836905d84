/*
 * Holds the process-wide stop flag and its signal in two atomics, which RequestStop sets and the
 * other functions read or clear.
 */
#include "skyfork/standalone/stop.h"

#include <atomic>

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {
namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler needs a lock-free flag");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free number");

}  // namespace

void RequestStop(int signal) noexcept {
    int none = 0;
    // Succeeds only while gSignal is 0, so a later signal cannot replace the first.
    if (signal != 0) gSignal.compare_exchange_strong(none, signal);
    // Set last, so that whoever sees the flag finds the signal already recorded.
    gStop.store(true);
}

bool StopRequested() noexcept {
    return gStop.load();
}

int StopSignal() noexcept {
    return gSignal.load();
}

void ThrowIfStopRequested() {
    if (gStop.load()) throw Interrupted();
}

void ClearStopRequest() noexcept {
    gStop.store(false);
    gSignal.store(0);
}

}  // namespace skyfork::standalone
