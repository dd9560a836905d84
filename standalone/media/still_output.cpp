/*
 * Encodes one frame in memory to the bytes of a still image. Without a codec in the spec that is a
 * PNG made in process; otherwise a single ffmpeg run takes the raw pixels on its input and gives
 * the image back on its output.
 */
#include "skyfork/standalone/still_output.h"
#include "skyfork/standalone/pixels.h"

#include <sys/wait.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/png.h"

namespace skyfork::standalone {

std::vector<uint8_t> EncodeStill(const OutputSpec& spec, const Image& frame, int pngCompression) {
    if (!spec.encoding.codec) return EncodePng(frame, pngCompression);
    // Raw video carries no header, so its pixel format and size must be stated, and before -i,
    // where ffmpeg applies them to the input.
    std::vector<std::string> args = {FindProgram("ffmpeg"),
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
    std::vector<uint8_t> rgba = ArgbToRgbaBytes(frame);
    int status = 0;
    std::string error, bytes;
    bytes = RunAndCapture(args, status, error, std::string(rgba.begin(), rgba.end()));
    // An exit status of 0 with no bytes is a failure too, or the caller would get an empty image.
    // WEXITSTATUS means something only once WIFEXITED holds.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty())
        throw HostError(std::string("ffmpeg could not encode ") + spec.encoding.codec->name + " (" +
                        ExitText(status) + (error.empty() ? "" : ": " + error) + ")");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace skyfork::standalone
