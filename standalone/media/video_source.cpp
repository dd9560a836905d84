/*
 * Reads video by running ffprobe and ffmpeg as child programs. ProbeVideo collects the size, frame
 * count, rate and colour tags, and ProbeFrameTimes adds exact frame times where it can; a
 * VideoReader then takes raw frames of a fixed size from ffmpeg's output. Probing has to come
 * first, since the frame size in bytes, the colour filter and the seek time are all worked out
 * from VideoInfo. A reader only moves forward, so starting elsewhere takes a new one with another
 * firstFrame. An unusable source throws ValueError, while a missing program or a failed decode
 * throws HostError.
 */
#include "skyfork/standalone/video_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/pixels.h"

namespace skyfork::standalone {
namespace {

constexpr const char* kInstallHint = "install ffmpeg (apt-get install ffmpeg)";

std::string Program(const char* name) {
    std::string path = FindProgram(name);
    if (path.empty())
        throw HostError(std::string(name) + " was not found on PATH; " + kInstallHint +
                        " to read video, or give PNG frames");
    return path;
}

// 16-bit RGBA in this machine's byte order, as deep frames are read.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kDeepPixelFormat = "rgba64be";
#else
constexpr const char* kDeepPixelFormat = "rgba64le";
#endif

// The input options that make ffmpeg read the source as its kind.
std::vector<std::string> InputArguments(const VideoSourceSpec& source) {
    std::vector<std::string> args;
    // The 25 here must match the rate FrameTime falls back to, because seek times into a sequence
    // are computed from that: frame 50 is at 2 seconds in both.
    if (source.sequence)
        args = {"-f", "image2", "-start_number", std::to_string(source.startNumber), "-framerate", "25"};
    // "-i" and the file must remain the last two arguments: ProbeVideo cuts them off and
    // VideoReader inserts "-ss" in front of them, both by counting back from the end.
    args.insert(args.end(), {"-i", FfmpegFileArgument(source.path)});
    return args;
}

// "30000/1001" as a number; 0 for "0/0" or anything unreadable.
double RateValue(const std::string& rate) {
    int num = 0, den = 0;
    // Both numbers must be present and positive: "30000/1001" gives about 29.97, while "25" alone
    // gives 0 because only one number is read.
    if (std::sscanf(rate.c_str(), "%d/%d", &num, &den) != 2 || num <= 0 || den <= 0) return 0;
    return static_cast<double>(num) / static_cast<double>(den);
}

// ffprobe writes some numbers as JSON strings, such as a packet count of "250", so both forms are
// accepted. A missing key, another type or text without a leading number gives 0, which
// ProbeVideo's later checks refuse for sizes and counts.
int NumberField(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<int>();
    if (it->is_string()) return std::atoi(it->get<std::string>().c_str());
    return 0;
}

// The times of the video stream's frames, from its packets (each packet one
// frame, as the frame count takes them), sorted into the order they are
// shown: in the stream's ticks, and in seconds less the file's start (where
// ffmpeg's -ss counts from). Left empty when some packet has no time or the
// count differs.
void ProbeFrameTimes(const VideoSourceSpec& source, double start, VideoInfo& info) {
    std::vector<std::string> args = {Program("ffprobe"),
                                     "-v",
                                     "error",
                                     "-select_streams",
                                     "v:0",
                                     "-show_entries",
                                     "packet=pts,flags:stream=time_base",
                                     "-of",
                                     "csv=p=1",
                                     FfmpegFileArgument(source.path)};
    int status = 0;
    std::string error;
    const std::string out = RunAndCapture(args, status, error);
    // A failure here is not an error for the caller: info is untouched until the last check has
    // passed, and FrameTime then works from the rate alone.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return;
    std::vector<int64_t> ticks, keyTicks;
    ticks.reserve(static_cast<size_t>(info.frameCount));
    int num = 0, den = 0;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // The csv form puts the section name first, as in "stream,1/12800" or "packet,512,K__",
        // and both prefixes are 7 characters long. The time base may come before or after the
        // packets, since it is used only once the loop is done.
        if (line.rfind("stream,", 0) == 0) {
            if (std::sscanf(line.c_str() + 7, "%d/%d", &num, &den) != 2) return;
            continue;
        }
        if (line.rfind("packet,", 0) != 0) continue;
        const size_t comma = line.find(',', 7);
        const std::string flags = comma == std::string::npos ? "" : line.substr(comma + 1);
        if (flags.find('D') != std::string::npos) continue;  // dropped by an edit list: never shown
        char* stop = nullptr;
        const long long pts = std::strtoll(line.c_str() + 7, &stop, 10);
        if (stop == line.c_str() + 7) return;  // "N/A"
        ticks.push_back(pts);
        if (flags.find('K') != std::string::npos) keyTicks.push_back(pts);
    }
    if (num < 1 || den < 1 || ticks.size() != static_cast<size_t>(info.frameCount)) return;
    std::sort(ticks.begin(), ticks.end());
    info.frameTimes.reserve(ticks.size());
    // The tick becomes a double before the multiplication, so large values do not overflow an
    // integer. With time base 1/12800 and start 0, tick 1024 is 0.08 seconds.
    for (int64_t t : ticks)
        info.frameTimes.push_back(static_cast<double>(t) * num / den - start);
    std::sort(keyTicks.begin(), keyTicks.end());
    // A tick's place in the sorted list is its frame number: with ticks 0, 512, 1024 and 1536, a
    // key packet at 1024 is frame 2. This has to run before ticks is moved into info.
    for (int64_t t : keyTicks)
        info.keyframes.push_back(
            static_cast<int>(std::lower_bound(ticks.begin(), ticks.end(), t) - ticks.begin()));
    info.frameTicks = std::move(ticks);
    info.timeBaseNum = num;
    info.timeBaseDen = den;
}

}  // namespace

