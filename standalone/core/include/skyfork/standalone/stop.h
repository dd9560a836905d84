// A request that the whole process stop, made once: by a terminating
// signal's handler (the call is async-signal-safe) or by a front-end. Every
// render job, wait and write of the host library checks it and ends soon
// after, cleaning up; whatever failed meanwhile failed because of it.
#pragma once

namespace skyfork::standalone {

// Records the request; signal is the one that made it (0: none). The first
// signal is kept.
void RequestStop(int signal = 0) noexcept;
bool StopRequested() noexcept;
// The signal of the first request, or 0.
int StopSignal() noexcept;
// Throws Interrupted once a stop is requested: for the loops of the stages
// before and after rendering.
void ThrowIfStopRequested();
// Forgets the request (tests that stop themselves).
void ClearStopRequest() noexcept;

}  // namespace skyfork::standalone
