/*
 * Starts external programs, exchanges data with them through pipes and makes sure they are reaped.
 * ChildProcess owns one pid from the spawn to the wait and kills the child if it is destroyed
 * earlier. ChildOutput streams a child's standard output while its errors go to a temporary log,
 * and RunAndCapture runs a program to its end and collects both outputs in memory. Running pids
 * are also kept in a global table, so that StopChildren can end them from a signal handler and bar
 * new starts until ResumeChildren.
 */
#include "skyfork/standalone/child_process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "skyfork/standalone/errors.h"

extern char** environ;

namespace skyfork::standalone {
namespace {

// The running children, for StopChildren: plain lock-free slots a signal
// handler may read. A child stays listed until reaped, so a listed pid is
// never another process's.
constexpr int kMaxChildren = 64;
std::atomic<pid_t> gChildren[kMaxChildren];
std::atomic<bool> gStopping{false};
static_assert(std::atomic<pid_t>::is_always_lock_free, "a signal handler reads the child slots");

void Remember(pid_t pid) {
    for (std::atomic<pid_t>& slot : gChildren) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

void Forget(pid_t pid) {
    for (std::atomic<pid_t>& slot : gChildren) {
        // Set anew for each slot, because a failed compare_exchange_strong overwrites its expected
        // value with what it found.
        pid_t listed = pid;
        if (slot.compare_exchange_strong(listed, 0)) return;
    }
}

// Feeds input to the child while reading both its pipes to their end, so no
// pipe fills up and stalls it.
void Exchange(int inFd, const std::string& input, int outFd, int errFd, std::string& out, std::string& err) {
    // poll skips entries with a negative descriptor, so setting fd to -1 retires that end. The
    // first two entries line up with sinks.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    std::string* sinks[2] = {&out, &err};
    size_t sent = 0;
    // With nothing to send, the pipe is closed at once so that the child sees the end of its input
    // instead of waiting for it.
    if (inFd >= 0 && input.empty()) ::close(inFd), fds[2].fd = -1;
    char buffer[65536];
    // The loop ends with the two outputs, not with the input: a child may exit without reading
    // everything it was sent.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            ssize_t n = (fds[2].revents & POLLOUT)
                            ? ::write(fds[2].fd, input.data() + sent, input.size() - sent)
                            : -1;
            if (n > 0) sent += static_cast<size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || sent == input.size()) {
                ::close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // This just takes the end out of the poll; RunAndCapture still owns the descriptor
                // and closes it.
                fds[i].fd = -1;
                continue;
            }
            sinks[i]->append(buffer, static_cast<size_t>(n));
        }
    }
    if (fds[2].fd >= 0) ::close(fds[2].fd);
}

