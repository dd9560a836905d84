#include "interrupt.h"

#include <chrono>
#include <csignal>

#include <signal.h>

namespace skyfork::cli {
namespace {

std::atomic<bool> g_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnSignal(int) {
    g_signal.store(true);
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit then fails the write (EFBIG), which is reported,
    // instead of killing the process with a temporary file left behind.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool SignalReceived() {
    return g_signal.load();
}

void ClearSignal() {
    g_signal.store(false);
}

InterruptWatch::InterruptWatch() {
    watcher_ = std::thread([this] { Watch(); });
}

InterruptWatch::~InterruptWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void InterruptWatch::Add(standalone::Session* session) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.push_back(session);
    if (cancelled_.load()) session->RequestCancel();
}

void InterruptWatch::Remove(standalone::Session* session) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (*it == session) {
            sessions_.erase(it);
            break;
        }
    }
}

void InterruptWatch::CancelAllLocked() {
    cancelled_.store(true);
    for (standalone::Session* session : sessions_)
        session->RequestCancel();
}

void InterruptWatch::Trigger() {
    std::lock_guard<std::mutex> lock(mutex_);
    CancelAllLocked();
}

void InterruptWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(10));
        if (g_signal.load() && !cancelled_.load()) CancelAllLocked();
    }
}

}  // namespace skyfork::cli
