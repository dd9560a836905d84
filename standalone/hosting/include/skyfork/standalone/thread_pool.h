// The threads an Effect lends its renders: the host side of the effect's
// threads suite (host_api.h). One pool per Effect, shared by its Instances.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::standalone {

class Session;

class ThreadPool {
public:
    // workers threads besides the callers of Run; 0 runs everything on the callers.
    explicit ThreadPool(int workers);
    // Joins the workers; no Run may be in progress.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Calls job(context, i) once for every i in 0 .. count - 1, on the calling
    // thread and at most width - 1 workers, and returns when every call has
    // returned. While a worker runs a job for session, that session answers
    // its effect's callbacks on the worker (JobSession). Any thread may call
    // it, several at once.
    void Run(int width, HxJobFn job, void* context, int32_t count, Session* session);

    // The session whose job this thread runs, or null.
    static Session* JobSession();
    // Calls job(context, index) on this thread as a job of session: what the
    // workers do, for threads the pool does not own.
    static void RunAsJob(Session* session, HxJobFn job, void* context, int32_t index);

private:
    struct Batch;
    void Work();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Batch*> batches_;  // with indices left to claim and room for helpers
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace skyfork::standalone
