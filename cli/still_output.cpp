/*
 * Turns one finished frame into the bytes of its still file. Without a codec in the spec the
 * built-in PNG encoder does the work; otherwise one ffmpeg process per frame takes raw RGBA on its
 * standard input and returns the encoded picture on its standard output, so this code names no
 * file.
 */
#include "still_output.h"

#include <sys/wait.h>

#include "errors.h"
#include "render_job.h"
#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/png.h"

namespace skyfork::cli {

std::vector<uint8_t> EncodeStill(const OutputSpec& spec, const standalone::Image& frame, int pngCompression) {
    if (!spec.encoding.codec) return standalone::EncodePng(frame, pngCompression);
    // Raw video has no header, so format and size must stand before -i: a 1920x1080 frame is read
    // as 1920 * 1080 * 4 = 8294400 bytes.
    std::vector<std::string> args = {standalone::FindProgram("ffmpeg"),
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgba",
                                     "-s",
                                     std::to_string(frame.width) + "x" + std::to_string(frame.height),
                                     "-i",
                                     "pipe:0"};
    std::vector<std::string> codec = EncoderArguments(spec.encoding);
    args.insert(args.end(), codec.begin(), codec.end());
    args.insert(args.end(), {"-frames:v", "1", "-f", "image2pipe", "pipe:1"});
    std::vector<uint8_t> rgba = standalone::ArgbToRgbaBytes(frame);
    int status = 0;
    std::string error, bytes;
    try {
        bytes = standalone::RunAndCapture(args, status, error, std::string(rgba.begin(), rgba.end()));
    } catch (const standalone::HostError& e) {
        // Callers get the one exception type the header promises.
        throw RenderError(e.what());
    }
    // The exit code means something only after a normal exit, hence WIFEXITED first; a clean exit
    // without any output also counts as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty())
        throw RenderError(std::string("ffmpeg could not encode ") + spec.encoding.codec->name + " (" +
                          standalone::ExitText(status) + (error.empty() ? "" : ": " + error) + ")");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace skyfork::cli
