/*
 * Chooses how frames are encoded and spells that choice out as ffmpeg arguments. Constant tables
 * say which codecs a container holds and what each codec accepts; ResolveEncoding checks the
 * user's options against them and against the pixel formats the installed ffmpeg reports. The
 * Encoding it returns is then given to CheckFrameSize, DeepPixelFormat and EncoderArguments, which
 * rely on its codec being set. Versions of the ffmpeg programs are noted along the way, behind a
 * mutex, so that FfmpegMajorVersion seldom has to run one.
 */
#include "skyfork/standalone/video_codecs.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <sstream>

#include <sys/wait.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/video_source.h"

namespace skyfork::standalone {
namespace {

// name, encoder, pixel format, the pixel format for footage deeper than 8
// bits ("" where the codec has none, or the default is deep already),
// quality option with its range and default, bitrate, options, smallest
// side, description.
// clang-format off
const CodecInfo kCodecs[] = {
    {"prores",   "prores_ks",  "yuva444p10le", "",            "",     0, 0,  0,  false, {"-profile:v", "4444", "-vendor", "apl0"}, 1,
     "ProRes 4444 with alpha"},
    {"qtrle",    "qtrle",      "argb",         "",            "",     0, 0,  0,  false, {}, 1, "QuickTime Animation, lossless with alpha"},
    {"h264",     "libx264",    "yuv420p",      "yuv420p10le", "-crf", 0, 51, 18, true,  {}, 1, "H.264, no alpha"},
    {"h265",     "libx265",    "yuv420p",      "yuv420p10le", "-crf", 0, 51, 20, true,  {"-x265-params", "log-level=error", "-tag:v", "hvc1"}, 1,
     "H.265/HEVC, no alpha"},
    // Constant quality in VP9 takes a zero bitrate beside the crf; a --bitrate given comes later and wins.
    {"vp9",      "libvpx-vp9", "yuva420p",     "yuv420p10le", "-crf", 0, 63, 30, true,  {"-b:v", "0"}, 1, "VP9 with alpha"},
    {"av1",      "libsvtav1",  "yuv420p",      "yuv420p10le", "-crf", 0, 63, 35, true,  {}, 64, "AV1, no alpha"},
    {"ffv1",     "ffv1",       "bgra",         "rgba64le",    "",     0, 0,  0,  false, {}, 1, "FFV1, lossless with alpha"},
    {"gif",      "gif",        "pal8",         "",            "",     0, 0,  0,  false, {}, 1, "GIF, one transparent colour"},
    {"rawvideo", "rawvideo",   "rgba",         "rgba64le",    "",     0, 0,  0,  false, {}, 1, "uncompressed RGBA"},
    {"raw",      "",           "rgba",         "",            "",     0, 0,  0,  false, {}, 1, "bare RGBA frames, no container (--out - only)"},
    {"jpeg",     "mjpeg",      "yuvj444p",     "",            "-q:v", 1, 31, 2,  false, {}, 1, "JPEG stills, no alpha; --crf is its 1-31 scale"},
    {"tiff",     "tiff",       "rgba",         "",            "",     0, 0,  0,  false, {"-compression_algo", "deflate"}, 1, "TIFF stills with alpha"},
};
// clang-format on

// extension, muxer, codecs (the default first), sound codec, sound taken as it is.
const ContainerInfo kContainers[] = {
    {"mov",
     "mov",
     {"prores", "qtrle", "h264", "h265"},
     "aac",
     {"aac", "alac", "mp3", "pcm_s16le", "pcm_s24le"}},
    {"mp4", "mp4", {"h264", "h265", "av1"}, "aac", {"aac", "mp3", "alac", "ac3"}},
    {"m4v", "mp4", {"h264", "h265", "av1"}, "aac", {"aac", "mp3", "alac", "ac3"}},
    {"mkv", "matroska", {"h264", "h265", "vp9", "av1", "ffv1", "prores"}, "copy", {}},
    {"webm", "webm", {"vp9", "av1"}, "libopus", {"opus", "vorbis"}},
    {"gif", "gif", {"gif"}, "", {}},
    {"nut", "nut", {"rawvideo", "ffv1", "h264"}, "copy", {}},
    {"avi", "avi", {"ffv1", "h264", "rawvideo"}, "copy", {}},
};

// Apart from kContainers, so that FindContainer finds no still extension and ContainerList names
// none.
const ContainerInfo kStills[] = {
    {"jpg", "image2pipe", {"jpeg"}, "", {}},
    {"jpeg", "image2pipe", {"jpeg"}, "", {}},
    {"tif", "image2pipe", {"tiff"}, "", {}},
    {"tiff", "image2pipe", {"tiff"}, "", {}},
};

// The "-" is what ResolveEncoding looks for to word its errors as "--out -" and not as a file
// extension.
const ContainerInfo kStream = {"-", "nut", {"rawvideo", "raw", "ffv1"}, "copy", {}};

// The major versions of the ffmpeg programs asked so far, by path.
std::mutex gVersionsMutex;
// Read and written only under gVersionsMutex. A 0, for a banner without a readable version, is
// kept like any other answer, so that program isn't run again for it.
std::map<std::string, int> gVersions;

// Takes the lock itself, so a caller must not hold it: std::mutex can't be locked twice by one
// thread.
void NoteVersion(const std::string& program, const std::string& banner) {
    std::lock_guard<std::mutex> lock(gVersionsMutex);
    gVersions[program] = FfmpegMajorOf(banner);
}

// Pixel formats an encoder takes, as its ffmpeg help lists them; empty when
// the encoder is missing. The banner ffmpeg prints first says its version.
std::vector<std::string> EncoderPixelFormats(const std::string& encoder, bool& present) {
    std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty())
        throw ValueError(
            "ffmpeg was not found on PATH; install it (apt-get install ffmpeg) or write PNG frames");
    int status = 0;
    std::string error;
    std::string banner;
    std::string help = RunAndCapture({ffmpeg, "-h", "encoder=" + encoder}, status, error, {}, &banner);
    NoteVersion(ffmpeg, banner);
    // ffmpeg answers an unknown name with "Codec 'x' is not recognized"; an
    // answer of another shape is taken on trust, and ffmpeg itself fails later.
    present = help.find("is not recognized") == std::string::npos &&
              error.find("is not recognized") == std::string::npos;
    std::vector<std::string> formats;
    size_t at = help.find("Supported pixel formats:");
    if (at == std::string::npos) return formats;
    // 24 is the length of "Supported pixel formats:", so the words start right after the colon and
    // end with that line. If no newline follows, the count comes out huge and substr stops at the
    // end of the text.
    std::istringstream words(help.substr(at + 24, help.find('\n', at) - at - 24));
    for (std::string word; words >> word;)
        formats.push_back(word);
    return formats;
}

std::string Join(const std::vector<const char*>& items) {
    std::string text;
    for (const char* item : items)
        text += (text.empty() ? "" : ", ") + std::string(item);
    return text;
}

// The name is a std::string, so == compares the characters and not the pointers.
bool Listed(const std::vector<const char*>& items, const std::string& name) {
    return std::any_of(items.begin(), items.end(), [&](const char* item) { return name == item; });
}

}  // namespace

