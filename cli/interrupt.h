// Ctrl-C, SIGTERM, a closed terminal's SIGHUP and the other signals that
// would end the process: the handler requests a stop (skyfork/standalone/stop.h)
// and stops the encoder and decoder children, and the running job stops at
// the effect's next PollAbort. The command then cleans up and exits 128 + the
// signal's number, as a shell reports a process the signal ended.
#pragma once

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

}  // namespace skyfork::cli
