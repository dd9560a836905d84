#include "host_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace skyfork::frei0r {
namespace {

// Copies len bytes from addr through a pipe: the kernel reports an address
// that cannot be read (EFAULT) instead of the process faulting on it.
class MemoryProbe {
public:
    MemoryProbe() { ok_ = pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0; }
    ~MemoryProbe() {
        if (ok_) {
            close(fds_[0]);
            close(fds_[1]);
        }
    }

    bool Read(const void* addr, void* out, size_t len) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!ok_) return false;
        while (len > 0) {
            const size_t chunk = len < 4096 ? len : 4096;
            ssize_t w = write(fds_[1], addr, chunk);
            if (w <= 0) return false;
            if (read(fds_[0], out, static_cast<size_t>(w)) != w) return false;
            addr = static_cast<const char*>(addr) + w;
            out = static_cast<char*>(out) + w;
            len -= static_cast<size_t>(w);
        }
        return true;
    }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
    std::mutex lock_;
};

MemoryProbe& Probe() {
    static MemoryProbe probe;
    return probe;
}

// The text at addr up to its NUL, read in small steps that never go past it
// by more than the step (the string may end just before unmapped memory).
std::optional<std::string> ReadText(const char* addr) {
    std::string text;
    char buffer[64];
    while (text.size() <= kMaxHostText) {
        // Within the page of addr, so that a readable string ending near a
        // page's end is not refused for the page after it.
        const uintptr_t at = reinterpret_cast<uintptr_t>(addr);
        size_t step = 4096 - at % 4096;
        if (step > sizeof buffer) step = sizeof buffer;
        if (!Probe().Read(addr, buffer, step)) return std::nullopt;
        const void* nul = std::memchr(buffer, '\0', step);
        if (nul != nullptr) {
            text.append(buffer, static_cast<const char*>(nul) - buffer);
            return text.size() <= kMaxHostText ? std::optional<std::string>(text) : std::nullopt;
        }
        text.append(buffer, step);
        addr += step;
    }
    return std::nullopt;
}

// Addresses a user-space pointer can hold on the 64-bit processors the
// adapter is built for (x86-64, AArch64: 47 or 48 bits).
bool UserAddress(uintptr_t p) {
    return p >= 4096 && (sizeof(uintptr_t) < 8 || (static_cast<uint64_t>(p) >> 48) == 0);
}

}  // namespace

std::optional<std::string> HostText(const void* param) {
    if (param == nullptr) return std::nullopt;
    const char* pointed = nullptr;
    if (!Probe().Read(param, &pointed, sizeof pointed)) return ReadText(static_cast<const char*>(param));
    if (pointed == nullptr) return std::string();
    if (UserAddress(reinterpret_cast<uintptr_t>(pointed))) {
        if (auto text = ReadText(pointed)) return text;
    }
    return ReadText(static_cast<const char*>(param));
}

}  // namespace skyfork::frei0r
