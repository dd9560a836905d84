// Threads a front-end lends the effect's renders: the host application's own
// pool, offered to the plug-in through its threads suite.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork::standalone {

// Threads a front-end lends the renders of one Instance in place of the
// Effect's pool: the host application's own, such as OpenFX's multithread
// suite. Called only from the rendering thread, during a render.
class ThreadLender {
public:
    virtual ~ThreadLender() = default;
    // How many calls Run makes at the same time at most, the calling
    // thread's included; 1 or less renders single-threaded.
    virtual int Threads() = 0;
    // Calls work(context, i) once for every i in 0 .. count - 1, on any
    // threads, at the same time, and returns true once every call has
    // returned; false when it made none (the render then makes them itself).
    // Never throws.
    virtual bool Run(int32_t count, HxJobFn work, void* context) = 0;
};

}  // namespace skyfork::standalone
