// Ctrl-C and SIGTERM during a render: the handler only sets a flag; a watcher
// thread passes it on to every registered session's cancel flag, so the effect
// stops at its next PollAbort.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "skyfork/standalone/host.h"

namespace skyfork::cli {

// Makes SIGINT and SIGTERM set a flag instead of ending the process, and
// ignores SIGPIPE and SIGXFSZ (a failed pipe write or a write past the file
// size limit reports an error instead). Idempotent.
void InstallSignalHandlers();
// True once SIGINT or SIGTERM arrived after InstallSignalHandlers().
bool SignalReceived();
// Forgets a received signal (tests that interrupt themselves).
void ClearSignal();

// Passes a received signal on to the sessions of one render.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Sessions to cancel; each must stay alive until removed or the watch ends.
    void Add(standalone::Session* session);
    void Remove(standalone::Session* session);

    // A signal arrived or Trigger() was called: start no further frame.
    bool cancelled() const { return cancelled_.load() || SignalReceived(); }
    // Cancels every session as a signal would; used to stop the other workers
    // after one has failed.
    void Trigger();

private:
    void Watch();
    void CancelAllLocked();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<standalone::Session*> sessions_;
    bool stop_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread watcher_;
};

}  // namespace skyfork::cli