// Gives 0 for a version it can't read as a release. "ffmpeg version n6.1.1" gives 6; a build named
// by a date, such as "2024-05-01-git", reads 2024, meets a dash where a dot is needed, and gives
// 0.
int FfmpegMajorOf(const std::string& banner) {
    const std::string mark = "ffmpeg version ";
    size_t at = banner.find(mark);
    if (at == std::string::npos) return 0;
    at += mark.size();
    if (at < banner.size() && banner[at] == 'n') ++at;  // release tags: n6.1.1
    int major = 0;
    size_t digits = 0;
    // Four digits at most keep major far from overflow; a fifth digit then stands where the dot
    // should be, and the result is 0.
    for (; at < banner.size() && std::isdigit(static_cast<unsigned char>(banner[at])) && digits < 4;
         ++at, ++digits)
        major = major * 10 + (banner[at] - '0');
    return digits > 0 && at < banner.size() && banner[at] == '.' ? major : 0;
}

// The lock is let go before the program runs, so a slow start holds up no other thread. Two
// threads may then both ask the same program, and the second just stores its answer over the
// first.
int FfmpegMajorVersion(const std::string& program) {
    {
        std::lock_guard<std::mutex> lock(gVersionsMutex);
        auto known = gVersions.find(program);
        if (known != gVersions.end()) return known->second;
    }
    int status = 0;
    std::string error;
    const std::string banner = RunAndCapture({program, "-version"}, status, error);
    NoteVersion(program, banner);
    return FfmpegMajorOf(banner);
}

// The match is exact: lower case, without the dot. The pointer is into a constant table and stays
// valid for the whole run; nullptr means the extension is unknown.
const ContainerInfo* FindContainer(const std::string& extension) {
    for (const ContainerInfo& c : kContainers)
        if (extension == c.extension) return &c;
    return nullptr;
}

const ContainerInfo* FindStillContainer(const std::string& extension) {
    for (const ContainerInfo& c : kStills)
        if (extension == c.extension) return &c;
    return nullptr;
}

// Unlike the containers, codecs are found in any case and by two aliases: "HEVC" becomes "hevc",
// then "h265". Callers should go on with the found entry's name, not with the text they passed.
const CodecInfo* FindCodec(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "hevc") lower = "h265";
    if (lower == "avc") lower = "h264";
    for (const CodecInfo& c : kCodecs)
        if (lower == c.name) return &c;
    return nullptr;
}

