// Reading a whole file that a user named: the one place every front-end's
// presets, catalogues and PNG inputs come through. Only a regular file is
// read, and never more than a limit, counted in bytes actually read, so a
// device, a FIFO or a file that grows cannot make a read block or run on.
#pragma once

#include <cstddef>
#include <string>

#include "skyfork/standalone/file_descriptor.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {

struct FileRead {
    bool ok = false;
    std::string bytes;
    std::string reason;  // when !ok: why, in words that finish "cannot read FILE: ..."
};

// What a file that is not a regular one is, as a message says it: "a
// folder", "a FIFO or pipe", "a device", "a socket"; st_mode of stat().
const char* KindOfFile(unsigned mode);

// path opened to be read, without waiting: a FIFO opens at once (with no
// writer) and no terminal becomes ours, so that the caller's fstat can
// refuse what is not a regular file. Closed (!open()) with errno set when
// it cannot be opened.
FileDescriptor OpenToRead(const std::string& path);

// The whole of path if it is a regular file of at most limit bytes. Opening
// never waits for a FIFO's writer. Safe on any thread.
FileRead ReadRegularFile(const std::string& path, size_t limit);

}  // namespace skyfork::standalone
