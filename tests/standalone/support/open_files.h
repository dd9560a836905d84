// How many file descriptors this process holds: taken before and after a
// read, it shows one left open by any of its ways out.
#pragma once

#include <cstddef>
#include <filesystem>

namespace skyfork::test {

inline size_t OpenDescriptors() {
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
         it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

}  // namespace skyfork::test
