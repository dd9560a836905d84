#include "skyfork/standalone/output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/stop.h"
#include "skyfork/standalone/text.h"
#include "skyfork/standalone/video_source.h"
#include "skyfork/standalone/whole_file.h"

namespace skyfork::standalone {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void CheckFolder(const std::string& path) {
    std::string folder = PathFolder(path);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ValueError("output folder \"" + folder +
                         "\" does not exist; create it or choose another --out");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw ValueError("output folder \"" + folder + "\" is not writable; choose another --out");
}

// Refuses, before anything is rendered, a name the folder cannot hold.
void CheckNameLength(const std::string& name, const std::string& folder) {
    const size_t limit = FileNameLimit(folder);
    const std::string base = PathName(name);
    if (base.size() > limit)
        throw ValueError("output name \"" + base + "\" is " + std::to_string(base.size()) +
                         " bytes long; the folder takes names of at most " + std::to_string(limit) +
                         " bytes: choose a shorter --out");
    if (name.size() + kTemporaryNameExtra >= PATH_MAX)
        throw ValueError("output \"" + name.substr(0, 60) + "...\" is a path of " +
                         std::to_string(name.size()) +
                         " bytes, too long for the system: choose a shorter --out");
}

void CheckFree(const std::string& path, bool overwrite) {
    if (overwrite) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw ValueError("output \"" + path + "\" is a folder; give a file name");
        return;
    }
    if (Exists(path)) throw ValueError("output \"" + path + "\" exists; pass -y to overwrite it");
}

// The frames of the range whose files a sequence pattern names in its folder
// exist already, sorted: found by reading the folder once, so the check costs
// what the folder holds, not what the range spans.
std::vector<int> ExistingFrames(const std::string& pattern, FrameRange frames) {
    std::vector<int> existing;
    DIR* dir = ::opendir(PathFolder(pattern).c_str());
    if (dir == nullptr) return existing;  // CheckFolder has said what is wrong
    const std::string base = PathName(pattern);
    size_t seen = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (++seen % 4096 == 0 && StopRequested()) break;
        const int frame = FrameOfName(base, entry->d_name);
        if (frame >= frames.first && frame <= frames.last) existing.push_back(frame);
    }
    ::closedir(dir);
    ThrowIfStopRequested();
    std::sort(existing.begin(), existing.end());
    return existing;
}

// Throws ValueError naming the first frame of the range whose file exists
// (or, with overwrite, is a folder).
void CheckSequenceFree(const std::string& pattern, FrameRange frames, bool overwrite) {
    for (int frame : ExistingFrames(pattern, frames))
        CheckFree(FrameFileName(pattern, frame), overwrite);
}

// Whether a file to keep is there: a whole one is kept, an unfinished one
// listed to be rendered again; anything else by its name is refused, as it
// can neither be kept as a frame nor replaced without -y.
bool KeptFile(const std::string& path, int frame, std::vector<UnfinishedFile>& unfinished) {
    const FileCheck found = CheckWholeFile(path);
    switch (found.state) {
        case FileState::Missing:
            return false;
        case FileState::Whole:
            return true;
        case FileState::Broken:
            unfinished.push_back(UnfinishedFile{frame, path, found.why});
            return false;
        case FileState::NotAFile:
            break;
    }
    throw ValueError("output \"" + path + "\" exists and is not a file to keep or replace (it " + found.why +
                     "); move it away");
}

std::string PlaceError(const std::string& path, int error) {
    if (error == EEXIST)
        return "output \"" + path +
               "\" appeared while rendering, written by something else; it is left as it was: choose "
               "another --out, or pass -y to overwrite";
    return "cannot write \"" + path + "\": " + std::strerror(error);
}