// The marks are searched for anywhere in the name, not just at its start: yuv420p10le matches
// "p10" and rgb48be matches "48", while yuv420p and nv12 match none.
bool PixelFormatIsDeep(const std::string& pixFmt) {
    // ffmpeg names a format's depth in it: p10, p12, p16, 48, 64, 16, f32...
    for (const char* mark :
         {"p9",   "p10", "p12", "p14",  "p16",  "48",   "64",   "gray10", "gray12",  "gray16",
          "ya16", "f16", "f32", "p010", "p016", "p210", "p216", "y210",   "x2rgb10", "x2bgr10"})
        if (pixFmt.find(mark) != std::string::npos) return true;
    return false;
}

// Only the start of the name counts, so "rgba" also covers rgba64le. Palette images are included
// because their palette entries can be transparent.
bool PixelFormatHasAlpha(const std::string& pixFmt) {
    for (const char* prefix : {"yuva", "gbrap", "ya8", "ya16", "rgba", "bgra", "argb", "abgr", "pal8"})
        if (pixFmt.rfind(prefix, 0) == 0) return true;
    return false;
}

// The "file:" prefix keeps ffmpeg from reading a name with a colon as a protocol, or one with a
// leading dash as an option: "take:1.mov" becomes "file:take:1.mov". A lone "-" means standard
// input.
std::string FfmpegFileArgument(const std::string& path) {
    return path == "-" ? "pipe:0" : "file:" + path;
}

