// The page's "Render": the frame range written to a file in the output folder
// of the preview's command line, by `skyfork render` itself, so the file is
// exactly what the renderer makes of the same line. One job at a time;
// thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace skyfork::preview {

struct RenderStatus {
    enum class State { Idle, Running, Done, Failed, Cancelled } state = State::Idle;
    int done = 0, total = 0;  // frames written so far, of the range
    std::string file;         // the output's name inside the folder
    std::string message;      // the renderer's last line when it failed
};
const char* StateName(RenderStatus::State state);

class FileRender {
public:
    FileRender() = default;
    ~FileRender();  // stops a running job
    FileRender(const FileRender&) = delete;
    FileRender& operator=(const FileRender&) = delete;

    // Starts program with args for total frames writing file; false when a
    // job is already running.
    bool Start(const std::string& program, const std::vector<std::string>& args, int total,
               const std::string& file);
    // Interrupts the running job as Ctrl-C would: it keeps no partial file.
    void Cancel();
    RenderStatus Status();

private:
    void Follow(int out, int err);

    std::mutex mutex_;
    RenderStatus status_;
    pid_t pid_ = -1;
    bool cancelled_ = false;
    std::thread follower_;
};

}  // namespace skyfork::preview
