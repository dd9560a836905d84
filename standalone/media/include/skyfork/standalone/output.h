// Where rendered frames go: one PNG, a numbered PNG sequence, or a video
// encoded by ffmpeg. Every file appears complete or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/safe_file.h"
#include "skyfork/standalone/timed_frames.h"
#include "skyfork/standalone/video_codecs.h"

namespace skyfork::standalone {

enum class OutputKind { Png, Sequence, Video };

struct UnfinishedFile {
    int frame = 0;     // of a Sequence; the first frame for one file
    std::string path;  // as the output names it
    std::string why;   // words that follow the name: "is empty", "ends inside its IDAT chunk"
};

struct OutputSpec {
    OutputKind kind = OutputKind::Png;
    std::string path;        // a pattern for Sequence; "-" for standard output
    std::string container;   // ffmpeg's format name for Video: mp4, webm, mov, gif, nut...
    Encoding encoding;       // Video, and stills other than PNG (codec null for PNG)
    bool toStdout = false;   // --out -: a stream on standard output
    bool overwrite = false;  // -y: files may replace existing ones
    // --skip-existing: an existing file is kept and its frames not rendered;
    // a frame file that appears while rendering (another task's) too.
    bool skipExisting = false;
    std::vector<int> existing;  // Sequence and skipExisting: the frames already there, sorted
    bool complete = false;      // skipExisting and every file is there: nothing to render
    // skipExisting: files under the output's names that are there but not
    // finished (empty, cut short, of another format, a link to nothing).
    // Their frames are rendered again and each replaces its file.
    std::vector<UnfinishedFile> unfinished;  // by frame (Sequence), or the one file
    // --audio: the input whose sound is copied, from soundStart seconds for
    // soundLength seconds, as soundCodec ("copy" or an encoder).
    std::string soundFrom;
    double soundStart = 0, soundLength = 0;
    std::string soundCodec;
    // A video's colour: the matrix and range it is encoded with and the tags
    // it carries (the input's, or the convention for its size).
    VideoColour colour;
    // A video's frames' times, in ticks of tickNum/tickDen seconds from its
    // first frame, one per frame written: footage's own timestamps, which a
    // variable rate keeps. Empty: one frame every 1/fps.
    std::vector<int64_t> frameTicks;
    int tickNum = 0, tickDen = 0;
    // A video's frames come at 16 bits a channel (rgba64 in this machine's
    // order, 8 bytes a pixel), from deep footage.
    bool deep = false;
    // Stills and sequences of OpenEXR files (.exr): half floats, or the
    // footage's own half or float values.
    bool exr = false;
};

// Classifies an output name for the frames to render and checks it before
// anything is rendered: a known extension, a frame pattern where several PNG
// frames are written, an existing writable folder, and (without overwrite) no
// existing file; with skipExisting the files there are listed instead.
// Throws ValueError.
// Video and still codecs are resolved from options (EncodeOptions).
OutputSpec PlanOutput(const std::string& path, FrameRange frames, bool overwrite,
                      const EncodeOptions& options = {}, bool skipExisting = false);

// Whether a frame's file is one of spec.unfinished, to be replaced.
bool ReplacesUnfinished(const OutputSpec& spec, int frame);

// The lines that tell which unfinished files are rendered again, at most
// kMaxUnfinishedNamed of them by name.
constexpr size_t kMaxUnfinishedNamed = 10;
std::vector<std::string> UnfinishedNotes(const OutputSpec& spec);

// Writes bytes to a temporary file beside path, then renames it into place;
// without overwrite, never over a file, even one that appeared since the
// output was planned. Throws HostError; leaves nothing behind on failure.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite);
// As WriteFileAtomically without overwrite, but a file that took the name
// meanwhile is no failure: it is kept, and the result is false.
bool WriteFileUnlessPresent(const std::string& path, const std::vector<uint8_t>& bytes);
// As WriteFileUnlessPresent, but what took the name meanwhile is kept only
// when it is a whole file; an unfinished one is replaced. Throws HostError,
// and ValueError for a name taken by a folder or another thing not a file.
bool WriteFileUnlessWhole(const std::string& path, const std::vector<uint8_t>& bytes);

// The order of the bytes of the 8-bit frames a video job hands
// VideoEncoder: the effect's own ARGB, which ffmpeg reads as it is (its
// conversions from ARGB and from RGBA give the same bytes), so no frame is
// reordered; RGBA for bare frames on standard output, the order promised
// there, and for frames that carry the footage's times (a NUT stream).
PixelOrder VideoFrameOrder(const OutputSpec& spec);

// ffmpeg reading raw frames (VideoFrameOrder, or 16-bit RGBA when deep) from
// a pipe and writing a temporary file beside the output, renamed into place by Finish. Destroying an
// unfinished encoder stops ffmpeg and removes the temporary file.
class VideoEncoder {
public:
    VideoEncoder(const OutputSpec& spec, int32_t width, int32_t height, double fps);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // frame: width * height * 4 bytes in VideoFrameOrder (8 when deep), free
    // for the caller's use again when this returns. Throws HostError when
    // ffmpeg fails.
    void Write(const std::vector<uint8_t>& frame);
    // Waits for ffmpeg and renames its file into place. Throws HostError.
    void Finish();

private:
    void Abandon();
    [[noreturn]] void Fail(const std::string& what);
    // Says why the last write failed: ffmpeg's status, or standard output's error.
    [[noreturn]] void StoppedReading();

    std::string path_;
    bool overwrite_ = false;
    std::unique_ptr<TemporaryFile> temp_;  // the video until it is placed; none for a stream
    std::unique_ptr<ChildProcess> child_;
    // With frame times: frames go to ffmpeg in a NUT stream that carries them.
    std::unique_ptr<TimedFrameWriter> timed_;
    std::vector<int64_t> frameTicks_;
    size_t written_ = 0;
    int pipe_ = -1;
    bool ownPipe_ = false;  // pipe_ is our pipe to ffmpeg, not standard output
    bool lends_ = false;    // our pipe takes a frame's pages by reference (vmsplice)
    std::string errorLog_;  // ffmpeg's stderr, read when it fails
};

}  // namespace skyfork::standalone