const ContainerInfo& StreamContainer() {
    return kStream;
}

std::string ContainerList() {
    std::vector<const char*> names;
    for (const ContainerInfo& c : kContainers)
        names.push_back(c.extension);
    return Join(names);
}

std::string CodecList() {
    std::string text;
    for (const CodecInfo& c : kCodecs)
        text += (text.empty() ? "" : "\n") + std::string(c.name) + ": " + c.what;
    return text;
}

// Throws ValueError at the first option that doesn't fit. The codec is settled first, since the
// checks of quality, bitrate and pixel format all depend on it. The result keeps a pointer to the
// container, which must outlive it.
Encoding ResolveEncoding(const ContainerInfo& container, const EncodeOptions& options) {
    const std::string where =
        container.extension == std::string("-") ? "--out -" : std::string(".") + container.extension;
    Encoding e;
    e.container = &container;
    if (options.codec.empty()) {
        // The result isn't checked for null before it is used below, so each container's first
        // codec must have an entry in kCodecs.
        e.codec = FindCodec(container.codecs.front());
    } else {
        e.codec = FindCodec(options.codec);
        if (!e.codec)
            throw ValueError("unknown --codec \"" + options.codec + "\": use one of " +
                             Join(container.codecs) + " for " + where);
        // Compares the table's name, not the user's: "hevc" for an mp4 has become "h265" by now
        // and is accepted.
        if (!Listed(container.codecs, e.codec->name))
            throw ValueError("--codec " + std::string(e.codec->name) + " cannot be written to " + where +
                             ": use " + Join(container.codecs));
    }
    const CodecInfo& codec = *e.codec;
    // A negative crf means none was given. The range is the codec's own: 55 passes for vp9 (0 to
    // 63) and is refused for h264 (0 to 51).
    if (options.crf >= 0) {
        if (codec.qualityFlag[0] == '\0')
            throw ValueError(std::string("--crf does not apply to ") + codec.name + " (" + codec.what + ")");
        if (options.crf < codec.crfMin || options.crf > codec.crfMax)
            throw ValueError("--crf " + std::to_string(options.crf) + " is out of range for " + codec.name +
                             ": use " + std::to_string(codec.crfMin) + " to " + std::to_string(codec.crfMax));
    }
    // -1 makes EncoderArguments leave the quality option out, as it must for codecs whose
    // qualityFlag is empty.
    e.crf = options.crf >= 0 ? options.crf : codec.qualityFlag[0] != '\0' ? codec.crfDefault : -1;
    if (!options.bitrate.empty()) {
        if (!codec.bitrate)
            throw ValueError(std::string("--bitrate does not apply to ") + codec.name + " (" + codec.what +
                             ")");
        // Digits, then at most one unit letter: "2500k" splits into 4 digits and "k". "8.5M"
        // leaves ".5M" as its unit and is refused, as is "8Mb". The text is kept as typed, for
        // ffmpeg to interpret.
        size_t digits = 0;
        while (digits < options.bitrate.size() &&
               std::isdigit(static_cast<unsigned char>(options.bitrate[digits])))
            ++digits;
        std::string unit = options.bitrate.substr(digits);
        if (digits == 0 || digits > 9 || !(unit.empty() || unit == "k" || unit == "K" || unit == "M"))
            throw ValueError("bad --bitrate \"" + options.bitrate +
                             "\": use bits per second such as 8M or 2500k");
        e.bitrate = options.bitrate;
        // With both given, both are kept and both reach the encoder.
        if (options.crf < 0) e.crf = -1;  // a bitrate given alone is the target
    }
    e.pixFmt = options.pixFmt.empty() ? codec.pixFmt : options.pixFmt;
    // Only "raw" has no encoder. There is nothing to ask ffmpeg about it, and its frames are rgba
    // or nothing.
    if (codec.encoder[0] != '\0') {
        bool present = false;
        std::vector<std::string> formats = EncoderPixelFormats(codec.encoder, present);
        if (!present)
            throw ValueError(std::string("this ffmpeg has no ") + codec.encoder + " encoder for --codec " +
                             codec.name + "; choose another codec (" + Join(container.codecs) + ")");
        // An empty list means the help text named no formats, not that none are taken, so the
        // format is let through.
        if (!formats.empty() && std::find(formats.begin(), formats.end(), e.pixFmt) == formats.end()) {
            std::string list;
            for (const std::string& f : formats)
                list += (list.empty() ? "" : ", ") + f;
            throw ValueError("--pix-fmt " + e.pixFmt + " is not taken by " + codec.name + ": use " + list);
        }
    } else if (e.pixFmt != "rgba") {
        throw ValueError(std::string("--pix-fmt does not apply to ") + codec.name + ", which writes rgba");
    }
    // Follows the format actually chosen, not the codec's default: a --pix-fmt without alpha makes
    // EncoderArguments lay the frames over black.
    e.alpha = PixelFormatHasAlpha(e.pixFmt);
    return e;
}

