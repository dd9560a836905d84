#include "interrupt.h"

#include <chrono>
#include <csignal>
#include <string>
#include <system_error>

#include <signal.h>

#include "errors.h"
#include "skyfork/standalone/child_process.h"

namespace skyfork::cli {
namespace {

constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU};

extern "C" void OnSignal(int signal) {
    standalone::RequestStop(signal);
    standalone::StopChildren();
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signal : kTerminatingSignals)
        sigaction(signal, &sa, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit then fails the write (EFBIG), which is reported,
    // instead of killing the process with a temporary file left behind.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int SignalExitCode() {
    const int signal = standalone::StopSignal();
    return signal > 0 ? 128 + signal : kExitInterrupted;
}

void ClearSignal() {
    standalone::ClearStopRequest();
    standalone::ResumeChildren();
}

InterruptWatch::InterruptWatch() {
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error& e) {
        throw standalone::HostError(std::string("cannot start a thread (") + e.what() +
                                    "): raise the limit on processes (ulimit -u) or memory (ulimit -v)");
    }
}

InterruptWatch::~InterruptWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void InterruptWatch::Add(standalone::Instance* instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.push_back(instance);
    if (cancelled_.load()) instance->Cancel();
}

void InterruptWatch::Remove(standalone::Instance* instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = instances_.begin(); it != instances_.end(); ++it) {
        if (*it == instance) {
            instances_.erase(it);
            break;
        }
    }
}

void InterruptWatch::CancelAllLocked() {
    cancelled_.store(true);
    for (standalone::Instance* instance : instances_)
        instance->Cancel();
}

void InterruptWatch::Trigger() {
    std::lock_guard<std::mutex> lock(mutex_);
    CancelAllLocked();
}

void InterruptWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(10));
        if (standalone::StopRequested() && !cancelled_.load()) CancelAllLocked();
    }
}

}  // namespace skyfork::cli
