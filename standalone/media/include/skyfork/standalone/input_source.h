// Where a render's layer (or its matte) comes from: a transparent frame, a
// still, a numbered PNG sequence read by us, or anything ffmpeg decodes (a
// video, an image of another type, a numbered sequence of them). Frames are
// numbered as the source numbers them: a video from 0, a sequence by its
// files' numbers, starting wherever its first file is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/exr_file.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/video_colour.h"
#include "skyfork/standalone/video_source.h"

namespace skyfork::standalone {

class VideoInput;

struct InputSource {
    enum class Kind { Still, PngSequence, Video };
    Kind kind = Kind::Still;
    // What messages call it: its role ("input", "matte") and the option or
    // argument that named it ("--input", "--matte", a Python keyword).
    std::string role = "input";
    std::string option = "--input";
    std::string path;
    Image still;          // a Still's pixels; none for a layer transparent everywhere (Transparent)
    std::string pattern;  // PngSequence: the file name pattern
    Size size;
    FrameRange available;             // the frames a sequence or video holds
    double fps = 0;                   // the source's own frame rate; 0 when it has none
    bool hasAlpha = false;            // a video's pixel format has an alpha channel
    std::string audioCodec;           // a video's sound, "" for none
    std::string pixFmt;               // a video's pixel format, as ffmpeg names it
    std::vector<double> frameTimes;   // a video's frame times (VideoInfo::frameTimes)
    std::vector<int64_t> frameTicks;  // the same in its stream's ticks (VideoInfo::frameTicks)
    std::vector<int> keyframes;       // where a seek decodes nothing before (VideoInfo::keyframes)
    int timeBaseNum = 0, timeBaseDen = 0;
    VideoColour tagged;  // a video's colour tags as it holds them
    // How a video's frames are read, and what video outputs are tagged
    // with: its tags, the convention where it has none (ResolveColour), or
    // the user's --colorspace, set before Prepare. Empty for PNGs.
    VideoColour colour;
    // More than 8 bits a channel (a 10-bit ProRes, a 16-bit PNG): FrameDeep
    // gives its frames as they are, Frame rounded to 8 bits for the effect.
    bool deep = false;
    DeepImage stillDeep;  // a deep Still's own pixels
    // OpenEXR footage (a still or a numbered sequence of .exr files): deep,
    // and FrameExr gives its values as they are, half or float.
    bool exr = false;
    ExrImage stillExr;
    std::shared_ptr<VideoInput> video;  // Video, once Prepare has run

    // Finds out what path holds (a video's size, length and rate; the first
    // number of a sequence) and reads a still. role and option name it in
    // every message, now and as its frames are read. Throws ValueError.
    static InputSource Open(const std::string& path, const std::string& role, const std::string& option);
    // A transparent layer of a size, held without pixels (a render makes
    // none for it: RenderOnTransparent). Assigning still makes it that still.
    static InputSource Transparent(Size size);
    // True for a Still without pixels: the transparent layer of `size`.
    bool transparent() const { return kind == Kind::Still && still.argb.empty(); }

    // True where every frame is read anew.
    bool perFrame() const { return kind != Kind::Still; }
    // Checks that the source holds every frame of the range and gets ready to
    // read them. Throws ValueError.
    void Prepare(FrameRange frames);
    // The layer of a frame; throws ValueError for an unreadable, missing or
    // mis-sized frame. Thread-safe; a video's frames are each asked once.
    Image Frame(int frame) const;
    // A Video's source as ffmpeg reads it and what it holds, for a reader of
    // its own (the tracker's luma frames).
    VideoSourceSpec videoSpec() const;
    VideoInfo videoInfo() const;
    // The same for a viewer, in any order and as often as asked (a video
    // seeks; VideoInput::At). Thread-safe.
    Image FrameAt(int frame) const;
    // A frame at 16 bits a channel (an 8-bit source's widened); as Frame,
    // each frame once, by one or the other.
    DeepImage FrameDeep(int frame) const;
    // A frame as EXR values: an EXR's own, any other's widened (v / 65535).
    ExrImage FrameExr(int frame) const;

private:
    // ValueError for a sequence's frame of another size than its first.
    void CheckFrameSize(const std::string& name, int32_t width, int32_t height) const;
};

// Reads a PNG input, refusing what cannot be read or is too large. role
// and option name it as the caller's user gave it ("matte", "--matte"), so
// that a refusal says which file to fix. Throws ValueError.
Image ReadInputPng(const std::string& path, const std::string& role, const std::string& option);
// The same at 16 bits a channel, for deep footage. Throws ValueError.
DeepImage ReadInputPngDeep(const std::string& path, const std::string& role);
// An OpenEXR input, refused as ReadInputPng refuses. Throws ValueError.
ExrImage ReadInputExr(const std::string& path, const std::string& role, const std::string& option);

}  // namespace skyfork::standalone
