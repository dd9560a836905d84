// Image buffers: resized as std::vector::resize would (what they held kept,
// the rest zero), and large ones advised onto huge pages before their first
// touch, which the kernel records on their mapping (VmFlags "hg").
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "skyfork/standalone/image.h"

namespace skyfork::standalone {
namespace {

// Whether the mapping holding address carries the huge page advice.
bool AdvisedHuge(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (" " + line.substr(8) + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

bool KernelOffersHugePages() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(mode, text);
    return text.find("[never]") == std::string::npos && !text.empty();
}

TEST(ImageBuffer, ResizesAsAVectorDoesAtEverySize) {
    struct Case {
        size_t before, after;
    };
    const Case cases[] = {
        {0, 0},
        {0, 64},
        {100, 40},                                           // shrinks, keeps its start
        {0, kHugePagedBufferBytes},                          // the first size advised
        {1000, 3 * kHugePagedBufferBytes + 12345},           // grows past it, keeps what it held
        {kHugePagedBufferBytes + 7, kHugePagedBufferBytes},  // shrinks without a new buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
        std::vector<uint8_t> buffer(c.before);
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> expected = buffer;
        expected.resize(c.after);
        ResizeImageBuffer(buffer, c.after);
        EXPECT_TRUE(buffer == expected);
    }
}

TEST(ImageBuffer, LargeImagesAreAdvisedOntoHugePagesSmallOnesAreNot) {
    if (!KernelOffersHugePages()) GTEST_SKIP() << "transparent huge pages are off here";
    // A 2160p frame, as the renderer makes its output.
    const Image frame = Image::Transparent(3840, 2160);
    const uint8_t* middle = frame.argb.data() + frame.argb.size() / 2;
    EXPECT_TRUE(AdvisedHuge(middle)) << "a 2160p frame's buffer carries no huge page advice";
    EXPECT_EQ(frame.argb[frame.argb.size() / 2], 0);
    // Grown in place of a small buffer too, as decoders size their frames.
    std::vector<uint8_t> grown(16, 9);
    ResizeImageBuffer(grown, 2 * kHugePagedBufferBytes);
    EXPECT_TRUE(AdvisedHuge(grown.data() + kHugePagedBufferBytes));
    EXPECT_EQ(grown[15], 9);
    EXPECT_EQ(grown[16], 0);
    // Below the size, nothing is asked of the kernel (the heap stays as it is).
    const Image small = Image::Transparent(64, 64);
    EXPECT_FALSE(AdvisedHuge(small.argb.data()));
}

}  // namespace
}  // namespace skyfork::standalone