// How much of the rest a write to a shared descriptor may take without
// blocking once poll has said it can take some: a pipe's free room (at
// least its atomic size), all of it for a file or a device such as
// /dev/null, which never wait for a reader, and a pipe's atomic size for
// anything else (a socket).
size_t SharedChunk(int fd, size_t rest) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::min(rest, static_cast<size_t>(PIPE_BUF));
    if (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) return rest;
    size_t room = PIPE_BUF;
    int queued = 0;
    const int capacity = S_ISFIFO(info.st_mode) ? ::fcntl(fd, F_GETPIPE_SZ) : -1;
    // A page less than the room left: the pipe's last page may be part full.
    if (capacity > 0 && ::ioctl(fd, FIONREAD, &queued) == 0 && capacity - queued - 4096 > PIPE_BUF)
        room = static_cast<size_t>(capacity - queued - 4096);
    return std::min(rest, room);
}

// Writes all of bytes to fd, a pipe to a consumer that may stop reading:
// a signal ends the wait within a fraction of a second. ownPipe: fd is our
// own pipe's end, which may be made non-blocking; otherwise (standard output,
// shared with whoever started us) it is written, each time poll says it can
// take more, as much as fits without blocking. False with errno set on a
// failed write.
bool WriteAll(int fd, const uint8_t* bytes, size_t size, bool ownPipe) {
    size_t written = 0;
    bool mustPoll = !ownPipe;
    while (written < size) {
        ThrowIfStopRequested();
        if (mustPoll) {
            pollfd ready{fd, POLLOUT, 0};
            int n = ::poll(&ready, 1, 200);
            if (n < 0 && errno != EINTR) return false;
            if (n <= 0) continue;
            if (ready.revents & POLLERR) return errno = EPIPE, false;
        }
        const size_t chunk = ownPipe ? size - written : SharedChunk(fd, size - written);
        ssize_t n = ::write(fd, bytes + written, chunk);
        if (n < 0 && errno == EAGAIN) {
            mustPoll = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
        mustPoll = !ownPipe;
    }
    return true;
}

// Hands our own non-blocking pipe the pages of size bytes by reference
// (vmsplice) instead of copying them, waiting while it is full; a signal ends
// the wait. The reader then copies straight from those pages, so they must
// stay unchanged until it has read them. lent says how much went; false with
// errno set when the rest did not.
bool LendAll(int fd, const uint8_t* bytes, size_t size, size_t& lent) {
    lent = 0;
    while (lent < size) {
        ThrowIfStopRequested();
        iovec part{const_cast<uint8_t*>(bytes + lent), size - lent};
        const ssize_t n = ::vmsplice(fd, &part, 1, SPLICE_F_NONBLOCK);
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 200) > 0 && (ready.revents & POLLERR)) return errno = EPIPE, false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        lent += static_cast<size_t>(n);
    }
    return true;
}

// Errors by which a system says it allows no vmsplice (a sandbox's filter, a
// kernel without it), rather than that the reader has gone.
bool LendingRefused(int error) {
    return error == ENOSYS || error == EPERM || error == EINVAL || error == EOPNOTSUPP;
}

// Waits until at most `left` bytes of fd's pipe are unread. False when the
// reader has gone.
bool WaitUntilUnread(int fd, size_t left) {
    int unread = 0;
    while (::ioctl(fd, FIONREAD, &unread) == 0 && static_cast<size_t>(unread) > left) {
        ThrowIfStopRequested();
        pollfd gone{fd, 0, 0};
        if (::poll(&gone, 1, 1) > 0 && (gone.revents & POLLERR)) return false;
    }
    return true;
}

// ffmpeg before 6 reads a lone input on the thread that also filters and
// encodes, so each wait for our pipe to be filled again (a 1080p frame takes
// eight fills of a pipe the system caps at 1 MiB) holds the encoding up;
// given more than one input, it reads each on a thread of its own. Such an
// ffmpeg is given a second input that no output uses, an empty picture
// source (kFramesReadAhead frames may then wait in ffmpeg, read ahead).
constexpr int kFfmpegReadsEveryInputOnItsOwnThread = 6;
constexpr int kFramesReadAhead = 2;

