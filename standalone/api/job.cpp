#include "skyfork/standalone/job.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "cancel_watch.h"
#include "skyfork/standalone/exr_file.h"
#include "skyfork/standalone/param_ids.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/still_output.h"
#include "skyfork/standalone/stop.h"

namespace skyfork::standalone {
namespace {

struct FrameResult {
    std::vector<uint8_t> bytes;  // PNG file or raw RGBA
    FrameTimes times;
};

// A video starts with this many frames rendered ahead of the one being
// encoded; each time the encoder waits for a frame, one more.
constexpr int kVideoAheadAtStart = 2;

// The state the workers and the collecting thread share.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, FrameResult> done;  // by position in the range
    int written = 0;
    int ahead = 0;  // positions below written + ahead may be rendered
    // A video's frame buffers back from the encoder, for the next renders.
    std::vector<std::vector<uint8_t>> spare;
    std::exception_ptr error;
};

// What a stopped sequence leaves on disk: the frames written so far, in order.
std::string KeptFrames(const std::vector<std::string>& written) {
    if (written.empty()) return {};
    if (written.size() == 1) return "kept the finished frame " + written.front();
    return "kept the " + std::to_string(written.size()) + " finished frames " + written.front() + " to " +
           written.back();
}

// Rethrows error with kept appended to its message, keeping its kind and so
// its exit code; kinds of no exit code of their own pass unchanged.
[[noreturn]] void RethrowNoting(std::exception_ptr error, const std::string& kept) {
    if (kept.empty()) std::rethrow_exception(error);
    try {
        std::rethrow_exception(error);
    } catch (const ValueError& e) {
        throw ValueError(std::string(e.what()) + "; " + kept);
    } catch (const HostError& e) {
        throw HostError(std::string(e.what()) + "; " + kept);
    } catch (const Interrupted&) {
        throw Interrupted("interrupted; " + kept);
    }
}

// "Alpha Obstacle" steers by the layer's alpha: a layer opaque everywhere
// gives it nothing to steer by.
void WarnIfOpaque(const Image& layer, bool matted, const JobEvents& events) {
    if (HasTransparency(layer) || !events.warning) return;
    events.warning(std::string("\"Alpha Obstacle\" is set but the layer has no transparency") +
                   (matted ? " (the matte is white everywhere on the first frame)"
                           : "; give --matte FILE to say where the obstacles are"));
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

RenderResult RenderJobFrame(Instance& instance, const ValueSet& base, const std::vector<Track>& tracks,
                            int frame, const Shutter& shutter, const Image* layer, Size size, int downsample,
                            Image& out, const Image* obstacle) {
    auto once = [&](const ValueSet& values) {
        // A transparent layer has no pixels: the render makes none for it.
        if (layer == nullptr)
            return instance.RenderOnTransparent(values, size.width, size.height, downsample, out, obstacle);
        return instance.Render(values, *layer, downsample, out, obstacle);
    };
    if (shutter.samples <= 1) return once(ValuesAt(base, tracks, frame));
    FrameAverage average;
    for (double time : SampleTimes(frame, shutter)) {
        const RenderResult rendered = once(ValuesAtTime(base, tracks, time));
        if (!rendered.ok()) return rendered;
        average.Add(out);
    }
    out = average.Result();
    return RenderResult{};
}

void RunJob(const RenderJob& plan, const JobEvents& events) {
    const FrameList todo(plan.frames, plan.output.existing);
    const int count = todo.count();
    const int workers = std::max(1, std::min(plan.jobs, count));
    // Frames finished ahead of the one being written, at most.
    const int window = 2 * workers;
    const bool video = plan.output.kind == OutputKind::Video;
    const PixelOrder frameOrder = video ? VideoFrameOrder(plan.output) : PixelOrder::Argb;

    // Instances first, so a plug-in failure ends the command before any file exists.
    std::vector<std::unique_ptr<Instance>> instances;
    for (int w = 0; w < workers; ++w) {
        instances.push_back(plan.open ? plan.open() : EffectOf(plan.base)->Open());
    }

    ThrowIfStopRequested();
    CancelWatch watch;
    for (auto& instance : instances)
        watch.Add(instance.get());

    Shared shared;
    // An encoder that takes frames slower than the workers render them
    // (ProRes, H.264 at 2160p) would only let finished frames pile up, 33 MB
    // each at 2160p: a video renders few frames ahead and more only while
    // the encoder waits. Files are written as soon as they are done.
    shared.ahead = video ? std::min(window, kVideoAheadAtStart) : window;
    std::atomic<int> next{0};
    auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (!shared.error) shared.error = error;
        }
        watch.Trigger();
        shared.changed.notify_all();
    };

