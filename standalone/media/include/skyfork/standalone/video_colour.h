// The colour of footage: which matrix and range its YUV samples use and
// which primaries and transfer it is tagged with, as ffmpeg names them. A
// source's tags are read once (ProbeVideo) and written back on every video
// output, and every RGB<->YUV conversion uses the matrix and range they
// name, so a plate leaves as it came in. Untagged footage follows ffmpeg's
// and the editors' convention: BT.709 from 720 lines up, BT.601 below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skyfork::standalone {

struct VideoColour {
    std::string matrix;     // ffmpeg's colorspace: "bt709", "smpte170m", "bt470bg", "bt2020nc"...
    std::string range;      // "tv" (limited) or "pc" (full)
    std::string primaries;  // "bt709", "smpte170m", "bt2020"...
    std::string transfer;   // "bt709", "smpte170m", "iec61966-2-1"...
    bool empty() const { return matrix.empty() && range.empty() && primaries.empty() && transfer.empty(); }
};
bool operator==(const VideoColour& a, const VideoColour& b);

// The frames this tall and taller are taken as BT.709 when untagged.
constexpr int kHdLines = 720;

// The names --colorspace takes, for messages and --help.
constexpr const char* kColourNames = "bt709, bt601, bt2020";
// A named colour space: "bt709", "bt601" (also "smpte170m"), "bt2020", in
// any case, each with its matrix, primaries and transfer and limited range.
// Throws ValueError listing the names for any other.
VideoColour NamedColour(std::string_view name);
// What untagged footage of this many lines is taken as.
VideoColour ConventionalColour(int lines);
// The tags a probe found, each missing or unknown one filled in from the
// convention for the frame's lines (a full-range "yuvj" pixel format says
// "pc"), so that nothing is left to a program's default.
VideoColour ResolveColour(const VideoColour& tagged, int lines, const std::string& pixFmt = "");

// True for ffmpeg pixel formats holding YUV samples (yuv420p, yuva444p10le,
// nv12, yuvj422p...): those a matrix and a range apply to.
bool PixelFormatIsYuv(const std::string& pixFmt);

// The scale filter's options that read YUV of this colour as RGB, or write
// RGB as YUV of it: "in_color_matrix=bt709:in_range=limited".
std::string ScaleReading(const VideoColour& colour);
std::string ScaleWriting(const VideoColour& colour);
// ffmpeg's output options that tag a stream with the colour; an RGB pixel
// format takes the primaries and transfer alone (no matrix, full range).
std::vector<std::string> TagArguments(const VideoColour& colour, const std::string& pixFmt);
// The same as a setparams filter, for encoders that take the tags from the
// frames rather than from the options.
std::string FrameTags(const VideoColour& colour, const std::string& pixFmt);

}  // namespace skyfork::standalone
