#include "interrupt.h"

#include <chrono>
#include <csignal>
#include <string>
#include <system_error>

#include <signal.h>

#include "errors.h"
#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/stop.h"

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

}  // namespace skyfork::cli