// The format to use for footage deeper than 8 bits, or "" to stay with the one already chosen. For
// vp9 with alpha wanted it is "": its deep format, yuv420p10le, has no alpha, and keeping the
// alpha counts for more than the depth.
std::string DeepPixelFormat(const Encoding& encoding, bool alpha) {
    const CodecInfo& codec = *encoding.codec;
    const std::string deeper = codec.deepPixFmt;
    if (deeper.empty() || (alpha && !PixelFormatHasAlpha(deeper))) return "";
    // An ffmpeg built without the encoder's deep formats (a libx264 of 8 bits) keeps the default.
    bool present = false;
    // Codecs without a deep format have returned by now, so "raw", with its empty encoder name, is
    // never asked about. An empty list doesn't rule the deep format out.
    const std::vector<std::string> formats = EncoderPixelFormats(codec.encoder, present);
    if (!formats.empty() && std::find(formats.begin(), formats.end(), deeper) == formats.end()) return "";
    return deeper;
}

// Of the codecs in the table only av1 asks for more than one pixel a side: 64x48 is refused for it
// because of its height.
void CheckFrameSize(const Encoding& encoding, int width, int height) {
    const CodecInfo& codec = *encoding.codec;
    if (width < codec.minSide || height < codec.minSide)
        throw ValueError(std::string(codec.name) + " (" + codec.encoder + ") takes frames of at least " +
                         std::to_string(codec.minSide) + " pixels a side, not " + std::to_string(width) +
                         "x" + std::to_string(height) + "; choose another --codec");
}

// The output half of an ffmpeg command line, to be placed after the input. A null colour leaves
// out the conversion and the tags. Order matters twice: filters run in the order they are pushed,
// and of a repeated option ffmpeg takes the last.
std::vector<std::string> EncoderArguments(const Encoding& e, const VideoColour* colour) {
    const CodecInfo& codec = *e.codec;
    std::vector<std::string> filters;
    // Colours without their alpha would show the glow's fringe at full
    // strength: laid over black instead, as a compositor would.
    if (!e.alpha) filters.push_back("premultiply=inplace=1");
    // 4:2:0 and 4:2:2 need even sides: an extra transparent row or column.
    if (e.pixFmt.find("420") != std::string::npos || e.pixFmt.find("422") != std::string::npos)
        filters.push_back("pad=ceil(iw/2)*2:ceil(ih/2)*2");
    // The matrix and range the stream is tagged with, not swscale's BT.601;
    // and the tags on every frame, where encoders (ProRes) take them from.
    if (colour != nullptr) {
        // Only YUV formats need a matrix to get from RGB. Naming the format right after the scale
        // makes that step do the conversion, with the matrix and range given to it.
        if (PixelFormatIsYuv(e.pixFmt))
            filters.push_back("scale=" + ScaleWriting(*colour) + ",format=" + e.pixFmt);
        filters.push_back(FrameTags(*colour, e.pixFmt));
    }
    std::vector<std::string> args;
    // One copy of the frames goes to palettegen, which gives its palette only after the last of
    // them; paletteuse then draws the other copy with it. The filters gathered above and the
    // options below don't apply here.
    if (codec.name == std::string("gif")) {
        args = {"-filter_complex", "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse"};
        return args;
    }
    if (!filters.empty()) {
        std::string chain;
        for (const std::string& f : filters)
            chain += (chain.empty() ? "" : ",") + f;
        args.insert(args.end(), {"-vf", chain});
    }
    args.insert(args.end(), {"-c:v", codec.encoder, "-pix_fmt", e.pixFmt});
    if (colour != nullptr) {
        const std::vector<std::string> tags = TagArguments(*colour, e.pixFmt);
        args.insert(args.end(), tags.begin(), tags.end());
    }
    // Must come before the bitrate. For vp9 with a bitrate of 8M and no crf this yields "-b:v 0"
    // and then "-b:v 8M", and the second counts; the other way round the user's bitrate would be
    // lost.
    args.insert(args.end(), codec.extra.begin(), codec.extra.end());
    if (e.crf >= 0) args.insert(args.end(), {codec.qualityFlag, std::to_string(e.crf)});
    if (!e.bitrate.empty()) args.insert(args.end(), {"-b:v", e.bitrate});
    // Tests the muxer and not the extension, so m4v, which uses the mp4 muxer, is included. The
    // option moves the index to the front of the file, so that playback can start before all of it
    // has arrived.
    if (e.container->format == std::string("mp4") || e.container->format == std::string("mov"))
        args.insert(args.end(), {"-movflags", "+faststart"});
    return args;
}

}  // namespace skyfork::standalone