VideoInfo ProbeVideo(const VideoSourceSpec& source, const std::string& role) {
    std::vector<std::string> args = {Program("ffprobe"), "-v", "error"};
    std::vector<std::string> input = InputArguments(source);
    // Copies the input options without "-i" and the file; ffprobe gets the file as a plain last
    // argument instead.
    args.insert(args.end(), input.begin(), input.end() - 2);
    // nb_read_packets is filled only because of -count_packets, which makes ffprobe read through
    // the whole source without decoding it.
    args.insert(
        args.end(),
        {"-count_packets", "-show_entries",
         "stream=codec_type,codec_name,pix_fmt,width,height,avg_frame_rate,r_frame_rate,nb_read_packets,"
         "color_range,color_space,color_primaries,color_transfer:format=start_time:"
         "stream_side_data=rotation",
         "-of", "json", input.back()});
    int status = 0;
    std::string error;
    std::string out = RunAndCapture(args, status, error);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw ValueError(role + " \"" + source.path + "\" cannot be read by ffmpeg" +
                         (error.empty() ? "" : " (" + error + ")") +
                         "; give a video, image or sequence it decodes");
    }
    // With exceptions turned off, bad JSON gives a discarded value, so the error below can name
    // the source.
    nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("streams") || !doc["streams"].is_array())
        throw HostError("ffprobe gave unreadable output for \"" + source.path + "\"");
    VideoInfo info;
    bool found = false;
    for (const nlohmann::json& stream : doc["streams"]) {
        std::string type = stream.value("codec_type", "");
        if (type == "audio" && info.audioCodec.empty()) info.audioCodec = stream.value("codec_name", "?");
        // Only the first video stream is described, the same one that "v:0" selects in
        // ProbeFrameTimes and in the reader. The loop still goes on, as an audio stream may follow
        // it.
        if (type != "video" || found) continue;
        found = true;
        info.width = NumberField(stream, "width");
        info.height = NumberField(stream, "height");
        info.frameCount = NumberField(stream, "nb_read_packets");
        info.pixFmt = stream.value("pix_fmt", "");
        info.hasAlpha = PixelFormatHasAlpha(info.pixFmt);
        info.tagged = VideoColour{stream.value("color_space", ""), stream.value("color_range", ""),
                                  stream.value("color_primaries", ""), stream.value("color_transfer", "")};
        // The average rate is preferred, and r_frame_rate counts only if that is unusable: "0/0"
        // followed by "25/1" gives 25. The text is kept beside the number because it is the exact
        // fraction.
        for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
            std::string rate = stream.value(key, "");
            if (info.fps == 0 && RateValue(rate) > 0) {
                info.rate = rate;
                info.fps = RateValue(rate);
            }
        }
        if (stream.contains("side_data_list") && stream["side_data_list"].is_array()) {
            for (const nlohmann::json& side : stream["side_data_list"]) {
                // ffmpeg turns rotated footage upright while decoding, so the size must be that of
                // the turned picture: 1920x1080 with -90 becomes 1080x1920. Unswapped, a frame
                // would have the right number of bytes but rows cut at the wrong width.
                int rotation = std::abs(NumberField(side, "rotation")) % 360;
                if (rotation == 90 || rotation == 270) std::swap(info.width, info.height);
            }
        }
    }
    if (!found)
        throw ValueError(role + " \"" + source.path + "\" holds no video stream; give a video or image");
    // Also catches sizes ffprobe did not give, since NumberField turns those into 0.
    if (info.width < 1 || info.height < 1 || info.width > kMaxImageSide || info.height > kMaxImageSide)
        throw ValueError(role + " \"" + source.path + "\" is " + std::to_string(info.width) + "x" +
                         std::to_string(info.height) + ": each side must be 1 to " +
                         std::to_string(kMaxImageSide) + " pixels");
    if (info.frameCount < 1) throw ValueError(role + " \"" + source.path + "\" holds no frames");
    if (!source.sequence) {
        double start = 0;
        if (doc.contains("format") && doc["format"].is_object()) {
            const std::string text = doc["format"].value("start_time", "");
            start = text.empty() ? 0 : std::atof(text.c_str());
        }
        ProbeFrameTimes(source, start, info);
    }
    if (source.sequence) info.rate.clear(), info.fps = 0;  // a sequence has no rate of its own
    return info;
}

// Probed times serve footage with an uneven frame rate. A frame outside them, or a source without
// them, is placed by a constant rate, 25 when fps is 0 as for sequences.
double VideoInfo::FrameTime(int frame) const {
    if (frame >= 0 && static_cast<size_t>(frame) < frameTimes.size())
        return frameTimes[static_cast<size_t>(frame)];
    return frame / (fps > 0 ? fps : 25.0);
}

VideoReader::VideoReader(const VideoSourceSpec& source, const VideoInfo& info, PixelOrder order,
                         const VideoColour& colour, int firstFrame)
    // Always RGBA from ffmpeg: its conversion to argb rounds differently, and
    // the frames must equal those of a PNG sequence ffmpeg extracts. YUV
    // becomes RGB through the matrix and range the footage says (or is taken
    // to say), never a program's default.
    : VideoReader(source, info, "rgba", 4, order == PixelOrder::Argb,
                  PixelFormatIsYuv(info.pixFmt) ? "scale=" + ScaleReading(colour) : "", firstFrame) {
    // The delegated constructor has finished by now, so ffmpeg is already running; a throw here
    // runs the destructor, which releases ffmpeg_.
    if (order != PixelOrder::Argb && order != PixelOrder::Rgba)
        throw HostError("video frames are read in the effect's ARGB or as RGBA only");
}

