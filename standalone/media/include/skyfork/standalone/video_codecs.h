// The containers and codecs the renderer writes through ffmpeg: which
// extension picks which container, what each container may hold, and the
// ffmpeg arguments of every codec. A table, so a codec is added in one line.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/video_colour.h"

namespace skyfork::standalone {

// What the user asked for, beside the output name.
struct EncodeOptions {
    std::string codec;    // --codec; "" picks the container's default
    int crf = -1;         // --crf; -1: the codec's default
    std::string bitrate;  // --bitrate, e.g. "8M"; "" for none
    std::string pixFmt;   // --pix-fmt; "" picks the codec's default
    bool audio = false;   // --audio: copy the input's sound through
};

struct CodecInfo {
    const char* name;         // as --codec takes it
    const char* encoder;      // ffmpeg's encoder; "" for frames written as they are
    const char* pixFmt;       // default pixel format
    const char* deepPixFmt;   // for footage deeper than 8 bits; "" for none other than pixFmt
    const char* qualityFlag;  // ffmpeg's option that --crf sets; "" for none
    int crfMin, crfMax, crfDefault;
    bool bitrate;                    // takes --bitrate
    std::vector<const char*> extra;  // ffmpeg options always given
    int minSide;                     // the smallest width and height the encoder takes
    const char* what;                // for --help and messages
};

struct ContainerInfo {
    const char* extension;                 // lower case, without the dot
    const char* format;                    // ffmpeg's muxer
    std::vector<const char*> codecs;       // the first is the default
    const char* audioCodec;                // what sound is encoded to when it cannot be copied; "" for none
    std::vector<const char*> audioCopies;  // sound codecs the container takes as they are; empty: any
};

// The container an extension picks, or nullptr.
const ContainerInfo* FindContainer(const std::string& extension);
const CodecInfo* FindCodec(const std::string& name);
// The stills other than PNG, written one file per frame (jpg, tif), or nullptr.
const ContainerInfo* FindStillContainer(const std::string& extension);
// The container of --out - (a NUT stream of raw RGBA frames by default).
const ContainerInfo& StreamContainer();
// "mp4, mov, ..." for messages and --help; "prores: ProRes 4444 with alpha"
// one codec a line, for --help.
std::string ContainerList();
std::string CodecList();

// The encoding of one output: the container, the codec, and every choice
// checked against the container, the codec and the ffmpeg on PATH.
struct Encoding {
    const ContainerInfo* container = nullptr;
    const CodecInfo* codec = nullptr;
    std::string pixFmt;
    int crf = -1;
    std::string bitrate;
    bool alpha = false;  // the pixel format keeps the alpha; otherwise frames are laid over black
};

// Checks options against the container and, by asking ffmpeg, that its
// encoder exists and takes the pixel format. Throws ValueError.
Encoding ResolveEncoding(const ContainerInfo& container, const EncodeOptions& options);

// The major version of the ffmpeg program at a path, as its banner says
// ("ffmpeg version 5.1.4-0+deb12u1", "ffmpeg version n6.1.1"); 0 when the
// banner names none (a build from git names its commit). Asked once per
// program in a process: ResolveEncoding's check of the encoder notes it.
int FfmpegMajorVersion(const std::string& program);
// The same, read from a banner.
int FfmpegMajorOf(const std::string& banner);

// The pixel format of more than 8 bits a channel that the encoding's
// encoder takes for deep footage in place of its default (yuv420p10le for
// H.264, H.265, VP9 and AV1; rgba64le for FFV1 and raw video), with alpha
// when alpha is asked for; "" where there is none.
std::string DeepPixelFormat(const Encoding& encoding, bool alpha);

// Throws ValueError when the encoder cannot take frames of this size.
void CheckFrameSize(const Encoding& encoding, int width, int height);

// The output options of ffmpeg for the encoding (filters, codec, quality).
// With a colour, RGB becomes YUV through its matrix and range and the
// stream is tagged with it; without one (stills, GIF) ffmpeg's own rules
// hold.
std::vector<std::string> EncoderArguments(const Encoding& encoding, const VideoColour* colour = nullptr);

}  // namespace skyfork::standalone
