#include "host_threads.h"

#include <algorithm>
#include <atomic>

#include "ofxsMultiThread.h"
#include "plugin_limits.h"
#include "skyfork/standalone/cpus.h"

namespace skyfork::openfx {
namespace {

// Each host thread takes the next job until none is left.
class Jobs : public OFX::MultiThread::Processor {
public:
    Jobs(int32_t count, HxJobFn work, void* context) : count_(count), work_(work), context_(context) {}
    void multiThreadFunction(unsigned int, unsigned int) override { Drain(); }
    void Drain() {
        // The atomic increment gives each index to one thread only. A thread that finds no job
        // left has still raised the counter, so it ends above count_.
        for (int32_t i = next_++; i < count_; i = next_++)
            work_(context_, i);
    }
    bool started() const { return next_.load() > 0; }

private:
    const int32_t count_;
    const HxJobFn work_;
    void* const context_;
    std::atomic<int32_t> next_{0};
};

}  // namespace

int HostThreads::Threads() {
    try {
        // A host counts the machine's processors; more threads than this
        // process may use only wait for one another.
        const unsigned usable = static_cast<unsigned>(standalone::UsableCpus());
        return static_cast<int>(
            std::min({OFX::MultiThread::getNumCPUs(), usable, static_cast<unsigned>(kMaxThreads)}));
    } catch (...) {
        return 1;
    }
}

bool HostThreads::Run(int32_t count, HxJobFn work, void* context) {
    if (count <= 0) return true;
    Jobs jobs(count, work, context);
    try {
        jobs.multiThread(static_cast<unsigned>(std::min(count, std::max(1, Threads()))));
    } catch (...) {
        // With no index claimed no job has run, so false leaves the whole batch to the caller
        // without a job being done twice.
        if (!jobs.started()) return false;
    }
    jobs.Drain();  // whatever a host that gave up part-way left
    return true;
}

}  // namespace skyfork::openfx
