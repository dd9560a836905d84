// Outside programs (ffmpeg, ffprobe) run as children: found on PATH, started in
// their own process group so a Ctrl-C reaches only us, stopped and reaped when
// their owner goes away.
#pragma once

#include <cstddef>
#include <memory>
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

// A child whose standard output is read as a stream (ffmpeg decoding into a
// pipe), its standard error kept in a temporary file for the message when it
// fails. Destroying it kills the child and removes the file.
class ChildOutput {
public:
    // Starts argv[0] (a full path) writing into a pipe enlarged to hold
    // pipeBytes (EnlargePipe). Throws HostError.
    ChildOutput(const std::vector<std::string>& argv, size_t pipeBytes);
    ~ChildOutput();
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;

    // Reads size bytes, fewer only where the output ends. Throws HostError
    // (what, then the reason) when reading fails.
    size_t Read(void* data, size_t size, const std::string& what);
    // Closes the pipe and waits for the child: its wait status.
    int Finish();
    // The last line the child wrote to its standard error, or "".
    std::string LastErrorLine() const;

private:
    int pipe_ = -1;
    std::string errorLog_;
    std::unique_ptr<ChildProcess> child_;
};

// Runs argv to its end with input on its standard input. Its standard output
// is returned; its last line of standard error goes to error. status: the
// wait status; wholeError, when given, receives all of standard error.
// Throws HostError when it cannot be started.
std::string RunAndCapture(const std::vector<std::string>& argv, int& status, std::string& error,
                          const std::string& input = {}, std::string* wholeError = nullptr);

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