// Frames with the footage's own times go in a NUT stream.
bool TakesTimedFrames(const OutputSpec& spec) {
    return !spec.frameTicks.empty() && TimedFramesAvailable();
}

bool ReadsLoneInputOnMainThread(const std::string& ffmpeg) {
    const int major = FfmpegMajorVersion(ffmpeg);
    return major > 0 && major < kFfmpegReadsEveryInputOnItsOwnThread;
}

}  // namespace

OutputSpec PlanOutput(const std::string& path, FrameRange frames, bool overwrite,
                      const EncodeOptions& options, bool skipExisting) {
    if (path.empty()) throw ValueError("no output given: pass --out FILE.png, FILE_%04d.png or FILE.mp4");
    if (skipExisting && overwrite)
        throw ValueError("-y replaces existing files and --skip-existing keeps them; drop one of them");
    OutputSpec spec;
    spec.path = path;
    spec.overwrite = overwrite;
    spec.skipExisting = skipExisting;
    if (path == "-") {
        if (skipExisting)
            throw ValueError("--skip-existing keeps files already written; --out - writes no file");
        if (::isatty(STDOUT_FILENO))
            throw ValueError(
                "--out - writes a video stream to standard output, here a terminal: pipe it into \"ffplay "
                "-\" or "
                "\"ffmpeg -f nut -i - ...\"");
        spec.kind = OutputKind::Video;
        spec.toStdout = true;
        spec.encoding = ResolveEncoding(StreamContainer(), options);
        spec.container = spec.encoding.container->format;
        if (spec.encoding.codec->encoder[0] != '\0' && FindProgram("ffmpeg").empty())
            throw HostError(
                "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or use --codec raw");
        return spec;
    }
    std::string ext = LowerExtension(path);
    const bool stillByFfmpeg = FindStillContainer(ext) != nullptr;
    if (const ContainerInfo* container = FindContainer(ext)) {
        if (HasFramePattern(path))
            throw ValueError("video output \"" + path + "\" must not contain a frame pattern");
        spec.kind = OutputKind::Video;
        spec.container = container->format;
        if (FindProgram("ffmpeg").empty())
            throw HostError(
                "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or write a PNG sequence "
                "such as frame_%04d.png");
        spec.encoding = ResolveEncoding(*container, options);
    } else if (ext == "png" || ext == "exr" || stillByFfmpeg) {
        spec.kind = HasFramePattern(path) ? OutputKind::Sequence : OutputKind::Png;
        spec.exr = ext == "exr";
        if (spec.kind == OutputKind::Png && frames.count() > 1)
            throw ValueError("output \"" + path + "\" names one image but " + std::to_string(frames.count()) +
                             " frames are rendered: use a frame pattern such as frame_%04d." + ext +
                             ", or a video name");
        if (stillByFfmpeg) {
            if (FindProgram("ffmpeg").empty())
                throw HostError(
                    "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) to write ." + ext +
                    ", or write PNG");
            spec.encoding = ResolveEncoding(*FindStillContainer(ext), options);
        } else if (!options.codec.empty() || options.crf >= 0 || !options.bitrate.empty() ||
                   !options.pixFmt.empty()) {
            throw ValueError(
                "--codec, --crf, --bitrate and --pix-fmt apply to video, JPEG and TIFF outputs, not " +
                std::string(spec.exr ? "EXR" : "PNG"));
        }
    } else {
        throw ValueError("output \"" + path +
                         "\" has an unknown type: use .png, .exr, .jpg or .tif (a %04d pattern for " +
                         "sequences), a video (" + ContainerList() + "), or - for standard output");
    }
    CheckFolder(path);
    if (spec.kind == OutputKind::Sequence) {
        // The last frame's name is the longest.
        CheckNameLength(FrameFileName(path, frames.last), PathFolder(path));
        if (skipExisting) {
            for (int frame : ExistingFrames(path, frames))
                if (KeptFile(FrameFileName(path, frame), frame, spec.unfinished))
                    spec.existing.push_back(frame);
            spec.complete = static_cast<int>(spec.existing.size()) == frames.count();
        } else {
            CheckSequenceFree(path, frames, overwrite);
        }
    } else {
        CheckNameLength(path, PathFolder(path));
        if (skipExisting)
            spec.complete = KeptFile(path, frames.first, spec.unfinished);
        else
            CheckFree(path, overwrite);
    }
    return spec;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite) {
    if (int error = WriteFileSafely(path, bytes, overwrite)) throw HostError(PlaceError(path, error));
}

