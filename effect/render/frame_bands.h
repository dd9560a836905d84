// One pass of the frame spread over the host's threads, for hosts that offer
// the threads suite (host_api.h). Called by RenderFrame on the render
// command's thread; the pixels equal those of the single-threaded pass.
#pragma once

#include <cstdint>

#include "bolt/seed.h"
#include "skyfork/host_api.h"

namespace skyfork {

struct BoltSettings;

// The threads suite for one render command: acquired when constructed,
// released when destroyed. active() is false when the host offers no suite or
// only one thread, and the render then takes the single-threaded path.
class HostThreads {
public:
    explicit HostThreads(const HxInData* in);
    ~HostThreads();
    HostThreads(const HostThreads&) = delete;
    HostThreads& operator=(const HostThreads&) = delete;

    bool active() const { return suite_ != nullptr && count_ > 1; }
    const HxInData* in() const { return in_; }
    const HxThreadsSuite1* suite() const { return suite_; }
    int32_t count() const { return count_; }

private:
    const HxInData* in_;
    const HxThreadsSuite1* suite_ = nullptr;
    int32_t count_ = 1;
};

// Waves of bolts: the seeds known so far are generated side by side (each
// recording its stamps and the places of its polls), while the previous
// wave's stamps are blended into the output in bands of rows, every band
// receiving all stamps in queue order. Forks join the queue in the order the
// single-threaded pass queues them, and PollAbort is asked at the same points
// in the same order on this thread. Returns 0, 4 when memory runs out, or
// the cancel code of PollAbort.
HxErr RunPassOnThreads(const BoltSettings& settings, const BoltSeed& first, const HostThreads& threads);

}  // namespace skyfork