// Eight bytes a pixel: four samples of 16 bits each.
VideoReader::VideoReader(const VideoSourceSpec& source, const VideoInfo& info, Deep,
                         const VideoColour& colour, int firstFrame)
    : VideoReader(source, info, kDeepPixelFormat, 8, false,
                  PixelFormatIsYuv(info.pixFmt) ? "scale=" + ScaleReading(colour) : "", firstFrame) {}

VideoReader::VideoReader(const VideoSourceSpec& source, const VideoInfo& info, Luma, int firstFrame)
    : VideoReader(source, info, "gray", 1, false, "", firstFrame) {}

VideoReader::VideoReader(const VideoSourceSpec& source, const VideoInfo& info, const char* pixFmt,
                         size_t pixelBytes, bool toArgb, const std::string& filter, int firstFrame)
    : frameBytes_(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * pixelBytes),
      toArgb_(toArgb) {
    std::vector<std::string> args = {Program("ffmpeg"), "-hide_banner", "-loglevel", "error", "-nostdin"};
    std::vector<std::string> input = InputArguments(source);
    // At 25 frames a second, starting at frame 50 seeks to (1.96 + 2.00) / 2 = 1.98 seconds, and
    // the first frame at or after that is frame 50.
    if (firstFrame > 0) {
        // Halfway between the frame and the one before: no rounding of either
        // time lands on the wrong side.
        const double at = (info.FrameTime(firstFrame - 1) + info.FrameTime(firstFrame)) / 2;
        char seconds[40];
        std::snprintf(seconds, sizeof seconds, "%.6f", std::max(0.0, at));
        // Placed ahead of "-i", "-ss" applies to the input, so ffmpeg seeks in the file instead of
        // decoding from its beginning.
        input.insert(input.end() - 2, {"-ss", seconds});
        // Positions count from the start of the source, not from the seek, so the first frame read
        // keeps its own number.
        position_ = firstFrame;
    }
    args.insert(args.end(), input.begin(), input.end());
    // Every decoded frame once, none repeated or dropped to fit a rate.
    args.insert(args.end(), {"-map", "0:v:0", "-fps_mode", "passthrough"});
    if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", pixFmt, "pipe:1"});
    ffmpeg_ = std::make_unique<ChildOutput>(args, frameBytes_);
}

VideoReader::~VideoReader() = default;

void VideoReader::Fail(const std::string& what) {
    const std::string detail = ffmpeg_->LastErrorLine();
    throw HostError(what + (detail.empty() ? "" : ": " + detail));
}

// Returns true with one whole frame in pixels, which must have room for frameBytes_ bytes, and
// false once the video has ended normally. A failed or broken-off decode throws.
bool VideoReader::Read(uint8_t* pixels) {
    if (ended_) return false;
    const size_t got = ffmpeg_->Read(pixels, frameBytes_, "reading frames from ffmpeg failed");
    if (got == frameBytes_) {
        // Dividing by 4 gives the pixel count, which holds because toArgb_ is set only together
        // with the 4-byte rgba format.
        if (toArgb_) RgbaToArgbInPlace(pixels, frameBytes_ / 4);
        ++position_;
        return true;
    }
    // Set before anything below can throw, so a call after a failure returns false and does not go
    // back to a finished child.
    ended_ = true;
    const int status = ffmpeg_->Finish();
    // The exit status is judged before the leftover bytes: if ffmpeg failed midway through a
    // frame, its own failure is the more useful message. Leftover bytes after a successful exit
    // mean the output did not divide into frames of the expected size.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("decoding with ffmpeg failed at frame " + std::to_string(position_) + " (" + ExitText(status) +
             ")");
    if (got != 0) Fail("ffmpeg ended inside frame " + std::to_string(position_));
    return false;
}

}  // namespace skyfork::standalone