bool WriteFileUnlessPresent(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int error = WriteFileSafely(path, bytes, false);
    if (error == EEXIST) return false;
    if (error != 0) throw HostError(PlaceError(path, error));
    return true;
}

bool WriteFileUnlessWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (WriteFileUnlessPresent(path, bytes)) return true;
    const FileCheck found = CheckWholeFile(path);
    if (found.state == FileState::Whole) return false;
    if (found.state == FileState::NotAFile)
        throw HostError("output \"" + path + "\" appeared while rendering and " + found.why +
                        "; move it away and run again");
    WriteFileAtomically(path, bytes, true);
    return true;
}

bool ReplacesUnfinished(const OutputSpec& spec, int frame) {
    if (spec.kind != OutputKind::Sequence) return !spec.unfinished.empty();
    auto at = std::lower_bound(spec.unfinished.begin(), spec.unfinished.end(), frame,
                               [](const UnfinishedFile& file, int f) { return file.frame < f; });
    return at != spec.unfinished.end() && at->frame == frame;
}

std::vector<std::string> UnfinishedNotes(const OutputSpec& spec) {
    std::vector<std::string> notes;
    for (const UnfinishedFile& file : spec.unfinished) {
        if (notes.size() == kMaxUnfinishedNamed) {
            const size_t more = spec.unfinished.size() - kMaxUnfinishedNamed;
            notes.push_back("and " + std::to_string(more) + " more unfinished file" + (more == 1 ? "" : "s") +
                            "; rendering " + (more == 1 ? "it" : "them") + " again");
            break;
        }
        notes.push_back("\"" + file.path + "\" " + file.why + ", not a finished " +
                        (spec.kind == OutputKind::Video ? "video" : "frame") + "; rendering it again");
    }
    return notes;
}

PixelOrder VideoFrameOrder(const OutputSpec& spec) {
    const bool bare =
        spec.toStdout && spec.encoding.codec != nullptr && spec.encoding.codec->encoder[0] == '\0';
    return bare || TakesTimedFrames(spec) ? PixelOrder::Rgba : PixelOrder::Argb;
}

