/*
 * Runs the renderer as a child process and turns its output into a status that can be polled.
 * Start spawns it with both output streams on pipes and hands the read ends to a follower thread.
 * Follow counts progress from stdout, keeps stderr for the message, reaps the child and sets the
 * final state. mutex_ guards the status, the process id and the cancel flag; Follow holds it only
 * for short updates, so Status and Cancel get in while a job runs.
 */
#include "file_render.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skyfork::preview {
namespace {

constexpr size_t kMaxLog = 64 * 1024;  // the renderer's stderr kept for its message

// Trailing line ends are dropped before the search, or the last line would be empty:
// "reading\nskyfork: no such frame\n" gives "no such frame".
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t newline = text.rfind('\n');
    text = newline == std::string::npos ? text : text.substr(newline + 1);
    const std::string prefix = "skyfork: ";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    return text;
}

}  // namespace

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

// Follow works on this object's members, so it must end before they go; destroying a joinable
// std::thread would also terminate the process.
FileRender::~FileRender() {
    Cancel();
    if (follower_.joinable()) follower_.join();
}

bool FileRender::Start(const std::string& program, const std::vector<std::string>& args, int total,
                       const std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.state == RenderStatus::State::Running) return false;
    // The follower of a finished job stays joinable until joined, and assigning over it would
    // terminate the process. Joining under mutex_ cannot deadlock: Follow leaves Running under the
    // last lock it takes.
    if (follower_.joinable()) follower_.join();
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child, except for the two that dup2 copies onto
    // stdout and stderr, as the copies lose the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end open, the reads in Follow would never reach end of file.
    close(out[1]), close(err[1]);
    status_ = RenderStatus{};
    status_.total = total;
    status_.file = file;
    // A failed spawn still counts as started: the caller gets true and finds the reason in the
    // status.
    if (spawned != 0) {
        close(out[0]), close(err[0]);
        status_.state = RenderStatus::State::Failed;
        status_.message = "cannot start the renderer: " + std::string(std::strerror(spawned));
        return true;
    }
    pid_ = pid;
    cancelled_ = false;
    status_.state = RenderStatus::State::Running;
    follower_ = std::thread([this, o = out[0], e = err[0]] { Follow(o, e); });
    return true;
}

void FileRender::Follow(int out, int err) {
    std::string line, log;
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(f.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(f.fd);
                // poll skips a negative descriptor, so a closed stream is not reported again while
                // the other is still open.
                f.fd = -1;
                --open;
                continue;
            }
            if (f.fd == err) {
                // Beyond the limit the text is read and dropped, since a full pipe would block the
                // renderer.
                if (log.size() < kMaxLog) log.append(buffer, static_cast<size_t>(n));
                continue;
            }
            // --stats prints one line per frame written, in order.
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    if (line.size() < 256) line += buffer[i];
                    continue;
                }
                if (line.rfind("frame ", 0) == 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++status_.done;
                }
                line.clear();
            }
        }
    }
    int wstatus = 0;
    pid_t pid;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid = pid_;
    }
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    std::lock_guard<std::mutex> lock(mutex_);
    pid_ = -1;
    // The exit code is looked at before the cancel flag, so a job that finished in spite of a
    // cancel is Done.
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) {
        status_.state = RenderStatus::State::Done;
    } else if (cancelled_) {
        status_.state = RenderStatus::State::Cancelled;
        status_.message = LastLine(log);
    } else {
        status_.state = RenderStatus::State::Failed;
        status_.message = LastLine(log);
        if (status_.message.empty()) status_.message = "the renderer stopped without a message";
    }
}

void FileRender::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ <= 0 || status_.state != RenderStatus::State::Running) return;
    cancelled_ = true;
    kill(pid_, SIGINT);
}

RenderStatus FileRender::Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

}  // namespace skyfork::preview
