/*
 * Formats the progress of a render and redraws it on one line. ProgressLine builds the text from
 * its arguments alone; ProgressBar adds the time since its construction and writes over its
 * previous line. Finish ends that line once, and does nothing if none was drawn.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>

namespace skyfork::cli {
namespace {

std::string Clock(double seconds) {
    // Rounded before it is split into units, so 59.6 s reads 1:00 and not 0:60.
    long long s = std::llround(std::max(0.0, seconds));
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    return buffer;
}

}  // namespace

std::string ProgressLine(int done, int total, double elapsedSeconds, int barWidth) {
    // At least 1, so the division below is defined for an empty range.
    total = std::max(total, 1);
    done = std::clamp(done, 0, total);
    // Widened so that the product cannot overflow int. With 12 of 48 frames and 30 cells, 360 / 48
    // fills 7 cells.
    int filled = static_cast<int>(static_cast<long long>(done) * barWidth / total);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(barWidth - filled), '.') + "]  ";
    line += std::to_string(done) + "/" + std::to_string(total) + " frames";
    if (done > 0 && elapsedSeconds > 0) {
        double fps = done / elapsedSeconds;
        char rate[32];
        std::snprintf(rate, sizeof rate, "  %.1f fps", fps);
        line += rate;
        line += "  " + Clock((total - done) / fps) + " left";
    }
    return line;
}

ProgressBar::ProgressBar(std::FILE* stream, int total, bool enabled)
    : stream_(stream), total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()) {
    Update(0);
}

void ProgressBar::Update(int done) {
    if (!enabled_) return;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // \033[K clears what a longer earlier line left behind.
    std::fprintf(stream_, "\r%s\033[K", ProgressLine(done, total_, elapsed).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (enabled_ && drawn_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    drawn_ = false;
}

}  // namespace skyfork::cli