VideoEncoder::VideoEncoder(const OutputSpec& spec, int32_t width, int32_t height, double fps)
    : path_(spec.path), overwrite_(spec.overwrite || (spec.skipExisting && !spec.unfinished.empty())) {
    const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * (spec.deep ? 8 : 4);
    // Deep frames keep their 16 bits into the encoder.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const char* rawFormat = spec.deep ? "rgba64be" : "argb";
#else
    const char* rawFormat = spec.deep ? "rgba64le" : "argb";
#endif
    std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty())
        throw HostError(
            "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or write a PNG sequence such "
            "as frame_%04d.png");
    if (spec.toStdout && spec.encoding.codec->encoder[0] == '\0') {
        // Bare frames need no encoder: they go straight to standard output.
        pipe_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (pipe_ < 0)
            throw HostError(std::string("cannot write to standard output: ") + std::strerror(errno));
        EnlargePipe(pipe_, frameBytes);
        return;
    }
    if (!spec.toStdout) {
        temp_ = std::make_unique<TemporaryFile>(path_);
        temp_->Close();  // ffmpeg writes it by name
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string logTemplate =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/skyfork-ffmpeg-XXXXXX";
    std::vector<char> logName(logTemplate.begin(), logTemplate.end());
    logName.push_back('\0');
    int logFd = ::mkostemp(logName.data(), O_CLOEXEC);  // ffmpeg gets it as its stderr, no other child
    if (logFd < 0) {
        int saved = errno;
        Abandon();
        throw HostError(std::string("cannot create a log file for ffmpeg: ") + std::strerror(saved));
    }
    errorLog_ = logName.data();

    char rate[32];
    std::snprintf(rate, sizeof rate, "%.17g", fps);  // ffmpeg finds 30000/1001 again in all digits
    // Footage's own times go with its frames in a NUT stream; frames made
    // from stills or at a rate of --fps go bare, one every 1/fps.
    const bool timed = TakesTimedFrames(spec);
    // GIF has no colour tags; a bare RGBA stream keeps its bytes.
    const bool tagged = !spec.colour.empty() && spec.encoding.codec->name != std::string("gif");
    const std::vector<std::string> codec = EncoderArguments(spec.encoding, tagged ? &spec.colour : nullptr);
    // A graph of filters takes its input unnamed (GIF's palette): a second
    // input could be taken in its place.
    const bool graph = std::find(codec.begin(), codec.end(), "-filter_complex") != codec.end();
    const bool reader = spec.soundFrom.empty() && !graph && ReadsLoneInputOnMainThread(ffmpeg);
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error"};
    if (reader) args.insert(args.end(), {"-thread_queue_size", std::to_string(kFramesReadAhead)});
    if (timed)
        args.insert(args.end(), {"-f", "nut", "-i", "pipe:0"});
    else
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", rawFormat, "-s",
                                 std::to_string(width) + "x" + std::to_string(height), "-framerate", rate,
                                 "-i", "pipe:0"});
    if (!spec.soundFrom.empty()) {
        char start[32], length[32];
        std::snprintf(start, sizeof start, "%.6f", spec.soundStart);
        std::snprintf(length, sizeof length, "%.6f", spec.soundLength);
        args.insert(args.end(), {"-ss", start, "-t", length, "-i", FfmpegFileArgument(spec.soundFrom), "-map",
                                 "0:v", "-map", "1:a:0", "-c:a", spec.soundCodec, "-shortest"});
    }
    if (reader) args.insert(args.end(), {"-f", "lavfi", "-i", "nullsrc=size=16x16:rate=1", "-map", "0:v"});
    args.insert(args.end(), codec.begin(), codec.end());
    // Every frame at its own time, in the footage's own ticks: none dropped,
    // repeated or moved to fit a rate.
    if (timed) args.insert(args.end(), {"-fps_mode", "passthrough", "-enc_time_base", "-1"});
    // "file:" so that a folder such as "take1:final" or "pipe:1" is not read as a protocol.
    args.insert(args.end(),
                {"-f", spec.container, "-y", spec.toStdout ? "pipe:1" : FfmpegFileArgument(temp_->name())});

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int saved = errno;
        Abandon();
        throw HostError(std::string("cannot start ffmpeg: ") + std::strerror(saved));
    }
    // ffmpeg runs in its own process group: a Ctrl-C reaches only us, and we
    // end the encoding ourselves.
    try {
        child_ = std::make_unique<ChildProcess>(args, fds[0], spec.toStdout ? STDOUT_FILENO : -1, logFd);
    } catch (const HostError& e) {
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(logFd);
        Abandon();
        throw HostError(std::string("cannot start ffmpeg: ") + e.what());
    }
    ::close(fds[0]);
    ::close(logFd);
    pipe_ = fds[1];
    ownPipe_ = true;
    lends_ = true;
    // ffmpeg encodes one frame while the next crosses.
    EnlargePipe(pipe_, frameBytes);
    ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
    if (timed) {
        frameTicks_ = spec.frameTicks;
        try {
            timed_ = std::make_unique<TimedFrameWriter>(
                width, height, spec.deep, spec.tickNum, spec.tickDen,
                [this](const uint8_t* bytes, size_t size) { return WriteAll(pipe_, bytes, size, ownPipe_); });
        } catch (const HostError& e) {
            Fail(e.what());
        }
    }
}

