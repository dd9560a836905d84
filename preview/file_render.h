// The page's "Render": the frame range written to a file in the output folder,
// planned and run by the host library's job API (PlanJob, RunJob) on a thread
// of its own, from the request the page's render line spells out, so the
// file is exactly what `skyfork render` makes of that line. One job at a
// time; thread-safe.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "skyfork/standalone/job.h"

namespace skyfork::preview {

// A job's warnings kept for the page, at most; the rest are counted.
constexpr size_t kMaxRenderWarnings = 8;

struct RenderStatus {
    enum class State { Idle, Running, Done, Failed, Cancelled } state = State::Idle;
    int done = 0, total = 0;            // frames written so far, of the range
    std::string file;                   // the output's name inside the folder
    std::string message;                // why it failed or what a cancel kept
    std::vector<std::string> warnings;  // what the job warned of (kMaxRenderWarnings)
};
const char* StateName(RenderStatus::State state);

class FileRender {
public:
    FileRender() = default;
    ~FileRender();  // stops a running job and waits for it
    FileRender(const FileRender&) = delete;
    FileRender& operator=(const FileRender&) = delete;

    // Plans request (loading its effect through load) and runs it, total
    // frames writing file; false when a job is already running. A request
    // the job refuses ends Failed with its message.
    bool Start(standalone::JobRequest request, standalone::EffectLoader load, int total,
               const std::string& file);
    // Stops the running job as Ctrl-C stops skyfork render: finished frames
    // of a sequence stay, no partial file is left.
    void Cancel();
    RenderStatus Status();

private:
    void Run(const standalone::JobRequest& request, const standalone::EffectLoader& load);
    void Warn(const std::string& line);

    std::mutex mutex_;
    RenderStatus status_;
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace skyfork::preview
