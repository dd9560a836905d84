// Pipes to and from ffmpeg sized to hold a frame, within what the system
// allows.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "skyfork/standalone/child_process.h"

namespace skyfork::standalone {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};

size_t SystemCap() {
    size_t cap = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> cap;
    return cap;
}

TEST(EnlargePipe, HoldsAFrameOrAsMuchAsTheSystemAllows) {
    const size_t frame = size_t{3840} * 2160 * 4;  // a 2160p RGBA frame
    for (int end : {0, 1}) {
        Pipe pipe;
        const size_t size = EnlargePipe(pipe.fds[end], frame);
        EXPECT_EQ(size, static_cast<size_t>(::fcntl(pipe.fds[end], F_GETPIPE_SZ))) << "what it says is so";
        // Without the privilege to exceed it, the cap is what anyone gets.
        EXPECT_GE(size, std::min(frame, SystemCap())) << "end " << end;
    }
}

TEST(EnlargePipe, NeverShrinksAPipeAndLeavesOtherFilesAlone) {
    Pipe pipe;
    const size_t before = EnlargePipe(pipe.fds[1], size_t{1} << 20);
    EXPECT_EQ(EnlargePipe(pipe.fds[1], 4096), before);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(EnlargePipe(::fileno(file), 1 << 20), 0u);
    std::fclose(file);
    EXPECT_EQ(EnlargePipe(-1, 1 << 20), 0u);
}

}  // namespace
}  // namespace skyfork::standalone
