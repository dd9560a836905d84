/*
 * Runs one render job at a time on a background thread and keeps a status that callers copy out
 * under the mutex. Start resets the status and launches Run, which plans the job, runs it and
 * records how it ended, while the job's callbacks update progress and warnings. Cancel just raises
 * a flag that the job reads through stopRequested, so the state stays Running until Run itself
 * stores the final one.
 */
#include "file_render.h"

#include <new>
#include <system_error>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/stop.h"

namespace skyfork::preview {

const char* StateName(RenderStatus::State state) {
    switch (state) {
        case RenderStatus::State::Idle:
            return "idle";
        case RenderStatus::State::Running:
            return "running";
        case RenderStatus::State::Done:
            return "done";
        case RenderStatus::State::Failed:
            return "failed";
        case RenderStatus::State::Cancelled:
            return "cancelled";
    }
    return "idle";
}

FileRender::~FileRender() {
    // Run uses this object's members, and destroying a joinable std::thread ends the program, so
    // the thread is told to stop and then waited for.
    Cancel();
    if (worker_.joinable()) worker_.join();
}

bool FileRender::Start(standalone::JobRequest request, standalone::EffectLoader load, int total,
                       const std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.state == RenderStatus::State::Running) return false;
    // The last job has stored its final state but its thread is still unjoined, and assigning over
    // it would end the program. Joining with the mutex held cannot deadlock: storing that state
    // was the last thing Run needed it for.
    if (worker_.joinable()) worker_.join();
    status_ = RenderStatus{};
    status_.total = total;
    status_.file = file;
    status_.state = RenderStatus::State::Running;
    // Cleared before the thread exists, so a Cancel made while nothing was running does not stop
    // this job.
    cancelled_ = false;
    try {
        worker_ =
            std::thread([this, request = std::move(request), load = std::move(load)] { Run(request, load); });
    } catch (const std::system_error& e) {
        // Start still returns true here: false is kept for a job already running, and this failure
        // shows in the status.
        status_.state = RenderStatus::State::Failed;
        status_.message = std::string("cannot start the render: ") + e.what();
    }
    return true;
}

void FileRender::Warn(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.warnings.size() < kMaxRenderWarnings) status_.warnings.push_back(line);
}

void FileRender::Run(const standalone::JobRequest& request, const standalone::EffectLoader& load) {
    standalone::JobEvents events;
    events.frameWritten = [this](int written, int, const standalone::FrameTimes&) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.done = written;
    };
    events.stopRequested = [this] { return cancelled_.load(); };
    events.warning = [this](const std::string& line) { Warn(line); };
    // As the command ends: a failure while stopping is the stop's doing.
    std::string failure;
    bool interrupted = false;
    try {
        const standalone::PlannedJob planned = standalone::PlanJob(request, load, events);
        for (const std::string& warning : planned.warnings)
            Warn(warning);
        // Catches a stop raised during planning before RunJob begins, and sends it down the same
        // path as a stop inside the job.
        if (cancelled_ || standalone::StopRequested()) throw standalone::Interrupted();
        if (planned.outcome == standalone::PlannedJob::Outcome::Ready)
            standalone::RunJob(*planned.job, events);
    } catch (const standalone::Interrupted& e) {
        failure = e.what();
        interrupted = true;
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (const std::exception& e) {
        // ValueError and HostError: the messages skyfork render prints.
        failure = e.what();
    } catch (...) {
        failure = "unexpected failure";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Success is tested first, so a Cancel that comes too late does not mark a finished render as
    // cancelled.
    if (failure.empty()) {
        status_.state = RenderStatus::State::Done;
    } else if (interrupted || cancelled_) {
        status_.state = RenderStatus::State::Cancelled;
        // Another error thrown after Cancel, such as running out of memory, is replaced by the
        // usual interruption text.
        status_.message = interrupted ? failure : standalone::Interrupted().what();
    } else {
        status_.state = RenderStatus::State::Failed;
        status_.message = failure;
    }
}

void FileRender::Cancel() {
    cancelled_ = true;
}

RenderStatus FileRender::Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

}  // namespace skyfork::preview
