// ffmpeg as the encoder of a video: frames larger than the pipe to it arrive
// whole while the caller refills the same buffer, also where the system
// refuses to lend pages (vmsplice), and the version ffmpeg's banner names.
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/video_codecs.h"

namespace skyfork::standalone {
namespace {

// 3 MiB frames: more than a pipe holds where the system caps pipes at its
// default of 1 MiB.
constexpr int kWidth = 1024, kHeight = 768, kFrames = 6;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

size_t SystemPipeCap() {
    size_t cap = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> cap;
    return cap;
}

// Frame f: every byte depends on its place and on f, so a byte of one frame
// read in place of another's shows. Filled from the end, where what may still
// be in the pipe lies.
void Fill(std::vector<uint8_t>& frame, int f) {
    for (size_t i = frame.size(); i-- > 0;)
        frame[i] = static_cast<uint8_t>((i * 131 + i / 4093 + static_cast<size_t>(f) * 97) & 0xff);
}

// Without the privilege to exceed /proc/sys/fs/pipe-max-size, as for any
// user: the encoder's pipe then holds less than a frame, and frames are lent.
void WithoutPipePrivilege() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const uint32_t bit = 1u << CAP_SYS_RESOURCE;
    data[0].effective &= ~bit;
    data[0].permitted &= ~bit;
    data[0].inheritable &= ~bit;
    ::syscall(SYS_capset, &header, data);
}

// Makes vmsplice fail with `error` in this process and its children, as a
// sandbox's filter does. False where no filter could be installed.
bool RefuseVmsplice(int error) {
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vmsplice, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Encodes kFrames frames losslessly through one buffer refilled as soon as
// each Write returns, decodes the video and compares; "" when every frame
// came out as it went in, else what differed.
std::string EncodeThroughOneBuffer(const std::string& path) {
    EncodeOptions lossless;
    lossless.codec = "ffv1";
    const OutputSpec spec = PlanOutput(path, FrameRange{0, kFrames - 1}, true, lossless);
    std::vector<uint8_t> frame(kFrameBytes);
    {
        VideoEncoder encoder(spec, kWidth, kHeight, 25);
        for (int f = 0; f < kFrames; ++f) {
            Fill(frame, f);
            encoder.Write(frame);
        }
        encoder.Finish();
    }
    int status = 0;
    std::string error;
    const std::string ffmpeg = FindProgram("ffmpeg");
    const std::string decoded = RunAndCapture(
        {ffmpeg, "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "argb", "pipe:1"}, status, error);
    if (decoded.size() != kFrameBytes * kFrames)
        return "decoded " + std::to_string(decoded.size()) + " bytes, not " + std::to_string(kFrames) +
               " frames: " + error;
    for (int f = 0; f < kFrames; ++f) {
        Fill(frame, f);
        const char* got = decoded.data() + kFrameBytes * static_cast<size_t>(f);
        for (size_t i = 0; i < kFrameBytes; ++i)
            if (static_cast<uint8_t>(got[i]) != frame[i])
                return "frame " + std::to_string(f) + " differs first at byte " + std::to_string(i);
    }
    const std::string streams = RunAndCapture({FindProgram("ffprobe"), "-v", "error", "-show_entries",
                                               "format=nb_streams", "-of", "default=nw=1:nk=1", path},
                                              status, error);
    if (streams != "1\n") return "the video holds " + streams + " streams, not the frames' one";
    return "";
}

class VideoEncoderPipe : public ::testing::Test {
protected:
    void SetUp() override {
        if (FindProgram("ffmpeg").empty() || FindProgram("ffprobe").empty())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
#if !defined(__x86_64__) && !defined(__aarch64__)
        GTEST_SKIP() << "the filter that refuses vmsplice is written for x86-64 and arm64";
#endif
        if (SystemPipeCap() >= kFrameBytes)
            GTEST_SKIP()
                << "this system's pipes hold a whole frame (/proc/sys/fs/pipe-max-size): nothing is lent";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    std::string Output(const char* name) const {
        return std::string(SKYFORK_TEST_OUTPUT_DIR) + "/" + name + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mkv";
    }
};

// Each in a process of its own (the privilege and the filter cannot be undone).
TEST_F(VideoEncoderPipe, FramesLargerThanThePipeArriveWholeThoughTheirBufferIsRefilledAtOnce) {
    const std::string path = Output("lent");
    EXPECT_EXIT(
        {
            WithoutPipePrivilege();
            const std::string why = EncodeThroughOneBuffer(path);
            std::fprintf(stderr, "%s\n", why.c_str());
            std::_Exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VideoEncoderPipe, WhereVmspliceIsRefusedFramesAreCopiedInstead) {
    for (int error : {EPERM, ENOSYS, EINVAL}) {
        SCOPED_TRACE(error);
        const std::string path = Output(("refused" + std::to_string(error)).c_str());
        EXPECT_EXIT(
            {
                WithoutPipePrivilege();
                if (!RefuseVmsplice(error)) {
                    std::fprintf(stderr, "no seccomp filter could be installed here\n");
                    std::_Exit(1);
                }
                const std::string why = EncodeThroughOneBuffer(path);
                std::fprintf(stderr, "%s\n", why.c_str());
                std::_Exit(why.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(FfmpegVersion, IsTheMajorNumberItsBannerNames) {
    struct Case {
        const char* banner;
        int major;
    };
    const Case cases[] = {
        {"ffmpeg version 5.1.4-0+deb12u1 Copyright (c) 2000-2023 the FFmpeg developers\n  built with gcc 12",
         5},
        {"ffmpeg version n6.1.1 Copyright (c) 2000-2023 the FFmpeg developers", 6},
        {"ffmpeg version 7.1.1-1+b1 Copyright (c) 2000-2025 the FFmpeg developers", 7},
        {"ffmpeg version 4.4.2-0ubuntu0.22.04.1 Copyright (c) 2000-2021", 4},
        {"ffmpeg version 10.0 Copyright", 10},
        // A build from git names its commit: no version to go by.
        {"ffmpeg version N-113684-g3a2b6e4a5e-20240201 Copyright", 0},
        {"ffmpeg version 6 Copyright", 0},
        {"ffmpeg version 123456789.1", 0},
        {"Codec 'x' is not recognized by FFmpeg.", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FfmpegMajorOf(c.banner), c.major) << c.banner;
}

}  // namespace
}  // namespace skyfork::standalone
