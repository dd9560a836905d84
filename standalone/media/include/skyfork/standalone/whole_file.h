// Whether a file that an earlier render left under an output's name is a
// finished one. A resumed render keeps the files that are and renders the
// others again, so a frame cut short by a full disk, a crash of another
// program or a copy that stopped is never kept as if it were done.
//
// Each format is checked by the cheapest reading of its own structure that a
// file cut anywhere fails: a PNG's chunks up to IEND, a JPEG's end marker, a
// TIFF's directory and strips, the top-level boxes, elements or chunks of
// MP4, QuickTime, Matroska and AVI, a GIF's trailer, a NUT file's index.
// Nothing is decoded and, but for PNG's chunk headers, nothing is read but a
// few bytes near the start and the end.
#pragma once

#include <string>

namespace skyfork::standalone {

enum class FileState {
    Missing,   // nothing by that name
    Whole,     // a regular file (or a link to one) whose structure is complete
    Broken,    // there, but not a finished file: empty, cut short, of another
               // format, a link to nothing; rendering again replaces it
    NotAFile,  // a folder, device, FIFO or socket: neither kept nor replaced
};

struct FileCheck {
    FileState state = FileState::Missing;
    // Broken and NotAFile: why, in words that follow the file's name
    // ("is empty", "ends inside its IDAT chunk").
    std::string why;
};

// The state of the file at path, its format known by the name's extension
// (png, jpg, jpeg, tif, tiff, mp4, m4v, mov, mkv, webm, gif, nut, avi, in any
// case). A regular file of another extension is whole unless it is empty.
// Links are followed. Safe on any thread; never blocks on a FIFO.
FileCheck CheckWholeFile(const std::string& path);

}  // namespace skyfork::standalone
