/*
 * Checks where the output may go, then writes it there, either as a finished block of bytes or as
 * a video encoded by an ffmpeg child process. PlanOutput turns the name and options into an
 * OutputSpec, which VideoEncoder takes to set up its pipe and child. An encoder is constructed,
 * given its frames in order through Write, and closed with Finish. Files are built under a
 * temporary name in the target folder and renamed at the end, so a failed job leaves an existing
 * file at the target untouched.
 */
#include "output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "errors.h"
#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/video_source.h"

// POSIX leaves it to the program to declare this; posix_spawn below hands it to ffmpeg as its
// environment.
extern char** environ;

namespace skyfork::cli {
namespace {

// "a/b.png" gives "a", "b.png" gives "." and "/b.png" gives "/".
std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// lstat does not follow links, so a symbolic link to a missing file counts as existing too.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Creating and renaming entries in a folder needs both write and search permission, hence W_OK
// with X_OK.
void CheckFolder(const std::string& path) {
    std::string folder = Folder(path);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UsageError("output folder \"" + folder +
                         "\" does not exist; create it or choose another --out");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw UsageError("output folder \"" + folder + "\" is not writable; choose another --out");
}

// A folder is refused even with overwrite, because the final rename cannot replace it with a file.
void CheckFree(const std::string& path, bool overwrite) {
    if (overwrite) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw UsageError("output \"" + path + "\" is a folder; give a file name");
        return;
    }
    if (Exists(path)) throw UsageError("output \"" + path + "\" exists; pass -y to overwrite it");
}

// A unique temporary name beside path, created empty with mode 0666 & ~umask.
std::string MakeTemp(const std::string& path, int& fd) {
    std::string folder = Folder(path);
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file sits beside the target because rename cannot cross file systems.
    // "out/a.mp4" gives "out/.a.mp4.tmp-" and six characters that mkstemp fills in.
    std::string templ = (folder == "/" ? "" : folder) + "/." + base + ".tmp-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd = ::mkstemp(name.data());
    if (fd < 0) throw RenderError("cannot create a file in \"" + folder + "\": " + std::strerror(errno));
    // umask can only be read by setting it, so it is put back at once. mkstemp creates the file
    // with mode 0600; with a umask of 022 this changes it to 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return std::string(name.data());
}

// How a waited-for child ended, for messages.
std::string ExitText(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "ended abnormally";
}

}  // namespace

// Throws UsageError for what the user can correct in the command and RenderError when ffmpeg is
// needed but not found. Video extensions are looked up first, then PNG and the stills that ffmpeg
// writes.
OutputSpec PlanOutput(const std::string& path, FrameRange frames, bool overwrite,
                      const EncodeOptions& options) {
    if (path.empty()) throw UsageError("no output given: pass --out FILE.png, FILE_%04d.png or FILE.mp4");
    OutputSpec spec;
    spec.path = path;
    if (path == "-") {
        if (::isatty(STDOUT_FILENO))
            throw UsageError(
                "--out - writes a video stream to standard output, here a terminal: pipe it into \"ffplay "
                "-\" or "
                "\"ffmpeg -f nut -i - ...\"");
        spec.kind = OutputKind::Video;
        spec.toStdout = true;
        spec.encoding = ResolveEncoding(StreamContainer(), options);
        spec.container = spec.encoding.container->format;
        // An empty encoder name means the frames go out as they are, so only the other codecs need
        // ffmpeg.
        if (spec.encoding.codec->encoder[0] != '\0' && FindOnPath("ffmpeg").empty())
            throw RenderError(
                "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or use --codec raw");
        return spec;
    }
    std::string ext = LowerExtension(path);
    const bool stillByFfmpeg = FindStillContainer(ext) != nullptr;
    if (const ContainerInfo* container = FindContainer(ext)) {
        if (HasFramePattern(path))
            throw UsageError("video output \"" + path + "\" must not contain a frame pattern");
        spec.kind = OutputKind::Video;
        spec.container = container->format;
        if (FindOnPath("ffmpeg").empty())
            throw RenderError(
                "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or write a PNG sequence "
                "such as frame_%04d.png");
        spec.encoding = ResolveEncoding(*container, options);
    } else if (ext == "png" || stillByFfmpeg) {
        spec.kind = HasFramePattern(path) ? OutputKind::Sequence : OutputKind::Png;
        // A single frame needs no pattern; several would all land on the same name.
        if (spec.kind == OutputKind::Png && frames.count() > 1)
            throw UsageError("output \"" + path + "\" names one image but " + std::to_string(frames.count()) +
                             " frames are rendered: use a frame pattern such as frame_%04d." + ext +
                             ", or a video name");
        if (stillByFfmpeg) {
            if (FindOnPath("ffmpeg").empty())
                throw RenderError(
                    "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) to write ." + ext +
                    ", or write PNG");
            spec.encoding = ResolveEncoding(*FindStillContainer(ext), options);
        } else if (!options.codec.empty() || options.crf >= 0 || !options.bitrate.empty() ||
                   !options.pixFmt.empty()) {
            throw UsageError(
                "--codec, --crf, --bitrate and --pix-fmt apply to video, JPEG and TIFF outputs, not PNG");
        }
    } else {
        throw UsageError("output \"" + path +
                         "\" has an unknown type: use .png, .jpg or .tif (a %04d pattern for " +
                         "sequences), a video (" + ContainerList() + "), or - for standard output");
    }
    CheckFolder(path);
    // Every frame's name is checked here, so a taken name in the middle of the range is reported
    // at planning time and not halfway through the sequence.
    if (spec.kind == OutputKind::Sequence) {
        for (int f = frames.first; f <= frames.last; ++f)
            CheckFree(FrameFileName(path, f), overwrite);
    } else {
        CheckFree(path, overwrite);
    }
    return spec;
}

