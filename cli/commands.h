// The subcommands, run after the arguments are parsed. Each throws
// standalone::ValueError, standalone::HostError or standalone::Interrupted (errors.h) and prints its result.
#pragma once

#include <string>
#include <vector>

namespace skyfork::cli {

struct GlobalArgs {
    std::string plugin;     // --plugin
    std::string catalogue;  // --lang
};

struct RenderArgs {
    std::string input;
    std::string size;
    std::string preset;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::string frames;
    std::string chunk;  // --chunk K/N: part K of N of the frames
    int downsample = 1;
    std::string out;
    bool overwrite = false;
    bool skipExisting = false;  // --skip-existing: render only the frames whose file is missing
    int jobs = 0;               // 0: all cores
    int threads = 0;            // per frame; 0: the cores divided among the frames rendered at once
    double fps = 0;             // 0: the input's own rate, else 25
    bool quiet = false;
    int pngCompression = -1;   // zlib level 0-9 for PNG output; -1: the fast default
    bool stats = false;        // per-frame timings on standard output
    std::string codec;         // --codec; "" picks the output's default
    int crf = -1;              // --crf; -1: the codec's default
    std::string bitrate;       // --bitrate
    std::string pixFmt;        // --pix-fmt
    bool audio = false;        // --audio: copy a video input's sound
    std::string matte;         // --matte: the layer's alpha
    std::string matteChannel;  // --matte-channel; "" for auto
    std::string crawl;         // --crawl RATE: "Conductivity State" per second; "" for none
    std::string motionBlur;    // --motion-blur N[:SHUTTER]; "" for none
};

struct DemoArgs {
    std::string out;  // "" picks skyfork-demo.png, or .mp4 with animate
    bool overwrite = false;
    bool animate = false;
    std::string size;
    int jobs = 0;
    bool quiet = false;
};

struct PreviewArgs {
    std::string input;
    std::string size;
    std::string preset;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::string frames;  // the timeline; "" for the whole input or 100 frames
    double fps = 0;      // 0: the input's own rate, else 25
    std::string out;     // the folder Render writes into; "" turns it off
    std::string listen;  // "" for 127.0.0.1
    int port = 8190;
    bool open = false;
    int threads = 0;  // per frame; 0: all cores
};

void RunRenderCommand(const GlobalArgs& global, const RenderArgs& args);
void RunDemoCommand(const GlobalArgs& global, const DemoArgs& args);
// Serves the preview page until SIGINT or SIGTERM.
void RunPreviewCommand(const GlobalArgs& global, const PreviewArgs& args);
struct ParamsArgs {
    bool json = false;
    bool frei0r = false;  // ffmpeg's positional list of the frei0r filter, and -vf for these values
    std::string preset;
    std::vector<std::string> sets;
    std::string size;  // the video's WxH, for points given in pixels
};

void RunParamsCommand(const GlobalArgs& global, const ParamsArgs& args);
void RunAboutCommand(const GlobalArgs& global);

}  // namespace skyfork::cli
