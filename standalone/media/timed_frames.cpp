#include "skyfork/standalone/timed_frames.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "skyfork/standalone/errors.h"

#if SKYFORK_LIBAV
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}
#endif

namespace skyfork::standalone {

#if SKYFORK_LIBAV

namespace {

// The size of libavformat's write buffer: a frame goes through in pieces of it.
constexpr int kBufferBytes = 1 << 20;

// libavformat is opened when a video first needs it, not at every start:
// with libavcodec it maps about 130 libraries (TLS, network protocols,
// subtitle renderers) that every other render would load for nothing. The
// library of the version these headers describe, whose structures this
// file reads; libavcodec and libavutil come with it.
constexpr const char* kLibavformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// The functions used here, found in the opened library.
struct Libav {
#define SKYFORK_AV_FUNCTIONS(X)       \
    X(av_strerror)                    \
    X(av_malloc)                      \
    X(av_free)                        \
    X(av_freep)                       \
    X(av_rescale_q)                   \
    X(av_packet_alloc)                \
    X(av_packet_free)                 \
    X(avcodec_pix_fmt_to_codec_tag)   \
    X(avformat_alloc_output_context2) \
    X(avformat_free_context)          \
    X(avformat_new_stream)            \
    X(avformat_write_header)          \
    X(av_write_frame)                 \
    X(av_write_trailer)               \
    X(avio_alloc_context)             \
    X(avio_context_free)              \
    X(avio_flush)
#define SKYFORK_AV_SLOT(name) decltype(&::name) name = nullptr;
    SKYFORK_AV_FUNCTIONS(SKYFORK_AV_SLOT)
#undef SKYFORK_AV_SLOT
};

template <typename Function>
bool Find(void* library, const char* name, Function& slot) {
    void* symbol = ::dlsym(library, name);
    static_assert(sizeof symbol == sizeof slot);
    if (symbol != nullptr) std::memcpy(&slot, &symbol, sizeof slot);
    return symbol != nullptr;
}

// The library's functions, opened once (never closed). Throws HostError,
// each time asked, when it cannot be had.
const Libav& LoadLibav() {
    static std::once_flag once;
    static Libav av;
    static std::string failure;
    std::call_once(once, [] {
        void* library = ::dlopen(kLibavformat, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = ::dlerror();
            failure = std::string("cannot load ") + kLibavformat + " (" + (why ? why : "not found") +
                      ") to give ffmpeg the footage's frame times; install the libavformat that ffmpeg " +
                      "uses (apt-get install ffmpeg)";
            return;
        }
        std::string missing;
#define SKYFORK_AV_FIND(name) \
    if (!Find(library, #name, av.name)) missing += std::string(missing.empty() ? "" : ", ") + #name;
        SKYFORK_AV_FUNCTIONS(SKYFORK_AV_FIND)
#undef SKYFORK_AV_FIND
        if (!missing.empty()) failure = std::string(kLibavformat) + " lacks " + missing;
    });
    if (!failure.empty()) throw HostError(failure);
    return av;
}

std::string AvText(const Libav& av, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

struct TimedFrameWriter::State {
    const Libav& av = LoadLibav();
    Sink sink;
    bool refused = false;       // the sink said no: the reader has gone
    std::exception_ptr thrown;  // what the sink threw (a stop), rethrown once libavformat returns
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVStream* stream = nullptr;
    AVRational given{1, 1};  // what pts come in; the muxer may choose its own base

    // libavformat's write callback: C code calls it, so nothing is thrown.
    static int WritePacket(void* opaque, uint8_t* bytes, int size) {
        auto* self = static_cast<State*>(opaque);
        try {
            if (!self->refused && self->sink(bytes, static_cast<size_t>(size))) return size;
        } catch (...) {
            self->thrown = std::current_exception();
        }
        self->refused = true;
        return AVERROR(EPIPE);
    }

    void RethrowSinks() {
        if (thrown) std::rethrow_exception(std::exchange(thrown, nullptr));
    }

    ~State() {
        if (format) av.avformat_free_context(format);
        if (io) {
            av.av_freep(&io->buffer);
            av.avio_context_free(&io);
        }
    }
};

bool TimedFramesAvailable() {
    return true;
}

TimedFrameWriter::TimedFrameWriter(int32_t width, int32_t height, bool deep, int timeBaseNum, int timeBaseDen,
                                   Sink sink)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.sink = std::move(sink);
    if (timeBaseNum < 1 || timeBaseDen < 1) throw HostError("a frame time base must be positive");
    if (s.av.avformat_alloc_output_context2(&s.format, nullptr, "nut", nullptr) < 0 || !s.format)
        throw HostError("libavformat has no NUT muxer");
    auto* buffer = static_cast<uint8_t*>(s.av.av_malloc(kBufferBytes));
    if (!buffer) throw HostError("out of memory for the frame stream");
    s.io = s.av.avio_alloc_context(buffer, kBufferBytes, 1, &s, nullptr, &State::WritePacket, nullptr);
    if (!s.io) {
        s.av.av_free(buffer);
        throw HostError("out of memory for the frame stream");
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.stream = s.av.avformat_new_stream(s.format, nullptr);
    if (!s.stream) throw HostError("out of memory for the frame stream");
    s.given = AVRational{timeBaseNum, timeBaseDen};
    s.stream->time_base = s.given;
    AVCodecParameters* par = s.stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    const AVPixelFormat format = deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    par->format = format;
    par->width = width;
    par->height = height;
    par->codec_tag = s.av.avcodec_pix_fmt_to_codec_tag(format);
    if (int error = s.av.avformat_write_header(s.format, nullptr); error < 0) {
        s.RethrowSinks();
        if (s.refused) throw HostError("the encoder stopped reading frames");
        throw HostError("cannot start the frame stream: " + AvText(s.av, error));
    }
}

TimedFrameWriter::~TimedFrameWriter() = default;

bool TimedFrameWriter::Write(const uint8_t* rgba, size_t size, int64_t pts) {
    State& s = *state_;
    if (s.refused) return false;
    AVPacket* packet = s.av.av_packet_alloc();
    if (!packet) throw HostError("out of memory for a frame");
    // The frame's own bytes, not copied: written before this returns.
    packet->data = const_cast<uint8_t*>(rgba);
    packet->size = static_cast<int>(size);
    packet->stream_index = 0;
    // NUT's muxer picks its stream's time base when it writes the header
    // (fine enough for 48 kHz): the times go in that one.
    packet->pts = packet->dts = s.av.av_rescale_q(pts, s.given, s.stream->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    const int error = s.av.av_write_frame(s.format, packet);
    s.av.av_packet_free(&packet);
    s.RethrowSinks();
    if (error < 0) {
        if (s.refused) return false;
        throw HostError("cannot write a frame to the encoder: " + AvText(s.av, error));
    }
    return true;
}

bool TimedFrameWriter::Finish() {
    State& s = *state_;
    if (s.refused) return false;
    const int error = s.av.av_write_trailer(s.format);
    s.av.avio_flush(s.io);
    s.RethrowSinks();
    if (error < 0 && !s.refused) throw HostError("cannot end the frame stream: " + AvText(s.av, error));
    return !s.refused;
}

#else

struct TimedFrameWriter::State {};

bool TimedFramesAvailable() {
    return false;
}

TimedFrameWriter::TimedFrameWriter(int32_t, int32_t, bool, int, int, Sink) {
    throw HostError("this build has no libavformat to write frames with their own times");
}
TimedFrameWriter::~TimedFrameWriter() = default;
bool TimedFrameWriter::Write(const uint8_t*, size_t, int64_t) {
    return false;
}
bool TimedFrameWriter::Finish() {
    return false;
}

#endif

}  // namespace skyfork::standalone
