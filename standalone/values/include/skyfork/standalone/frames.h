// Parsing of sizes, frame ranges and frame-numbered file names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};
// "WxH", each side 1 to 16384. Throws ValueError.
Size ParseSize(const std::string& text);
// Throws ValueError unless both sides are 1 to 16384; what names the source.
void CheckSize(Size size, const std::string& what);

// The last frame number a range may name: room to count and add to it.
constexpr int kMaxFrame = INT32_MAX / 2;

// Frames first to last, inclusive.
struct FrameRange {
    int first = 0;
    int last = 0;
    int count() const { return last - first + 1; }
};
// "A-B" or "N"; frames are 0 or more and A <= B. Throws ValueError.
FrameRange ParseFrameRange(const std::string& text);

// One of count equal parts of a range, numbered from 0 as array tasks and
// indexed jobs number theirs, so that a task passes its own index unchanged.
struct Chunk {
    int index = 0;
    int count = 1;
};
// "K/N", 0 <= K < N. Throws ValueError.
Chunk ParseChunk(const std::string& text);
// The frames of chunk.index of chunk.count parts of range, whose sizes differ
// by one at most; false for a part with no frame (more parts than frames).
bool ChunkOf(FrameRange range, Chunk chunk, FrameRange& part);

// The frames of a range less some of them, in order: position i is the i-th
// frame left. Costs what is left out, not what the range spans.
class FrameList {
public:
    // without: frames of range, sorted, each once.
    FrameList(FrameRange range, const std::vector<int>& without);
    int count() const { return count_; }
    int at(int position) const;

private:
    std::vector<FrameRange> runs_;
    std::vector<int> before_;  // frames in the runs before each run
    int count_ = 0;
};

// The extension of a file name in lower case, without the dot; "" for none.
std::string LowerExtension(const std::string& path);

// A name with one printf-style frame pattern "%d" or "%0Nd" (N up to 9).
bool HasFramePattern(const std::string& name);
// The name with the pattern replaced by the frame number, zero-padded.
std::string FrameFileName(const std::string& pattern, int frame);
// The text around the pattern and its zero-padded width (0 for "%d"); false
// without a pattern.
bool SplitFramePattern(const std::string& name, std::string& before, std::string& after, int& width);
// The frame whose file name a pattern ("f_%04d.png", no folder) writes as
// name, or -1: "%04d" writes 0012, never 012 or 00012; "%d" no leading zero.
int FrameOfName(const std::string& pattern, const std::string& name);

}  // namespace skyfork::standalone