std::string LastLine(const std::string& text) {
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

void StopChildren() noexcept {
    // Set before the slots are scanned, while the constructor lists its child before it reads the
    // flag. Whichever comes first, either this scan finds the pid or the constructor kills the
    // child itself.
    gStopping.store(true);
    for (std::atomic<pid_t>& slot : gChildren) {
        pid_t pid = slot.load();
        if (pid > 0) ::kill(pid, SIGKILL);
    }
}

void ResumeChildren() {
    gStopping.store(false);
}

std::string FindProgram(const std::string& program) {
    // A name with a slash is a path and is not looked up in PATH. As in the search below, an empty
    // result means that nothing executable was found.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry, as in "/usr/bin::/bin", means the current directory.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st;
        // Directories can carry the execute bit too, so access alone would accept one.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// argv must not be empty, and its first entry must be a usable path, since posix_spawn does not
// search PATH. A negative descriptor connects that stream to /dev/null. The duplicates made for 0,
// 1 and 2 do not inherit close-on-exec, so the child keeps them while the originals close.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, int in, int out, int err) {
    if (gStopping.load()) throw HostError("interrupted; " + argv.front() + " was not started");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int targets[3] = {0, 1, 2};
    const int sources[3] = {in, out, err};
    for (int i = 0; i < 3; ++i) {
        if (sources[i] < 0)
            posix_spawn_file_actions_addopen(&actions, targets[i], "/dev/null", i == 0 ? O_RDONLY : O_WRONLY,
                                             0);
        else
            posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 gives the child a process group of its own, so an interrupt typed at the terminal
    // does not reach it directly.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so a child of a parent that ignores these would do
    // so too without this reset.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, args.front().c_str(), &actions, &attr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) {
        pid_ = -1;
        throw HostError("cannot start " + argv.front() + ": " + std::strerror(rc));
    }
    Remember(pid_);
    // A stop between the start and the line above must still reach it.
    if (gStopping.load()) ::kill(pid_, SIGKILL);
}

ChildProcess::~ChildProcess() {
    Kill();
}

// Returns the raw wait status, which ExitText can read. Once the child is reaped, further calls
// return 0, so the first result must be kept.
int ChildProcess::Wait() {
    int status = 0;
    if (pid_ <= 0) return status;
    // Waited for without reaping first: until the pid is forgotten, it stays ours.
    siginfo_t info{};
    // WNOWAIT leaves the ended child as a zombie, which keeps its pid from being reused until
    // Forget has unlisted it; waitpid then reaps it.
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    Forget(pid_);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    return status;
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

ChildOutput::ChildOutput(const std::vector<std::string>& argv, size_t pipeBytes) {
    char logName[] = "/tmp/skyfork-child-XXXXXX";
    // mkostemp writes the real name over the X's, so logName is the path from here on.
    const int logFd = ::mkostemp(logName, O_CLOEXEC);
    if (logFd < 0)
        throw HostError("cannot create a log file for " + argv.front() + ": " + std::strerror(errno));
    errorLog_ = logName;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int saved = errno;
        ::close(logFd);
        ::unlink(logName);
        throw HostError("cannot make a pipe for " + argv.front() + ": " + std::strerror(saved));
    }
    // The child writes ahead while we read.
    EnlargePipe(fds[0], pipeBytes);
    try {
        // Errors go to a file rather than a second pipe, so the reader has one stream to drain and
        // a talkative child cannot stall on the other. If this throws, the destructor will not
        // run, hence the cleanup in the handler.
        child_ = std::make_unique<ChildProcess>(argv, -1, fds[1], logFd);
    } catch (...) {
        ::close(fds[0]), ::close(fds[1]), ::close(logFd);
        ::unlink(logName);
        throw;
    }
    ::close(fds[1]);
    ::close(logFd);
    // The read end alone stays open. With a write end left in this process, Read would not see the
    // end of the output.
    pipe_ = fds[0];
}

ChildOutput::~ChildOutput() {
    if (pipe_ >= 0) ::close(pipe_);
    child_.reset();
    ::unlink(errorLog_.c_str());
}

// Loops because a pipe hands out data in pieces. A count below size means that the output ended,
// or that Finish has closed the pipe.
size_t ChildOutput::Read(void* data, size_t size, const std::string& what) {
    size_t got = 0;
    while (pipe_ >= 0 && got < size) {
        const ssize_t n = ::read(pipe_, static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HostError(what + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

int ChildOutput::Finish() {
    // Closed before the wait: a child blocked on a full pipe would otherwise not exit, and Wait
    // would hang.
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    return child_->Wait();
}

std::string ChildOutput::LastErrorLine() const {
    std::ifstream log(errorLog_);
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    return last;
}

std::string RunAndCapture(const std::vector<std::string>& argv, int& status, std::string& error,
                          const std::string& input, std::string* wholeError) {
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};  // out, err, in
    auto closeAll = [&] {
        for (auto& p : pipes)
            for (int& fd : p)
                if (fd >= 0) ::close(fd), fd = -1;
    };
    for (auto& p : pipes) {
        if (::pipe2(p, O_CLOEXEC) != 0) {
            int saved = errno;
            closeAll();
            throw HostError(std::string("cannot make a pipe: ") + std::strerror(saved));
        }
    }
    std::string out, err;
    try {
        ChildProcess child(argv, pipes[2][0], pipes[0][1], pipes[1][1]);
        // The parent gives up the child's ends; while it held the write ends, Exchange would not
        // see either output end. Each is set to -1 so that closeAll does not close it twice.
        for (int* fd : {&pipes[0][1], &pipes[1][1], &pipes[2][0]})
            ::close(*fd), *fd = -1;
        Exchange(pipes[2][1], input, pipes[0][0], pipes[1][0], out, err);
        pipes[2][1] = -1;  // closed by Exchange
        status = child.Wait();
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
    error = LastLine(err);
    if (wholeError != nullptr) *wholeError = std::move(err);
    return out;
}

// Returns the size the pipe ends up with, or 0 when fd is not a pipe. A pipe that is already large
// enough is left alone, not shrunk. The size is read back after a change because the kernel may
// round it up.
size_t EnlargePipe(int fd, size_t wanted) {
    // Linux keeps a pipe's size in an int; 256 MiB holds an 8192 x 8192 RGBA
    // frame, and no pipe needs more.
    constexpr size_t kMaxPipeBytes = size_t{1} << 28;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return 0;
    const int current = ::fcntl(fd, F_GETPIPE_SZ);
    if (current < 0) return 0;
    const size_t want = std::min(wanted, kMaxPipeBytes);
    if (static_cast<size_t>(current) >= want) return static_cast<size_t>(current);
    if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want)) >= 0)
        return static_cast<size_t>(::fcntl(fd, F_GETPIPE_SZ));
    // Refused (EPERM above the cap, EBUSY when the user's pipes already
    // hold their share): the cap the system gives everyone.
    std::ifstream capFile("/proc/sys/fs/pipe-max-size");
    size_t cap = 0;
    // With 65536 bytes now, 8 MiB wanted and a cap of 1 MiB, the second attempt asks for 1048576.
    // A cap that is no gain over the current size is not tried.
    if (capFile >> cap && cap > static_cast<size_t>(current) && cap < want &&
        ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(cap)) >= 0)
        return static_cast<size_t>(::fcntl(fd, F_GETPIPE_SZ));
    return static_cast<size_t>(current);
}

// Takes the raw status from Wait, not an exit code: a child that calls exit(1) gives "exit code
// 1", and one ended by SIGKILL gives "killed by signal 9".
std::string ExitText(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "ended abnormally";
}

}  // namespace skyfork::standalone
