// The host application's threads, lent to the effect's renders: OpenFX's
// multithread suite behind the standalone host library's ThreadLender.
#pragma once

#include <cstdint>

#include "skyfork/standalone/effect.h"

namespace skyfork::openfx {

class HostThreads : public standalone::ThreadLender {
public:
    // The host's CPU count, as its multithread suite gives it (1 without one).
    int Threads() override;
    // The jobs pulled in order by as many of the host's threads as there are
    // jobs or CPUs; what a failing suite leaves undone, the calling thread does.
    bool Run(int32_t count, HxJobFn work, void* context) override;
};

}  // namespace skyfork::openfx