VideoEncoder::~VideoEncoder() {
    Abandon();
}

void VideoEncoder::Abandon() {
    if (pipe_ >= 0) ::close(pipe_), pipe_ = -1;
    child_.reset();
    temp_.reset();
    if (!errorLog_.empty()) ::unlink(errorLog_.c_str()), errorLog_.clear();
}

void VideoEncoder::Fail(const std::string& what) {
    std::string detail;
    if (!errorLog_.empty()) {
        std::ifstream log(errorLog_);
        std::string line;
        while (std::getline(log, line)) {
            if (!line.empty()) detail = line;
        }
    }
    Abandon();
    throw HostError(what + (detail.empty() ? "" : ": " + detail));
}

void VideoEncoder::Write(const std::vector<uint8_t>& frame) {
    if (timed_) {
        // A frame beyond the times given goes on at the last one's pace.
        const size_t n = written_++;
        const int64_t last = frameTicks_.back();
        const int64_t step = frameTicks_.size() > 1 ? last - frameTicks_[frameTicks_.size() - 2] : 1;
        const int64_t pts = n < frameTicks_.size() ? frameTicks_[n]
                                                   : last + static_cast<int64_t>(n - frameTicks_.size() + 1) *
                                                                std::max<int64_t>(1, step);
        if (!timed_->Write(frame.data(), frame.size(), pts)) StoppedReading();
        return;
    }
    const uint8_t* rest = frame.data();
    size_t size = frame.size();
    // ffmpeg reads its pipe a pipeful at a time, waiting for us to fill it
    // again each time: copying the frame into the pipe doubled what crossed
    // and kept ffmpeg waiting. The frame's pages go by reference instead,
    // all but a last pipeful that is copied: once that is in, the pipe holds
    // nothing of the pages lent, so the caller may reuse the frame as soon
    // as this returns.
    size_t lent = 0;
    const int capacity = lends_ ? ::fcntl(pipe_, F_GETPIPE_SZ) : -1;
    if (capacity > 0 && size > static_cast<size_t>(capacity)) {
        if (!LendAll(pipe_, rest, size - static_cast<size_t>(capacity), lent)) {
            if (lent != 0 || !LendingRefused(errno)) StoppedReading();
            lends_ = false;  // copies from now on
        }
        rest += lent;
        size -= lent;
    }
    if (WriteAll(pipe_, rest, size, ownPipe_) && (lent == 0 || WaitUntilUnread(pipe_, size))) return;
    StoppedReading();
}

void VideoEncoder::StoppedReading() {
    if (!child_) Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    // ffmpeg has stopped reading; its exit status says why.
    ::close(pipe_);
    pipe_ = -1;
    int status = child_->Wait();
    child_.reset();
    Fail("ffmpeg stopped reading frames (" + ExitText(status) + ")");
}

void VideoEncoder::Finish() {
    if (timed_ && !timed_->Finish()) {
        ::close(pipe_);
        pipe_ = -1;
        int status = child_->Wait();
        child_.reset();
        Fail("ffmpeg stopped reading frames (" + ExitText(status) + ")");
    }
    ::close(pipe_);
    pipe_ = -1;
    if (!child_) return;  // bare frames on standard output
    int status = child_->Wait();
    child_.reset();
    ThrowIfStopRequested();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail(WIFEXITED(status) ? "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status))
                               : std::string("ffmpeg was killed"));
    }
    if (!temp_) {  // a stream on standard output
        Abandon();
        return;
    }
    // ffmpeg may end well having written elsewhere or nothing: only a file
    // with something in it is a video.
    struct stat st;
    if (::stat(temp_->name().c_str(), &st) != 0 || st.st_size == 0)
        Fail("ffmpeg wrote nothing to \"" + path_ + "\"");
    if (int error = temp_->Place(overwrite_)) {
        Abandon();
        throw HostError(PlaceError(path_, error));
    }
    Abandon();
}

}  // namespace skyfork::standalone
