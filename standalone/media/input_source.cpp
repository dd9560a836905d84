/*
 * Opens a picture, a numbered sequence or a video by its path and hands out its frames as 8-bit,
 * deep or EXR images. Open chooses the reader by extension, records the size and the frames
 * available, and loads a still at once, while other kinds are read frame by frame later. Prepare
 * comes after Open and before frames are read: it checks the wanted range and points a video's
 * reader at it. A HostError from reading a picture or probing a video becomes a ValueError that
 * names the input's role.
 */
#include "skyfork/standalone/input_source.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/video_input.h"
#include "skyfork/standalone/video_source.h"

namespace skyfork::standalone {
namespace {

// The unbroken run of numbered files a pattern names, from the lowest number
// found: ffmpeg and most tools number from 1, others from 0.
FrameRange FindSequence(const std::string& pattern, const std::string& what) {
    std::string before, after;
    int width = 0;
    SplitFramePattern(pattern, before, after, width);
    size_t slash = before.find_last_of('/');
    // No slash means the current folder, and a slash at position 0 means the root, which substr
    // would turn into an empty name.
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : before.substr(0, slash));
    if (after.find('/') != std::string::npos)
        throw ValueError(what + " \"" + pattern +
                         "\": the frame number must be in the file name, not a folder");
    // Folders list names in no fixed order; the set sorts them, so its first element is the lowest
    // frame.
    std::set<int> numbers;
    if (DIR* dir = ::opendir(folder.c_str())) {
        const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        while (dirent* entry = ::readdir(dir)) {
            const int frame = FrameOfName(namePattern, entry->d_name);
            if (frame >= 0) numbers.insert(frame);
        }
        ::closedir(dir);
    }
    // A folder that cannot be opened also ends here, since it leaves the set empty.
    if (numbers.empty())
        throw ValueError(what + " \"" + pattern +
                         "\" matches no file; check the folder and the number pattern");
    // Stops at the first gap: files 3, 4, 5 and 9 give the run 3-5, and 9 is left out.
    FrameRange run{*numbers.begin(), *numbers.begin()};
    // The bound keeps last + 1, and a count made from the run, within int.
    while (run.last < INT_MAX / 2 && numbers.count(run.last + 1))
        ++run.last;
    return run;
}

std::string RangeText(FrameRange range) {
    return range.first == range.last
               ? "frame " + std::to_string(range.first)
               : "frames " + std::to_string(range.first) + "-" + std::to_string(range.last);
}

}  // namespace

// The stat comes first so that a missing file is reported with the option to check, not as an
// unreadable one.
ExrImage ReadInputExr(const std::string& path, const std::string& role, const std::string& option) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw ValueError(role + " \"" + path + "\" does not exist; check " + option);
    try {
        return ReadExr(path);
    } catch (const HostError& e) {
        throw ValueError(role + ": " + e.what() + "; give a readable OpenEXR file");
    }
}

// Makes no existence check of its own: both callers have already examined the file with PngIsDeep.
DeepImage ReadInputPngDeep(const std::string& path, const std::string& role) {
    try {
        return ReadPngDeep(path);
    } catch (const HostError& e) {
        throw ValueError(role + ": " + e.what() + "; give a readable PNG file");
    }
}

Image ReadInputPng(const std::string& path, const std::string& role, const std::string& option) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw ValueError(role + " \"" + path + "\" does not exist; check " + option);
    if (S_ISDIR(st.st_mode)) throw ValueError(role + " \"" + path + "\" is a folder; give a PNG file");
    Image image;
    try {
        image = ReadPng(path);
    } catch (const HostError& e) {
        throw ValueError(role + ": " + e.what() + "; give a readable PNG file");
    }
    // The size is known only after decoding. The check stands outside the try block, so its error
    // keeps its own wording.
    CheckSize(Size{image.width, image.height}, role + " \"" + path + "\" (" + std::to_string(image.width) +
                                                   "x" + std::to_string(image.height) + ")");
    return image;
}

