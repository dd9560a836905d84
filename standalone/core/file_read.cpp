/*
 * Loads a whole regular file into memory, up to a byte limit, and reports failure as a readable
 * reason in the result. ReadRegularFile opens the path through OpenToRead, checks what was opened,
 * then reads until end of file; KindOfFile words the refusal of anything else.
 */
#include "skyfork/standalone/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace skyfork::standalone {

FileDescriptor OpenToRead(const std::string& path) {
    // O_NOCTTY stops a terminal at this path from becoming the process's controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

const char* KindOfFile(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO or pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

FileRead ReadRegularFile(const std::string& path, size_t limit) {
    FileRead result;
    auto fail = [&](std::string reason) {
        result.reason = std::move(reason);
        result.bytes.clear();
        return result;
    };
    // A FIFO opens at once and is refused below; a regular file reads the
    // same without blocking as with.
    const FileDescriptor file = OpenToRead(path);
    if (!file.open()) return fail(std::strerror(errno));
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail(std::string("it is ") + KindOfFile(info.st_mode) + ", not a regular file");
    if (info.st_size > 0 && static_cast<uint64_t>(info.st_size) > limit)
        return fail("it is larger than " + SizeText(limit));
    // The size is a hint: a file may grow or shrink while it is read.
    result.bytes.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
    size_t done = 0;
    while (true) {
        // Growth stops at limit + 1, and that extra byte reveals an oversized file: with limit
        // 100, a file that grew to 150 fills 101 bytes and is refused.
        if (done == result.bytes.size()) {
            if (done > limit) return fail("it is larger than " + SizeText(limit));
            result.bytes.resize(std::min(limit + 1, done + 65536));
        }
        ssize_t n = ::read(file.get(), &result.bytes[done], result.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > limit) return fail("it is larger than " + SizeText(limit));
    result.bytes.resize(done);
    result.ok = true;
    return result;
}

}  // namespace skyfork::standalone