// Creates the file even when bytes is empty. On any failure the temporary file is removed and
// RenderError thrown.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = -1;
    std::string temp = MakeTemp(path, fd);
    size_t written = 0;
    // write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is simply repeated.
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    // Kept before close and unlink can change errno, so the message names the first failure.
    int saved = errno;
    bool ok = written == bytes.size();
    // close can report a write error that came late, so the rename waits for its result.
    if (::close(fd) != 0 && ok) ok = false, saved = errno;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, saved = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        throw RenderError("cannot write \"" + path + "\": " + std::strerror(saved));
    }
}

std::string FindOnPath(const std::string& program) {
    return standalone::FindProgram(program);
}

// A destructor does not run for an object whose constructor throws, so the failure paths here must
// remove the temporary files themselves.
VideoEncoder::VideoEncoder(const OutputSpec& spec, int32_t width, int32_t height, double fps)
    : path_(spec.path) {
    std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty())
        throw RenderError(
            "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or write a PNG sequence such "
            "as frame_%04d.png");
    // Writing to a duplicate lets pipe_ be closed later without closing standard output itself. No
    // child is started, and Write and Finish recognise this case by a negative pid_.
    if (spec.toStdout && spec.encoding.codec->encoder[0] == '\0') {
        // Bare frames need no encoder: they go straight to standard output.
        pipe_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (pipe_ < 0)
            throw RenderError(std::string("cannot write to standard output: ") + std::strerror(errno));
        return;
    }
    if (!spec.toStdout) {
        int fd = -1;
        temp_ = MakeTemp(path_, fd);
        ::close(fd);
    }
    // Receives ffmpeg's error output, from which Fail takes the detail of its message.
    char logName[] = "/tmp/skyfork-ffmpeg-XXXXXX";
    int logFd = ::mkstemp(logName);
    if (logFd < 0) {
        ::unlink(temp_.c_str());
        throw RenderError(std::string("cannot create a log file for ffmpeg: ") + std::strerror(errno));
    }
    errorLog_ = logName;

    char rate[32];
    std::snprintf(rate, sizeof rate, "%.17g", fps);  // ffmpeg finds 30000/1001 again in all digits
    // Raw video carries no header, so pixel format, size and rate have to be stated before the
    // input they describe.
    std::vector<std::string> args = {ffmpeg,       "-hide_banner",
                                     "-loglevel",  "error",
                                     "-f",         "rawvideo",
                                     "-pix_fmt",   "rgba",
                                     "-s",         std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", rate,
                                     "-i",         "pipe:0"};
    // -ss and -t come before the second -i and so apply to the sound file. The maps take the
    // picture from the pipe and the first audio stream of that file; -shortest ends the output
    // with the shorter of the two.
    if (!spec.soundFrom.empty()) {
        char start[32], length[32];
        std::snprintf(start, sizeof start, "%.6f", spec.soundStart);
        std::snprintf(length, sizeof length, "%.6f", spec.soundLength);
        args.insert(args.end(),
                    {"-ss", start, "-t", length, "-i", standalone::FfmpegFileArgument(spec.soundFrom), "-map",
                     "0:v", "-map", "1:a:0", "-c:a", spec.soundCodec, "-shortest"});
    }
    std::vector<std::string> codec = EncoderArguments(spec.encoding);
    args.insert(args.end(), codec.begin(), codec.end());
    // The temporary name has no telling extension, so -f names the format, and -y is needed
    // because MakeTemp has already created the file.
    args.insert(args.end(), {"-f", spec.container, "-y", spec.toStdout ? "pipe:1" : temp_});

    // O_CLOEXEC keeps the write end out of the child. If ffmpeg held a copy, it would never see
    // the end of its input.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int saved = errno;
        Abandon();
        throw RenderError(std::string("cannot start ffmpeg: ") + std::strerror(saved));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Anything ffmpeg prints is kept out of the command's own output, unless standard output
    // carries the video.
    if (!spec.toStdout) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    // ffmpeg runs in its own process group: a Ctrl-C reaches only us, and we
    // end the encoding ourselves.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    // An ignored signal stays ignored in a new program, and InstallSignalHandlers ignores SIGPIPE,
    // so the defaults are restored for the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&pid_, ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    ::close(logFd);
    // Set before the result is checked, so that Abandon closes it on failure.
    pipe_ = fds[1];
    // posix_spawn returns the error number itself and does not promise to set errno.
    if (rc != 0) {
        pid_ = -1;
        Abandon();
        throw RenderError(std::string("cannot start ffmpeg: ") + std::strerror(rc));
    }
}