InputSource InputSource::Open(const std::string& path, const std::string& role, const std::string& option) {
    InputSource source;
    source.role = role;
    source.option = option;
    source.path = path;
    const std::string what = role + " \"" + path + "\"";
    const bool sequence = HasFramePattern(path);
    if (LowerExtension(path) == "exr") {
        // EXR counts as deep whatever the file holds; PNG and video are examined for it.
        source.exr = source.deep = true;
        if (!sequence) {
            // A still EXR is kept twice: the original for FrameExr and FrameDeep, the 8-bit
            // conversion for Frame.
            source.stillExr = ReadInputExr(path, role, option);
            source.still = ExrToArgb(source.stillExr);
            source.size = Size{source.still.width, source.still.height};
            return source;
        }
        // EXR sequences share this kind with PNG ones. Only the exr flag tells them apart, so the
        // frame methods must test it before reading a file as PNG.
        source.kind = Kind::PngSequence;
        source.pattern = path;
        source.available = FindSequence(path, role);
        // The first frame is decoded only for its size, which CheckFrameSize then holds every
        // later frame to.
        const ExrImage first = ReadInputExr(FrameFileName(path, source.available.first), role, option);
        source.size = Size{first.width, first.height};
        return source;
    }
    if (LowerExtension(path) == "png") {
        if (!sequence) {
            source.still = ReadInputPng(path, role, option);
            source.size = Size{source.still.width, source.still.height};
            // The 8-bit picture stays in still for Frame; a deep PNG is read a second time to keep
            // its full depth for FrameDeep.
            if (PngIsDeep(path)) {
                source.deep = true;
                source.stillDeep = ReadInputPngDeep(path, role);
            }
            return source;
        }
        source.kind = Kind::PngSequence;
        source.pattern = path;
        source.available = FindSequence(path, role);
        const std::string firstName = FrameFileName(path, source.available.first);
        Image first = ReadInputPng(firstName, role, option);
        source.size = Size{first.width, first.height};
        // Describes the first file only. FrameDeep asks each file again, so a sequence may mix
        // depths.
        source.deep = PngIsDeep(firstName);
        return source;
    }
    VideoSourceSpec spec{path, sequence, 0};
    if (sequence) {
        // Only the start number is used; the end of the range comes from the probe's frame count
        // below.
        spec.startNumber = FindSequence(path, role).first;
    } else {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) throw ValueError(what + " does not exist; check " + option);
        if (S_ISDIR(st.st_mode))
            throw ValueError(what + " is a folder; give a video, an image or a sequence");
        // A FIFO or a device would hold the decoder up, or feed it without end.
        if (!S_ISREG(st.st_mode))
            throw ValueError(what + " is not a regular file but a FIFO, device or socket; give a file");
    }
    VideoInfo info;
    try {
        info = ProbeVideo(spec, role);
    } catch (const HostError& e) {
        // A missing or failing ffprobe: the input cannot be read here.
        throw ValueError(e.what());
    }
    source.size = Size{info.width, info.height};
    source.fps = info.fps;
    source.audioCodec = info.audioCodec;
    source.hasAlpha = info.hasAlpha;
    source.pixFmt = info.pixFmt;
    source.deep = PixelFormatIsDeep(info.pixFmt);
    source.frameTimes = info.frameTimes;
    source.frameTicks = info.frameTicks;
    source.keyframes = info.keyframes;
    source.timeBaseNum = info.timeBaseNum;
    source.timeBaseDen = info.timeBaseDen;
    source.tagged = info.tagged;
    source.colour = info.colour();
    // Both ends are inclusive: a start of 5 with 10 frames gives 5-14.
    source.available = FrameRange{spec.startNumber, spec.startNumber + info.frameCount - 1};
    // A pattern that matches a single file stays a video, so its frame number is still checked
    // against the range.
    if (info.frameCount == 1 && !sequence) {
        // One picture (a JPEG, a TIFF): a still, whatever frames are rendered.
        try {
            VideoReader reader(spec, info, PixelOrder::Argb);
            source.still.width = info.width;
            source.still.height = info.height;
            // The buffer must have the reader's frame size before Read writes into it.
            ResizeImageBuffer(source.still.argb, reader.frameBytes());
            if (!reader.Read(source.still.argb.data()))
                throw ValueError(what + " holds no picture ffmpeg decodes");
        } catch (const HostError& e) {
            throw ValueError(what + ": " + e.what());
        }
        return source;
    }
    source.kind = Kind::Video;
    // This reader begins at the first available frame; Prepare replaces it when a range is chosen.
    // Copies of the source share it.
    source.video =
        std::make_shared<VideoInput>(spec, info, spec.startNumber, spec.startNumber, what, source.colour);
    return source;
}

