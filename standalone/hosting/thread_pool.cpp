/*
 * Spreads the calls of a job over the calling thread and a fixed set of workers. Run places a
 * Batch on its own stack and queues it; the caller and any workers that join claim indexes one at
 * a time under the pool's lock and run the job with the lock released. Run returns when the last
 * call has finished, which is what allows the batch to live on the stack. While a worker runs a
 * job, JobSession names the session the batch belongs to.
 */
#include "skyfork/standalone/thread_pool.h"

#include <algorithm>

namespace skyfork::standalone {

namespace {
thread_local Session* tJobSession = nullptr;

class JobSessionScope {
public:
    // The previous value is kept and restored, so scopes can nest on one thread.
    explicit JobSessionScope(Session* session) : previous_(tJobSession) { tJobSession = session; }
    ~JobSessionScope() { tJobSession = previous_; }
    JobSessionScope(const JobSessionScope&) = delete;
    JobSessionScope& operator=(const JobSessionScope&) = delete;

private:
    Session* previous_;
};
}  // namespace

// One Run in progress, on its caller's stack. Guarded by the pool's lock.
struct ThreadPool::Batch {
    Batch(HxJobFn j, void* c, int32_t n, Session* s, int h)
        : job(j), context(c), count(n), session(s), helpers(h) {}

    HxJobFn job;
    void* context;
    int32_t count;
    Session* session;
    int helpers;           // workers that may still join
    int32_t next = 0;      // the next index to claim
    int32_t finished = 0;  // calls that have returned
    std::condition_variable done;
};

ThreadPool::ThreadPool(int workers) {
    workers_.reserve(static_cast<size_t>(std::max(0, workers)));
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() {
    {
        // Set under the lock so that a worker about to sleep cannot miss it. Workers look at the
        // flag between batches, so a batch they have joined is finished first.
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

Session* ThreadPool::JobSession() {
    return tJobSession;
}

void ThreadPool::RunAsJob(Session* session, HxJobFn job, void* context, int32_t index) {
    const JobSessionScope scope(session);
    job(context, index);
}

void ThreadPool::Run(int width, HxJobFn job, void* context, int32_t count, Session* session) {
    if (count <= 0) return;
    // The caller counts as one of the threads: width 4 with 3 indexes gives min(4, 3) - 1 = 2
    // helpers. With width 1 the batch is not queued and the caller does it all.
    Batch batch(job, context, count, session, std::max(0, std::min(width, count) - 1));
    std::unique_lock<std::mutex> hold(lock_);
    if (batch.helpers > 0 && !workers_.empty()) {
        batches_.push_back(&batch);
        wake_.notify_all();
    }
    while (batch.next < batch.count) {
        const int32_t index = batch.next++;
        // Whoever claims the last index unlists the batch, so no worker joins one with nothing
        // left. If it has already left the queue, this removes nothing.
        if (batch.next == batch.count)
            batches_.erase(std::remove(batches_.begin(), batches_.end(), &batch), batches_.end());
        hold.unlock();
        job(context, index);
        hold.lock();
        ++batch.finished;
    }
    batch.done.wait(hold, [&] { return batch.finished == batch.count; });
}

void ThreadPool::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopping_ || !batches_.empty(); });
        if (stopping_) return;
        Batch& batch = *batches_.front();
        // The last helper a batch takes leaves the queue to other batches.
        if (--batch.helpers == 0) batches_.pop_front();
        while (batch.next < batch.count) {
            const int32_t index = batch.next++;
            if (batch.next == batch.count)
                batches_.erase(std::remove(batches_.begin(), batches_.end(), &batch), batches_.end());
            hold.unlock();
            {
                const JobSessionScope scope(batch.session);
                batch.job(batch.context, index);
            }
            hold.lock();
            if (++batch.finished == batch.count) {
                batch.done.notify_all();
                break;  // the caller may return at once: batch is not touched again
            }
        }
    }
}

}  // namespace skyfork::standalone
