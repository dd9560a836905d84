// Rendering frames through the effect: one instance per worker thread on the
// shared effect, each frame its own render command, results written in frame
// order. Output is byte-identical whatever the number of workers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/matte_plan.h"
#include "skyfork/standalone/motion_blur.h"
#include "skyfork/standalone/output.h"

namespace skyfork::cli {

struct RenderPlan {
    explicit RenderPlan(standalone::ValueSet values) : base(std::move(values)) {}

    standalone::ValueSet base;  // values at every frame, before keys; names the effect
    standalone::InputSource input;
    standalone::MattePlan matte;  // --matte: the layer's alpha, and the plate to lay the render over
    // "Alpha Obstacle" is set: warn when the first frame's layer has no transparency to steer by.
    bool warnOpaqueObstacle = false;
    int downsample = 1;
    standalone::FrameRange frames;
    std::vector<standalone::Track> tracks;
    standalone::Shutter shutter;  // --motion-blur; one sample: none
    standalone::OutputSpec output;
    int jobs = 1;
    double fps = 25;
    bool progress = false;
    int pngCompression = -1;  // zlib level of PNG frames; -1: the fast default
    bool stats = false;       // one line of timings per frame on standard output
    // Opens each worker's instance; empty: the effect's own Open() (tests
    // open instances with faults here).
    std::function<std::unique_ptr<standalone::Instance>()> open;
    // Applied to each rendered frame before it is written (the demo composites
    // here); called on the worker threads, several at once.
    std::function<void(standalone::Image& frame)> finish;
    // For front-ends that are not a terminal (the Python module), called on
    // the calling thread: `written` after each frame is written, with the
    // count so far; `stopRequested` after each frame and while waiting for
    // one, every 20 ms: true stops the render as Ctrl-C does.
    std::function<void(int written)> written;
    std::function<bool()> stopRequested;
};

// Renders and writes every frame of the plan. Throws standalone::ValueError, standalone::HostError,
// or standalone::Interrupted on SIGINT/SIGTERM. Frames are written in order, each complete
// or not at all; whatever it throws, the frames already written stay intact
// (the message names them), and no partial or temporary file is left.
void RunRender(const RenderPlan& plan);

// Milliseconds of the steady clock since start.
double MillisecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace skyfork::cli