InputSource InputSource::Transparent(Size size) {
    InputSource source;
    source.size = size;
    return source;
}

// Refuses a range that is not wholly available: with frames 1-100, a request for 0-10 fails
// although most of it exists.
void InputSource::Prepare(FrameRange frames) {
    if (!perFrame()) return;
    if (frames.first < available.first || frames.last > available.last) {
        // The count is added only for a video numbered from 0, as in "120 frames (frames 0-119)";
        // otherwise the numbers alone are given.
        std::string holds = kind == Kind::Video && available.first == 0
                                ? std::to_string(available.count()) + " frames (" + RangeText(available) + ")"
                                : RangeText(available);
        throw ValueError(role + " \"" + path + "\" holds " + holds + ", not " + RangeText(frames) +
                         "; choose --frames within it");
    }
    // Must follow the range check. The reader is rebuilt from what Open saved, so the file is not
    // probed again.
    if (kind == Kind::Video)
        video = std::make_shared<VideoInput>(videoSpec(), videoInfo(), available.first, frames.first,
                                             role + " \"" + path + "\"", colour);
}

VideoSourceSpec InputSource::videoSpec() const {
    return VideoSourceSpec{path, HasFramePattern(path), available.first};
}

// Reverses the copying done in Open: a probed value the reader needs must be saved there and
// restored here. The colour goes to VideoInput as a separate argument.
VideoInfo InputSource::videoInfo() const {
    VideoInfo info;
    info.width = size.width;
    info.height = size.height;
    info.frameCount = available.count();
    info.pixFmt = pixFmt;
    info.tagged = tagged;
    info.fps = fps;
    info.frameTimes = frameTimes;
    info.frameTicks = frameTicks;
    info.keyframes = keyframes;
    info.timeBaseNum = timeBaseNum;
    info.timeBaseDen = timeBaseDen;
    return info;
}

// Differs from Frame only for a video, where it calls the reader's At.
Image InputSource::FrameAt(int frame) const {
    if (kind == Kind::Video) return video->At(frame);
    return Frame(frame);
}

void InputSource::CheckFrameSize(const std::string& name, int32_t width, int32_t height) const {
    if (width != size.width || height != size.height)
        throw ValueError(role + " frame \"" + name + "\" is " + std::to_string(width) + "x" +
                         std::to_string(height) + " but the sequence began at " + std::to_string(size.width) +
                         "x" + std::to_string(size.height) + "; every frame must have the same size");
}

// FrameExr and FrameDeep call each other, but on opposite values of exr, so the calls end after
// one step.
ExrImage InputSource::FrameExr(int frame) const {
    if (!exr) return ExrFromDeep(FrameDeep(frame));
    if (kind == Kind::Still) return stillExr;
    const std::string name = FrameFileName(pattern, frame);
    ExrImage image = ReadInputExr(name, role, option);
    CheckFrameSize(name, image.width, image.height);
    return image;
}

DeepImage InputSource::FrameDeep(int frame) const {
    if (exr) return DeepFromExr(FrameExr(frame));
    if (kind == Kind::Still) return deep ? stillDeep : WidenArgb(still);
    if (kind == Kind::Video) return video->FrameDeep(frame);
    const std::string name = FrameFileName(pattern, frame);
    // An 8-bit file goes through Frame, which also checks its size, and is then widened.
    if (!PngIsDeep(name)) return WidenArgb(Frame(frame));
    DeepImage image = ReadInputPngDeep(name, role);
    CheckFrameSize(name, image.width, image.height);
    return image;
}

Image InputSource::Frame(int frame) const {
    if (kind == Kind::Still) return still;
    if (kind == Kind::Video) return video->Frame(frame);
    // Reached only by sequences; a still EXR was converted once in Open and returned above.
    if (exr) return ExrToArgb(FrameExr(frame));
    std::string name = FrameFileName(pattern, frame);
    Image image = ReadInputPng(name, role, option);
    CheckFrameSize(name, image.width, image.height);
    return image;
}

}  // namespace skyfork::standalone
