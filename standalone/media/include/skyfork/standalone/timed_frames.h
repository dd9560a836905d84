// Frames with their own times on their way to ffmpeg: raw RGBA pictures in
// a NUT stream, each packet carrying its presentation time, so that a video
// written from footage keeps the footage's timestamps (a variable rate stays
// variable) where raw frames on a pipe could only be given one rate.
// libavformat writes the stream; what it writes goes to a sink the caller
// gives (the pipe to the encoder), and no exception crosses libavformat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace skyfork::standalone {

// Whether this build can write timed frames (libavformat was found).
bool TimedFramesAvailable();

class TimedFrameWriter {
public:
    // Writes bytes on; false when they cannot go (the reader has gone).
    using Sink = std::function<bool(const uint8_t* bytes, size_t size)>;

    // width x height RGBA frames (deep: 16 bits a channel, in this machine's
    // order), times counted in timeBaseNum/timeBaseDen seconds. Writes the
    // stream's header through sink. Throws HostError.
    TimedFrameWriter(int32_t width, int32_t height, bool deep, int timeBaseNum, int timeBaseDen, Sink sink);
    ~TimedFrameWriter();
    TimedFrameWriter(const TimedFrameWriter&) = delete;
    TimedFrameWriter& operator=(const TimedFrameWriter&) = delete;

    // One frame (width * height * 4 bytes, 8 when deep) shown from pts on, pts rising.
    // False when the sink refused the bytes; HostError for another failure.
    bool Write(const uint8_t* rgba, size_t size, int64_t pts);
    // The stream's end. False when the sink refused it.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skyfork::standalone
