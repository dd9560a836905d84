/*
 * Reads sizes, frame ranges and chunks from text, and translates between frame numbers and
 * numbered file names. The parsers share ParseWhole for their digits and throw ValueError with the
 * accepted form when the text does not fit. ChunkOf cuts a range into parts, and FrameList numbers
 * the frames of a range that has gaps. The naming functions find the number's place through
 * FindPattern, so writing a name and reading it back agree.
 */
#include "skyfork/standalone/frames.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {
namespace {

bool ParseWhole(const std::string& text, long long& out) {
    // At most nine digits, so the largest result is 999999999 and the callers' casts to 32 bits
    // cannot overflow. Signs and spaces fail the digit test below.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    out = std::atoll(text.c_str());
    return true;
}

// Position and length of the frame pattern, or npos.
struct Pattern {
    size_t at = std::string::npos;
    size_t length = 0;
    int width = 0;
};

// Finds the first "%d", or "%0Nd" with a single width digit. "shot_%04d.png" gives at 5, length 4
// and width 4. "%4d" is not a match, because a width counts only after a zero.
Pattern FindPattern(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') continue;
        size_t j = i + 1;
        bool zero = j < name.size() && name[j] == '0';
        if (zero) ++j;
        int width = 0;
        size_t digits = 0;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && digits < 1) {
            width = name[j] - '0';
            ++j;
            ++digits;
        }
        if (j < name.size() && name[j] == 'd' && (zero || digits == 0)) return Pattern{i, j + 1 - i, width};
    }
    return {};
}

}  // namespace

Size ParseSize(const std::string& text) {
    size_t x = text.find_first_of("xX");
    long long w = 0, h = 0;
    if (x == std::string::npos || !ParseWhole(text.substr(0, x), w) || !ParseWhole(text.substr(x + 1), h))
        throw ValueError("bad size \"" + text + "\": use WIDTHxHEIGHT, e.g. 1920x1080");
    Size size{static_cast<int32_t>(w), static_cast<int32_t>(h)};
    // ParseWhole lets 0 through, so the lower bound is enforced here along with the upper one.
    CheckSize(size, "size " + text);
    return size;
}

void CheckSize(Size size, const std::string& what) {
    if (size.width < 1 || size.height < 1 || size.width > kMaxImageSide || size.height > kMaxImageSide)
        throw ValueError(what + " is out of range: each side must be 1 to " + std::to_string(kMaxImageSide) +
                         " pixels");
}

FrameRange ParseFrameRange(const std::string& text) {
    size_t dash = text.find('-');
    long long a = 0, b = 0;
    // A lone number is a range of one frame: "12" sets both a and b to 12, the comma expression
    // copying a and then yielding true. In "-5" the part before the dash is empty, so it is
    // refused.
    bool ok = dash == std::string::npos
                  ? ParseWhole(text, a) && (b = a, true)
                  : ParseWhole(text.substr(0, dash), a) && ParseWhole(text.substr(dash + 1), b);
    if (!ok || a > kMaxFrame || b > kMaxFrame)
        throw ValueError("bad frame range \"" + text + "\": use FIRST-LAST with frames 0 or more, e.g. 0-47");
    if (b < a)
        throw ValueError("frame range \"" + text +
                         "\" is empty: the last frame must not come before the first");
    return FrameRange{static_cast<int>(a), static_cast<int>(b)};
}

Chunk ParseChunk(const std::string& text) {
    size_t slash = text.find('/');
    long long k = 0, n = 0;
    if (slash == std::string::npos || !ParseWhole(text.substr(0, slash), k) ||
        !ParseWhole(text.substr(slash + 1), n) || n < 1)
        throw ValueError("bad chunk \"" + text +
                         "\": use K/N, part K of N equal parts of the frames counting from 0, e.g. 0/4");
    if (k >= n)
        throw ValueError("chunk \"" + text + "\" does not exist: parts count from 0, so use 0/" +
                         std::to_string(n) + " to " + std::to_string(n - 1) + "/" + std::to_string(n));
    return Chunk{static_cast<int>(k), static_cast<int>(n)};
}

// A part ends where the same formula starts the next one, so parts neither overlap nor leave gaps.
// Frames 0 to 9 in 4 parts give 0-1, 2-4, 5-6 and 7-9. With more parts than frames some come out
// empty; those return false and leave part untouched.
bool ChunkOf(FrameRange range, Chunk chunk, FrameRange& part) {
    // Held as long long because count times the chunk index can exceed an int.
    const long long count = range.count();
    const long long from = range.first + count * chunk.index / chunk.count;
    const long long to = range.first + count * (chunk.index + 1) / chunk.count;
    if (from == to) return false;
    part = FrameRange{static_cast<int>(from), static_cast<int>(to - 1)};
    return true;
}

// Expects without in ascending order and inside range. Frames 0 to 9 without 3 and 4 become the
// runs 0-2 and 5-9, with before_ holding 0 and 3 and count_ ending at 8; the empty run between 3
// and 4 is dropped.
FrameList::FrameList(FrameRange range, const std::vector<int>& without) {
    int from = range.first;
    auto run = [&](int to) {
        if (to <= from) return;
        runs_.push_back(FrameRange{from, to - 1});
        before_.push_back(count_);
        count_ += to - from;
    };
    for (int frame : without) {
        run(frame);
        from = frame + 1;
    }
    run(range.last + 1);
}

int FrameList::at(int position) const {
    // The last run that starts at or before position.
    size_t i =
        static_cast<size_t>(std::upper_bound(before_.begin(), before_.end(), position) - before_.begin()) - 1;
    // Position has to be from 0 to count_ - 1. For runs 0-2 and 5-9, position 4 falls in the
    // second run, which has 3 frames before it, so the result is 5 + (4 - 3) = 6.
    return runs_[i].first + (position - before_[i]);
}

std::string LowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot in a directory name is no extension: "out.v2/frame" gives an empty string.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool HasFramePattern(const std::string& name) {
    return FindPattern(name).at != std::string::npos;
}

bool SplitFramePattern(const std::string& name, std::string& before, std::string& after, int& width) {
    Pattern p = FindPattern(name);
    if (p.at == std::string::npos) return false;
    before = name.substr(0, p.at);
    after = name.substr(p.at + p.length);
    width = p.width;
    return true;
}

int FrameOfName(const std::string& pattern, const std::string& name) {
    std::string before, after;
    int width = 0;
    if (!SplitFramePattern(pattern, before, after, width)) return -1;
    // Using <= demands at least one character for the number and keeps before and after from
    // overlapping within a short name.
    if (name.size() <= before.size() + after.size() || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - after.size(), after.size(), after) != 0)
        return -1;
    long long frame = 0;
    if (!ParseWhole(name.substr(before.size(), name.size() - before.size() - after.size()), frame) ||
        frame > INT_MAX / 2)
        return -1;
    // Writing the name again and comparing refuses a different padding: for "f_%04d.png" the name
    // "f_12.png" reads as 12 but would be written "f_0012.png".
    return FrameFileName(pattern, static_cast<int>(frame)) == name ? static_cast<int>(frame) : -1;
}

// Width is a minimum: with "%04d" frame 12 becomes "0012" and 12345 keeps its five digits. A name
// without a pattern comes back unchanged for any frame.
std::string FrameFileName(const std::string& pattern, int frame) {
    Pattern p = FindPattern(pattern);
    if (p.at == std::string::npos) return pattern;
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < p.width)
        number.insert(0, static_cast<size_t>(p.width) - number.size(), '0');
    return pattern.substr(0, p.at) + number + pattern.substr(p.at + p.length);
}

}  // namespace skyfork::standalone