    auto work = [&](Instance& instance) {
        Image output;
        while (!watch.cancelled()) {
            int position = next.fetch_add(1);
            if (position >= count) return;
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                // Timed: a signal cancels without notifying.
                while (!(position < shared.written + shared.ahead || watch.cancelled()))
                    shared.changed.wait_for(lock, std::chrono::milliseconds(20));
                // A frame buffer the encoder is done with, of this frame's size.
                if (video && output.argb.empty() && !shared.spare.empty()) {
                    output.argb.swap(shared.spare.back());
                    shared.spare.pop_back();
                }
            }
            if (watch.cancelled()) return;
            int frame = todo.at(position);
            // The host library's own refusals (sizes that do not fit, a frame
            // it cannot encode) say which frame they stopped.
            auto atFrame = [frame](auto&& step) {
                try {
                    return step();
                } catch (const HostError& e) {
                    throw HostError("frame " + std::to_string(frame) + ": " + e.what());
                }
            };
            try {
                const Image* input = &plan.input.still;
                Image loaded, obstacle;
                // Deep footage's own frame, the render goes back onto: EXR
                // values to an EXR output, else 16 bits a channel.
                const bool exrPlate = plan.deep && plan.output.exr && plan.input.exr;
                DeepImage plate;
                ExrImage plateExr;
                FrameResult result;
                auto start = std::chrono::steady_clock::now();
                if (exrPlate) {
                    plateExr = plan.input.FrameExr(frame);
                    loaded = ExrToArgb(plateExr);
                    input = &loaded;
                } else if (plan.deep) {
                    plate = plan.input.FrameDeep(frame);
                    loaded = ReduceToArgb(plate);
                    input = &loaded;
                }
                if (plan.input.perFrame() && !plan.deep) {
                    loaded = plan.input.Frame(frame);
                    input = &loaded;
                }
                if (plan.matte.enabled) obstacle = LoadObstacle(plan.matte, plan.input.size, frame);
                if (plan.input.perFrame() || plan.matte.enabled || plan.deep)
                    result.times.decodeMs = MillisecondsSince(start);
                // A matte says where the bolts may go; the layer stays what they are painted on.
                const Image* steering = plan.matte.enabled ? &obstacle : nullptr;
                // A transparent layer has no pixels: the render makes none for it.
                const bool transparent = !plan.input.perFrame() && plan.input.transparent();
                if (position == 0 && plan.warnOpaqueObstacle && (steering != nullptr || !transparent))
                    WarnIfOpaque(steering != nullptr ? *steering : *input, plan.matte.enabled, events);
                start = std::chrono::steady_clock::now();
                const RenderResult rendered = atFrame([&] {
                    return RenderJobFrame(instance, plan.base, plan.tracks, frame, plan.shutter,
                                          transparent ? nullptr : input, plan.input.size, plan.downsample,
                                          output, steering);
                });
                if (!rendered.ok()) {
                    if (watch.cancelled()) return;
                    throw HostError("frame " + std::to_string(frame) + ": " + rendered.Describe());
                }
                result.times.renderMs = MillisecondsSince(start);
                if (plan.finish) atFrame([&] { plan.finish(output); });
                start = std::chrono::steady_clock::now();
                const bool composited = plan.base.Get(params::kCompositeOnOriginal).number != 0;
                if (exrPlate) {
                    result.bytes = atFrame([&] {
                        return EncodeExr(CompositeExr(plateExr, output, plan.downsample, composited));
                    });
                } else if (plan.output.exr) {
                    result.bytes = atFrame([&] {
                        return EncodeExr(
                            ExrFromDeep(plan.deep ? CompositeDeep(plate, output, plan.downsample, composited)
                                                  : WidenArgb(output)));
                    });
                } else if (plan.deep) {
                    const DeepImage lit =
                        atFrame([&] { return CompositeDeep(plate, output, plan.downsample, composited); });
                    if (video) {
                        result.bytes.resize(lit.rgba.size() * 2);
                        std::memcpy(result.bytes.data(), lit.rgba.data(), result.bytes.size());
                    } else {
                        result.bytes = atFrame([&] { return EncodePngDeep(lit, plan.pngCompression); });
                    }
                } else if (video) {
                    // The frame's own bytes go to the encoder, reordered where they lie if need be.
                    if (frameOrder != PixelOrder::Argb)
                        PixelsFromArgb(frameOrder, output.argb.data(), output.argb.data(),
                                       output.argb.size() / 4);
                    result.bytes = std::move(output.argb);
                    output.argb.clear();
                } else if (plan.output.encoding.codec)
                    result.bytes = EncodeStill(plan.output, output, plan.pngCompression);
                else
                    result.bytes = atFrame([&] { return EncodePng(output, plan.pngCompression); });
                result.times.encodeMs = MillisecondsSince(start);
                {
                    std::lock_guard<std::mutex> lock(shared.mutex);
                    shared.done.emplace(position, std::move(result));
                }
                shared.changed.notify_all();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    };

    // Under a low process limit or a small address space fewer threads may
    // start than were asked for: the ones that did share every frame.
    std::vector<std::thread> threads;
    threads.reserve(instances.size());
    std::string threadError;
    for (auto& instance : instances) {
        try {
            threads.emplace_back(work, std::ref(*instance));
        } catch (const std::system_error& e) {
            threadError = e.what();
            break;
        }
    }
    if (threads.empty())
        throw HostError("cannot start a worker thread (" + threadError +
                        "): raise the limit on processes (ulimit -u) or memory (ulimit -v)");

    std::vector<std::string> writtenFiles;
    std::unique_ptr<VideoEncoder> encoder;
    try {
        if (video) {
            Size out{(plan.input.size.width + plan.downsample - 1) / plan.downsample,
                     (plan.input.size.height + plan.downsample - 1) / plan.downsample};
            encoder = std::make_unique<VideoEncoder>(plan.output, out.width, out.height, plan.fps);
        }
        for (int position = 0; position < count; ++position) {
            FrameResult result;
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                if (position > 0 && shared.done.count(position) == 0 && shared.ahead < window) {
                    ++shared.ahead;  // the encoder waits: one more frame may render
                    shared.changed.notify_all();
                }
                while (!(shared.done.count(position) != 0 || shared.error || watch.cancelled())) {
                    shared.changed.wait_for(lock, std::chrono::milliseconds(20));
                    if (events.stopRequested) {
                        lock.unlock();
                        if (events.stopRequested()) watch.Trigger();
                        lock.lock();
                    }
                }
                if (shared.done.count(position) == 0) break;
                result = std::move(shared.done[position]);
                shared.done.erase(position);
            }
            if (video) {
                encoder->Write(result.bytes);
                std::lock_guard<std::mutex> lock(shared.mutex);
                shared.spare.push_back(std::move(result.bytes));
            } else {
                std::string name = FrameFileName(plan.output.path, todo.at(position));
                // A frame another task wrote meanwhile is the same file: it is
                // kept. An unfinished file found before rendering is replaced.
                bool placed = true;
                if (plan.output.skipExisting && !ReplacesUnfinished(plan.output, todo.at(position)))
                    placed = WriteFileUnlessWhole(name, result.bytes);
                else
                    WriteFileAtomically(name, result.bytes,
                                        plan.output.overwrite || plan.output.skipExisting);
                if (placed) writtenFiles.push_back(name);
            }
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                shared.written = position + 1;
            }
            shared.changed.notify_all();
            if (events.frameWritten) events.frameWritten(position + 1, todo.at(position), result.times);
            if (events.stopRequested && events.stopRequested()) watch.Trigger();
        }
    } catch (...) {
        fail(std::current_exception());
    }
    for (auto& t : threads)
        t.join();
    for (auto& instance : instances)
        watch.Remove(instance.get());

    bool complete = !shared.error && !watch.cancelled();
    if (complete && encoder) {
        try {
            encoder->Finish();
        } catch (...) {
            shared.error = std::current_exception();
            complete = false;
        }
    }
    if (!complete) {
        // An unfinished video is removed with its encoder; finished frames stay.
        encoder.reset();
        const std::string kept = KeptFrames(writtenFiles);
        if (StopRequested() || !shared.error)
            throw kept.empty() ? Interrupted() : Interrupted("interrupted; " + kept);
        RethrowNoting(shared.error, kept);
    }
    if (!plan.soundStatsPath.empty())
        WriteFileAtomically(plan.soundStatsPath,
                            std::vector<uint8_t>(plan.soundStats.begin(), plan.soundStats.end()),
                            plan.output.overwrite || plan.output.skipExisting);
}

}  // namespace skyfork::standalone
