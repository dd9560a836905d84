// Files that appear complete or not at all: the one way the host library
// writes a file a user named (frames, videos, PNGs, presets). The bytes go
// to a temporary file beside the name, ".NAME.tmp-XXXXXX" (cut to the
// folder's name limit, hidden, unique), which is moved into place once
// whole; a failure removes it. Without overwrite nothing is ever replaced,
// not even a file that took the name after it was checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skyfork::standalone {

// What a temporary name adds to the name it stands beside: "." and ".tmp-XXXXXX".
constexpr size_t kTemporaryNameExtra = 12;

// The longest file name the folder holds (NAME_MAX where it does not say).
size_t FileNameLimit(const std::string& folder);

// Whether name (a file name, no folder) is one of the temporary files
// TemporaryFile makes beside path: what a process killed while writing
// leaves behind.
bool IsTemporaryFileOf(const std::string& name, const std::string& path);

// A temporary file beside a name, created empty with the mode any new file
// gets (0666 less the umask); removed when destroyed unless placed.
class TemporaryFile {
public:
    // Throws HostError naming the folder when it cannot be created.
    explicit TemporaryFile(const std::string& path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }
    // Open for writing until Close or Place; -1 after.
    int fd() const { return fd_; }
    // Closes it; 0 or the errno.
    int Close();
    // Closes it (flushed to the disk first when durable) and moves it to
    // path; 0 or the errno (EEXIST: the name was taken and overwrite was
    // off). On failure the temporary file is removed.
    int Place(bool overwrite, bool durable = false);

private:
    std::string path_;
    std::string name_;
    int fd_ = -1;
};

// Writes bytes to path through a TemporaryFile; 0 or the errno, and nothing
// left behind unless 0. durable: flushed to the disk, the folder too, before
// the call returns. Throws HostError only when no temporary file can be made.
int WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite,
                    bool durable = false);

}  // namespace skyfork::standalone
