// Outside programs (ffmpeg, ffprobe) run as children: found on PATH, started in
// their own process group so a Ctrl-C reaches only us, stopped and reaped when
// their owner goes away.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

namespace skyfork::standalone {

// The full path of an executable found on PATH, or "".
std::string FindProgram(const std::string& program);

// Kills every running ChildProcess at once and refuses to start more: for a
// terminating signal's handler (async-signal-safe), so that an encoder or
// decoder stops with us and whatever waits on it returns.
void StopChildren() noexcept;
// Lets children start again after StopChildren (a test that stopped itself).
void ResumeChildren();

// A running child; destroying it kills and reaps it.
class ChildProcess {
public:
    // Starts argv[0] (a full path) with the given descriptors as its standard
    // input, output and error (-1: /dev/null). Throws HostError.
    ChildProcess(const std::vector<std::string>& argv, int in, int out, int err);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the child to end; its wait status.
    int Wait();
    pid_t pid() const { return pid_; }
    void Kill();

private:
    pid_t pid_ = -1;
};

// Runs argv to its end with input on its standard input. Its standard output
// is returned; its last line of standard error goes to error. status: the
// wait status. Throws HostError when it cannot be started.
std::string RunAndCapture(const std::vector<std::string>& argv, int& status, std::string& error,
                          const std::string& input = {});

// Enlarges the pipe behind fd to hold `wanted` bytes (a frame), so that the
// program at its other end works on the next frame while this one crosses,
// instead of both waiting for each other every 64 KiB. Where the system caps
// pipes lower (/proc/sys/fs/pipe-max-size for those without the privilege),
// the cap. Returns the pipe's size, or 0 when fd is no pipe or its size cannot
// be read.
size_t EnlargePipe(int fd, size_t wanted);

// "exit code N" or "killed by signal N", for messages.
std::string ExitText(int status);

}  // namespace skyfork::standalone
