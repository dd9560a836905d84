// The progress bar of animations: one line, redrawn in place on a terminal.
// Called from the thread that collects finished frames.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace skyfork::cli {

// "[#########.........]  12/48 frames  3.4 fps  0:10 left", barWidth cells
// wide. Rate and time left are omitted until a frame has finished and some
// time has passed.
std::string ProgressLine(int done, int total, double elapsedSeconds, int barWidth = 30);

// Draws ProgressLine on a stream when enabled; a final newline on Finish.
class ProgressBar {
public:
    ProgressBar(std::FILE* stream, int total, bool enabled);
    // Finishes the line, so that a failure's message starts on its own.
    ~ProgressBar() { Finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void Update(int done);
    void Finish();

private:
    std::FILE* stream_;
    int total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace skyfork::cli
