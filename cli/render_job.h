// Rendering frames through the plug-in: one session per worker thread on the
// shared plug-in, each frame its own render command, results written in frame
// order. Output is byte-identical whatever the number of workers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames.h"
#include "input_source.h"
#include "keyframes.h"
#include "matte.h"
#include "output.h"
#include "skyfork/standalone/host.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"

namespace skyfork::cli {

struct RenderPlan {
    std::string catalogue;  // --lang file, or ""
    InputSource input;
    MattePlan matte;  // --matte: the layer's alpha, and the plate to lay the render over
    // "Alpha Obstacle" is set: warn when the first frame's layer has no transparency to steer by.
    bool warnOpaqueObstacle = false;
    int downsample = 1;
    FrameRange frames;
    standalone::UserValues base;  // values at every frame, before keys
    std::vector<Track> tracks;
    OutputSpec output;
    int jobs = 1;
    double fps = 25;
    bool progress = false;
    int pngCompression = -1;                     // zlib level of PNG frames; -1: the fast default
    bool stats = false;                          // one line of timings per frame on standard output
    const standalone::Faults* faults = nullptr;  // for tests: faults of every worker's session
    // Applied to each rendered frame before it is written (the demo composites
    // here); called on the worker threads, several at once.
    std::function<void(standalone::Image& frame)> finish;
};

// A session set up and with its parameters declared. Throws RenderError with
// the effect's message when either command fails.
std::unique_ptr<standalone::Session> OpenSession(const standalone::Plugin& plugin,
                                                 const std::string& catalogue,
                                                 const standalone::Faults* faults = nullptr);

// The effect's message for a failed command, or its code.
std::string EffectMessage(const standalone::Session& session, HxErr code);

// Renders and writes every frame of the plan. Throws UsageError, RenderError,
// or Interrupted on SIGINT/SIGTERM. Frames are written in order, each complete
// or not at all; whatever it throws, the frames already written stay intact
// (the message names them), and no partial or temporary file is left.
void RunRender(const standalone::Plugin& plugin, const RenderPlan& plan);

// Milliseconds of the steady clock since start.
double MillisecondsSince(std::chrono::steady_clock::time_point start);

// 8-bit straight ARGB to RGBA, as PNG and the video pipe take it.
std::vector<uint8_t> ToRgba(const standalone::Image& image);

}  // namespace skyfork::cli
