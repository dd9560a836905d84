// Ctrl-C, SIGTERM, a closed terminal's SIGHUP and the other signals that
// would end the process: the handler requests a stop (skyfork/standalone/stop.h)
// and stops the encoder and decoder children; a watcher thread passes the
// request on to every registered
// instance's cancel flag, so the effect stops at its next PollAbort, and every
// stage that waits checks it. The command then cleans up and exits 128 + the
// signal's number, as a shell reports a process the signal ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/stop.h"

namespace skyfork::cli {

// Makes every terminating signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU) set a flag instead of ending the
// process, and ignores SIGPIPE and SIGXFSZ (a failed pipe write or a write
// past the file size limit reports an error instead). Idempotent.
void InstallSignalHandlers();
// 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
int SignalExitCode();
// Forgets a received signal and lets children start again (tests that
// interrupt themselves).
void ClearSignal();

// Passes a received signal on to the instances of one render.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Instances to cancel; each must stay alive until removed or the watch ends.
    void Add(standalone::Instance* instance);
    void Remove(standalone::Instance* instance);

    // A signal arrived or Trigger() was called: start no further frame.
    bool cancelled() const { return cancelled_.load() || standalone::StopRequested(); }
    // Cancels every instance as a signal would; used to stop the other workers
    // after one has failed.
    void Trigger();

private:
    void Watch();
    void CancelAllLocked();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<standalone::Instance*> instances_;
    bool stop_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread watcher_;
};

}  // namespace skyfork::cli