VideoEncoder::~VideoEncoder() {
    Abandon();
}

// Releases whatever is still held and marks each item as gone, so calling it again does nothing.
// The child is killed and waited for before its files are removed.
void VideoEncoder::Abandon() {
    if (pipe_ >= 0) ::close(pipe_), pipe_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }
    if (!temp_.empty()) ::unlink(temp_.c_str()), temp_.clear();
    if (!errorLog_.empty()) ::unlink(errorLog_.c_str()), errorLog_.clear();
}

// Always throws. The log has to be read before Abandon deletes it; its last line that is not empty
// becomes the detail.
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
    throw RenderError(what + (detail.empty() ? "" : ": " + detail));
}

// ffmpeg divides the stream into frames by byte count alone, so rgba must hold exactly width x
// height x 4 bytes: 8294400 for 1920x1080. The call blocks while the pipe is full. SIGPIPE must be
// ignored, or a reader that has gone would end the process before the error is seen.
void VideoEncoder::Write(const std::vector<uint8_t>& rgba) {
    size_t written = 0;
    while (written < rgba.size()) {
        ssize_t n = ::write(pipe_, rgba.data() + written, rgba.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 && pid_ < 0) Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
        if (n <= 0) {
            // ffmpeg has stopped reading; its exit status says why.
            ::close(pipe_);
            pipe_ = -1;
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            // The child has been waited for and its number may be reused, so Abandon must not
            // signal it.
            pid_ = -1;
            Fail("ffmpeg stopped reading frames (" + ExitText(status) + ")");
        }
        written += size_t(n);
    }
}

// Closing the pipe is what tells ffmpeg that the input is over. It must come before the wait, or
// each process would wait for the other.
void VideoEncoder::Finish() {
    ::close(pipe_);
    pipe_ = -1;
    if (pid_ < 0) return;  // bare frames on standard output
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail(WIFEXITED(status) ? "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status))
                               : std::string("ffmpeg was killed"));
    }
    if (temp_.empty()) {  // a stream on standard output
        Abandon();
        return;
    }
    // Reached only after exit code 0, so an incomplete encoding never takes the target's name.
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        int saved = errno;
        Abandon();
        throw RenderError("cannot write \"" + path_ + "\": " + std::strerror(saved));
    }
    // The temporary name no longer exists, which leaves Abandon only the log to delete.
    temp_.clear();
    Abandon();
}

}  // namespace skyfork::cli
