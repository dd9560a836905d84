// Footage decoded by ffmpeg: any video or image sequence the ffmpeg on PATH
// reads, as 8-bit straight-alpha frames through a pipe, in order. Frames are
// counted from 0 at the first frame of the stream (or at the sequence's first
// number).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/video_colour.h"

namespace skyfork::standalone {

// What a source holds, as ffprobe reports it.
struct VideoInfo {
    int32_t width = 0;  // as displayed: a 90-degree rotation swaps the sides
    int32_t height = 0;
    int frameCount = 0;      // frames of its first video stream, counted
    std::string rate;        // frame rate as ffmpeg writes it ("30000/1001"); "" when unknown
    double fps = 0;          // the same as a number; 0 when unknown
    bool hasAlpha = false;   // its pixel format has an alpha channel
    std::string audioCodec;  // of its first audio stream; "" without sound
    std::string pixFmt;      // its pixel format as ffmpeg names it ("yuv420p")
    // Each frame's time in seconds from the file's start, in the order the
    // frames are shown (a variable rate's own); empty when the stream does
    // not say, and then frame / fps.
    std::vector<double> frameTimes;
    double FrameTime(int frame) const;
    // The same times as the stream counts them: ticks of timeBaseNum /
    // timeBaseDen seconds, what an output keeps them in.
    std::vector<int64_t> frameTicks;
    int timeBaseNum = 0, timeBaseDen = 0;
    // The frames decoding can start from (keyframes), ascending, numbered
    // from the stream's first as frameTimes are; empty when unknown. A seek
    // to one decodes nothing before it.
    std::vector<int> keyframes;
    VideoColour tagged;  // its colour tags as the stream holds them ("" or "unknown" where untagged)
    // How its frames are read: the tags, the convention where there are none.
    VideoColour colour() const { return ResolveColour(tagged, height, pixFmt); }
};

// Where the frames come from: a file, or an image sequence (a printf-style
// pattern) whose first file is numbered startNumber.
struct VideoSourceSpec {
    std::string path;
    bool sequence = false;
    int startNumber = 0;
};

// True for ffmpeg pixel formats with an alpha channel (yuva420p, rgba, ...).
bool PixelFormatHasAlpha(const std::string& pixFmt);
// True for ffmpeg pixel formats of more than 8 bits a sample (yuv422p10le,
// yuva444p12le, rgb48be, rgba64le, gbrp16le, p010le, gray16...): footage
// whose depth an 8-bit pipeline would throw away.
bool PixelFormatIsDeep(const std::string& pixFmt);

// Runs ffprobe. Throws ValueError naming the file by its role ("input",
// "matte") when ffmpeg cannot read it or it holds no video, HostError when
// ffprobe is missing or fails.
VideoInfo ProbeVideo(const VideoSourceSpec& source, const std::string& role);

// The argument ffmpeg reads as this file and nothing else: names that look
// like protocols ("pipe:1", "take1:final/a.mov") stay files.
std::string FfmpegFileArgument(const std::string& path);

// Reads the frames of a probed source one after the other.
class VideoReader {
public:
    // Starts ffmpeg; throws HostError when it cannot. Frames come in the
    // effect's order or as ffmpeg writes them (PixelOrder::Argb or Rgba).
    // YUV footage is read as RGB through the matrix and range of colour
    // (the source's own, info.colour(), unless the user says otherwise).
    // firstFrame above 0 starts there: ffmpeg seeks (accurately: it decodes
    // from the keyframe before and drops what comes before the frame).
    VideoReader(const VideoSourceSpec& source, const VideoInfo& info, PixelOrder order,
                const VideoColour& colour, int firstFrame = 0);
    VideoReader(const VideoSourceSpec& source, const VideoInfo& info, PixelOrder order)
        : VideoReader(source, info, order, info.colour()) {}
    // Frames of 16 bits a channel, RGBA, for footage deeper than 8 bits
    // (PixelFormatIsDeep): rgba64 in the machine's byte order.
    struct Deep {};
    VideoReader(const VideoSourceSpec& source, const VideoInfo& info, Deep, const VideoColour& colour,
                int firstFrame = 0);
    // Frames of one byte a pixel: the luma (Y) of the picture, as ffmpeg
    // gives it for the gray pixel format. What a tracker follows; firstFrame
    // seeks as above.
    struct Luma {};
    VideoReader(const VideoSourceSpec& source, const VideoInfo& info, Luma, int firstFrame = 0);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    size_t frameBytes() const { return frameBytes_; }
    // The next frame into pixels (frameBytes() bytes); false once the stream
    // has ended. Throws HostError when ffmpeg fails part way.
    bool Read(uint8_t* pixels);
    // The number of the next frame Read returns.
    int position() const { return position_; }

private:
    // pixFmt as ffmpeg names it, filter its -vf ("" for none).
    VideoReader(const VideoSourceSpec& source, const VideoInfo& info, const char* pixFmt, size_t pixelBytes,
                bool toArgb, const std::string& filter, int firstFrame);
    [[noreturn]] void Fail(const std::string& what);

    size_t frameBytes_ = 0;
    bool toArgb_ = false;
    int position_ = 0;
    bool ended_ = false;
    std::unique_ptr<ChildOutput> ffmpeg_;
};

}  // namespace skyfork::standalone
