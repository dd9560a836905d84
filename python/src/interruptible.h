// Renders that Ctrl-C can stop. Python runs signal handlers only on its main
// thread and only between bytecodes, so a render there runs on a helper
// thread while the main thread waits without the GIL and checks for signals
// every few milliseconds; a pending KeyboardInterrupt cancels the session
// (the effect stops at its next abort poll) and is raised once the render has
// returned. On other threads the render runs in place, the GIL released.
#pragma once

#include <functional>

#include "skyfork/standalone/effect.h"

namespace skyfork::python {

// Calls work with the GIL released, cancelling `instance` on a signal.
// The caller holds the GIL. Throws pybind11::error_already_set when a signal
// handler raised (KeyboardInterrupt), after work has finished; rethrows what
// work threw otherwise.
standalone::RenderResult RunInterruptible(standalone::Instance& instance,
                                          const std::function<standalone::RenderResult()>& work);

// The same for work that cancels itself through `cancel` (several sessions).
void RunInterruptible(const std::function<void()>& cancel, const std::function<void()>& work);

}  // namespace skyfork::python
