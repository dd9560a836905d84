#include "skyfork/standalone/safe_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

// Moves a finished temporary file to its name. Without overwrite it never
// replaces a file: one that appeared after the check (another render, say)
// is kept, and the clash reported. Returns 0 or the errno.
int Rename(const std::string& temp, const std::string& path, bool overwrite) {
    if (overwrite) return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without that flag: a hard link is refused where the name is taken.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
    // Nor hard links (FAT, some network shares): the narrowest window left.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return EEXIST;
    return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

// ".NAME.tmp-", NAME cut to leave room for the rest within the folder's limit.
std::string TemporaryPrefix(const std::string& path) {
    std::string base = PathName(path);
    const size_t limit = FileNameLimit(PathFolder(path));
    if (base.size() + kTemporaryNameExtra > limit)
        base.resize(Utf8Prefix(base, limit > kTemporaryNameExtra ? limit - kTemporaryNameExtra : 0));
    return "." + base + ".tmp-";
}

// mkstemp's unique part.
constexpr size_t kUniqueChars = 6;

}  // namespace

bool IsTemporaryFileOf(const std::string& name, const std::string& path) {
    const std::string prefix = TemporaryPrefix(path);
    if (name.size() != prefix.size() + kUniqueChars || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

size_t FileNameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

TemporaryFile::TemporaryFile(const std::string& path) : path_(path) {
    const std::string folder = PathFolder(path);
    // It stays within the folder's name limit, however long the name.
    const std::string templ = (folder == "/" ? "" : folder) + "/" + TemporaryPrefix(path) + "XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw HostError("cannot create a file in \"" + folder + "\": " + std::strerror(errno));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    name_ = name.data();
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
}

int TemporaryFile::Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int TemporaryFile::Place(bool overwrite, bool durable) {
    int error = 0;
    if (durable && fd_ >= 0 && ::fsync(fd_) != 0) error = errno;
    if (const int closed = Close(); error == 0) error = closed;
    if (error == 0) error = Rename(name_, path_, overwrite);
    if (error != 0) return error;  // the destructor removes the temporary file
    name_.clear();
    if (durable) {
        // The rename itself made durable; failing here loses nothing already written.
        const int folder = ::open(PathFolder(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
}

int WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite,
                    bool durable) {
    TemporaryFile temp(path);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(temp.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return errno != 0 ? errno : EIO;
        written += static_cast<size_t>(n);
    }
    return temp.Place(overwrite, durable);
}

}  // namespace skyfork::standalone
