// A minimal host for unit tests of bolt generation and painting: the callbacks
// the render command uses (square root, layer sampling, cancel polls), a
// layer alpha given as a function, and a BoltSettings on the heap (it holds a
// 32 KiB noise field) pointing at this host. One BoltTestHost per test; it is
// neither copied nor moved, since the settings point into it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bolt/path.h"
#include "bolt/seed.h"
#include "noise/noise_field.h"
#include "render/settings.h"
#include "skyfork/host_api.h"

namespace skyfork::test {

struct SampleCall {
    HxFixed x;
    HxFixed y;
};

struct BoltTestHost {
    HxUtilityCallbacks utils{};
    HxInData in{};
    std::unique_ptr<BoltSettings> settings = std::make_unique<BoltSettings>();

    // Layer alpha at whole render-grid pixel (px, py); transparent when unset.
    std::function<uint8_t(int32_t px, int32_t py)> alpha;
    std::vector<SampleCall> samples;
    std::vector<double> sqrtArguments;
    std::function<double(double)> sqrtFunction = [](double v) { return std::sqrt(v); };
    int fills = 0;
    int copies = 0;
    int polls = 0;
    int cancelAtPoll = 0;  // 1-based; 0 never
    HxErr cancelCode = 0;

    // Output image the painter writes into.
    std::vector<uint8_t> pixels;
    RasterView image{};

    BoltTestHost(int32_t layerWidth = 200, int32_t layerHeight = 200) {
        utils.hostSqrt = &HostSqrtCallback;
        utils.sampleLayerPixel = &SampleCallback;
        utils.pollAbort = &PollCallback;
        utils.fillImage = &FillCallback;
        utils.copyImage = &CopyCallback;
        in.utils = &utils;
        in.effect = reinterpret_cast<HxEffectRef>(this);
        in.downsampleX = HxRational{1, 1};
        in.downsampleY = HxRational{1, 1};
        in.width = layerWidth;
        in.height = layerHeight;
        Current() = this;

        BoltSettings& s = *settings;
        s = BoltSettings{};
        s.noiseScale = 0.003f;
        s.fractalType = 1;
        s.octaves = 6;
        s.forkThreshold = -1.0f;
        s.minForkDistance = 64.0f;
        s.flags = FlagMainCoreNoDecay;
        s.forkStrength = 0.7f;
        s.forkVariation = 0.2f;
        s.terminationThreshold = 100.0f;
        s.lightningType = 8;
        s.coreRadius = 2.0f;
        s.coreOpacity = 0.5625f;
        s.coreColor = HxPixel{210, 255, 255, 255};
        s.glowRadius = 50.0f;
        s.glowOpacity = 0.25f;
        s.glowColor = HxPixel{255, 50, 50, 255};
        s.layerWidth = static_cast<float>(layerWidth);
        s.layerHeight = static_cast<float>(layerHeight);
        s.downsample = 1.0f;
        s.hostInput = &in;
        s.outputImage = &image;
        SeedNoiseField(s.noise, 0x10000u, 0x10000u, 0.0);  // "Conductivity State" 0
    }
    ~BoltTestHost() { Current() = nullptr; }
    BoltTestHost(const BoltTestHost&) = delete;
    BoltTestHost& operator=(const BoltTestHost&) = delete;

    void SetImage(int32_t width, int32_t height) {
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        image = RasterView{width, height, width * 4, pixels.data()};
    }

    static BoltTestHost*& Current() {
        static thread_local BoltTestHost* current = nullptr;
        return current;
    }

    static double HostSqrtCallback(double v) {
        BoltTestHost* h = Current();
        h->sqrtArguments.push_back(v);
        return h->sqrtFunction(v);
    }

    static HxErr SampleCallback(HxEffectRef effect, HxFixed x, HxFixed y, const HxSampleRequest*,
                                HxPixel* pixel) {
        auto* h = reinterpret_cast<BoltTestHost*>(effect);
        h->samples.push_back(SampleCall{x, y});
        const int32_t px = static_cast<int32_t>(std::floor(x / 65536.0));
        const int32_t py = static_cast<int32_t>(std::floor(y / 65536.0));
        *pixel = HxPixel{h->alpha ? h->alpha(px, py) : uint8_t{0}, 0, 0, 0};
        return 0;
    }

    static HxErr FillCallback(HxEffectRef effect, const HxPixel*, const HxRect*, RasterView*) {
        ++reinterpret_cast<BoltTestHost*>(effect)->fills;
        return 0;
    }

    static HxErr CopyCallback(HxEffectRef effect, const HxParamDef*, RasterView*, const HxRect*,
                              const HxRect*) {
        ++reinterpret_cast<BoltTestHost*>(effect)->copies;
        return 0;
    }

    static HxErr PollCallback(HxEffectRef effect) {
        auto* h = reinterpret_cast<BoltTestHost*>(effect);
        ++h->polls;
        return (h->cancelAtPoll > 0 && h->polls >= h->cancelAtPoll) ? h->cancelCode : 0;
    }
};

// A main seed as the frame driver queues it.
inline BoltSeed MainSeed(float x, float y, float targetX, float targetY) {
    return BoltSeed{0, kMainNoiseOffset, 1.0, x, y, targetX, targetY};
}

// A path buffer as the painter allocates it; frees whichever block it holds.
struct OwnedPath {
    BoltPath path{kPathBlockPoints,
                  static_cast<BoltPoint*>(std::malloc(kPathBlockPoints * sizeof(BoltPoint)))};
    OwnedPath() = default;
    explicit OwnedPath(int32_t capacity)
        : path{capacity,
               static_cast<BoltPoint*>(std::malloc(static_cast<size_t>(capacity) * sizeof(BoltPoint)))} {}
    ~OwnedPath() { std::free(path.points); }
    OwnedPath(const OwnedPath&) = delete;
    OwnedPath& operator=(const OwnedPath&) = delete;
};

// A queue with exactly the frame driver's capacity.
struct OwnedQueue {
    BoltQueue queue{0, 0, static_cast<BoltSeed*>(std::malloc(kQueueCapacity * sizeof(BoltSeed)))};
    explicit OwnedQueue(const BoltSeed& first) {
        queue.seeds[0] = first;
        queue.count = 1;
    }
    ~OwnedQueue() { std::free(queue.seeds); }
    OwnedQueue(const OwnedQueue&) = delete;
    OwnedQueue& operator=(const OwnedQueue&) = delete;
};

// Generates the bolt of a copy of seed, as the painter does.
struct Generated {
    std::vector<BoltPoint> points;  // points[0 .. extent]
    int32_t extent = 0;
    BoltSeed seed{};  // the working copy after generation
};

inline Generated Generate(const BoltSeed& seed, BoltQueue& queue, const BoltSettings& settings) {
    OwnedPath owned;
    Generated g;
    g.seed = seed;
    GenerateBolt(owned.path, g.seed, queue, settings);
    g.extent = owned.path.extent;
    g.points.assign(owned.path.points, owned.path.points + (g.extent + 1));
    return g;
}

inline Generated Generate(const BoltSeed& seed, const BoltSettings& settings) {
    OwnedQueue queue(seed);
    return Generate(seed, queue.queue, settings);
}

}  // namespace skyfork::test
