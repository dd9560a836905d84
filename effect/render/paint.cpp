#include "render/paint.h"

#include <algorithm>

#include "base/bolt_settings.h"
#include "base/host_services.h"
#include "bolt/path.h"
#include "stamp/stamps.h"

namespace skyfork {

namespace {

constexpr int32_t kLeastExtent = 4;
constexpr double kLeastRadius = 0.02;   // output pixels
constexpr float kLeastPeak = 2.0f;      // of 255
constexpr float kSpacingKnee = 5.0f;    // path steps
constexpr int32_t kPollInterval = 100;  // path points
constexpr int32_t kWideGlowPollInterval = 25;
constexpr float kWideGlowRadius = 30.0f;  // output pixels

// Steps between stamps for a stamp radius rho in full-resolution pixels: half
// the radius, growing at half that rate beyond the knee.
float Spacing(float rho) {
    float s = static_cast<float>(static_cast<double>(rho) * 0.5);
    if (s > kSpacingKnee) {
        const float over = s - kSpacingKnee;
        s = static_cast<float>(static_cast<double>(s) - static_cast<double>(over) * 0.5);
    }
    return s;
}

// One walk along p[1] .. p[n-1]. The pass supplies, per point, the spacing
// and how to lay a stamp at fraction f of the step back toward p[i-1]; after
// the walk it lays the end stamp at p[n-1] with the weight given. The sink
// answers the polls.
template <typename Sink, typename SpacingAt, typename StampAt, typename EndStamp>
HxErr Walk(const BoltPath& path, int32_t pollInterval, Sink& sink, SpacingAt spacingAt, StampAt stampAt,
           EndStamp endStamp) {
    const int32_t n = path.extent;
    float t = 0.0f;
    float s = 0.0f;
    for (int32_t i = 1; i <= n - 1; ++i) {
        s = spacingAt(i);
        if (t > s) {
            const float f = std::min(1.0f, t - s);
            stampAt(i, f);
            t = f;
        }
        t = t + 1.0f;
        if ((i + 1) % pollInterval == 0) {
            const HxErr r = sink.Poll();
            if (r != HxErrNone) {
                return r;
            }
        }
    }
    t = t - 1.0f;
    if (t > 0.0f) {
        endStamp(t / std::max(1.0f, s));
    }
    return HxErrNone;
}

// Point i + f * (point i-1 - point i), then scaled to output pixels. All in float.
float Between(float before, float at, float f, float ds) {
    return ((before - at) * f + at) * ds;
}

template <typename Sink>
HxErr PaintCore(const BoltPath& path, const BoltSettings& settings, Sink& sink) {
    const BoltPoint* p = path.points;
    const int32_t n = path.extent;
    const float ds = settings.downsample;
    if (n < kLeastExtent) return HxErrNone;
    const float firstRadius = ds * settings.coreRadius * p[1].strength;
    if (static_cast<double>(firstRadius) < kLeastRadius) return HxErrNone;
    const float peak = static_cast<float>(settings.coreColor.alpha) * settings.coreOpacity;
    if (peak < kLeastPeak) return HxErrNone;

    const float coreRadius = settings.coreRadius;
    auto rho = [&](int32_t i) { return coreRadius * p[i].strength; };
    return Walk(
        path, kPollInterval, sink, [&](int32_t i) { return Spacing(rho(i)); },
        [&](int32_t i, float f) {
            sink.Core(Between(p[i - 1].x, p[i].x, f, ds), Between(p[i - 1].y, p[i].y, f, ds),
                      Between(rho(i - 1), rho(i), f, ds), peak);
        },
        [&](float weight) {
            const BoltPoint& last = p[n - 1];
            sink.Core(ds * last.x, ds * last.y, coreRadius * last.strength * ds, weight * peak);
        });
}

template <typename Sink>
HxErr PaintGlow(const BoltPath& path, const BoltSettings& settings, Sink& sink) {
    const BoltPoint* p = path.points;
    const int32_t n = path.extent;
    const float ds = settings.downsample;
    if (n < kLeastExtent) return HxErrNone;
    const float radius = settings.glowRadius * ds;
    if (static_cast<double>(radius) < kLeastRadius) return HxErrNone;
    const float peak = settings.glowOpacity * static_cast<float>(settings.glowColor.alpha);
    if (peak < kLeastPeak) return HxErrNone;

    const float spacing = Spacing(settings.glowRadius);
    const int32_t interval = radius < kWideGlowRadius ? kPollInterval : kWideGlowPollInterval;
    return Walk(
        path, interval, sink, [&](int32_t) { return spacing; },
        [&](int32_t i, float f) {
            sink.Glow(Between(p[i - 1].x, p[i].x, f, ds), Between(p[i - 1].y, p[i].y, f, ds), radius,
                      peak * p[i].strength);
        },
        [&](float weight) {
            const BoltPoint& last = p[n - 1];
            sink.Glow(ds * last.x, ds * last.y, radius, weight * peak * last.strength);
        });
}

// Core pass, then glow pass unless the core pass was cancelled.
template <typename Sink>
HxErr PaintPasses(const BoltPath& path, const BoltSettings& settings, Sink& sink) {
    const HxErr r = PaintCore(path, settings, sink);
    if (r != HxErrNone) {
        return r;
    }
    return PaintGlow(path, settings, sink);
}

// Blends each stamp into the output as it is laid and asks the host at each poll.
struct DrawSink {
    const BoltSettings& settings;

    void Core(float x, float y, float r, float p) {
        StampCore(*settings.outputImage, x, y, r, p, settings.coreColor);
    }
    void Glow(float x, float y, float r, float p) {
        StampGlow(*settings.outputImage, x, y, r, p, settings.glowColor);
    }
    HxErr Poll() { return PollAbort(settings.hostInput); }
};

// Keeps the stamps and the places of the polls, for painting later.
struct RecordSink {
    BoltStamps& out;

    void Core(float x, float y, float r, float p) { out.stamps.push_back(StampRecord{x, y, r, p, false}); }
    void Glow(float x, float y, float r, float p) { out.stamps.push_back(StampRecord{x, y, r, p, true}); }
    HxErr Poll() {
        out.pollsBefore.push_back(static_cast<int32_t>(out.stamps.size()));
        return HxErrNone;
    }
};

}  // namespace

HxErr PaintBolt(BoltQueue& queue, const BoltSettings& settings) {
    BoltSeed seed = queue.seeds[queue.current];

    PathBlock block;
    if (block.empty()) {
        return HxErrNone;  // the bolt and all it would have spawned are skipped
    }
    BoltPath& path = block.path();
    GenerateBolt(path, seed, queue, settings);

    DrawSink sink{settings};
    return PaintPasses(path, settings, sink);
}

void RecordStamps(const BoltPath& path, const BoltSettings& settings, BoltStamps& out) {
    RecordSink sink{out};
    PaintPasses(path, settings, sink);
}

void PaintStampRows(const BoltStamps& recorded, size_t count, const BoltSettings& settings, int32_t firstRow,
                    int32_t lastRow) {
    const RasterView& image = *settings.outputImage;
    // A stamp touches at most the rows from y - R to y + R, R being at least
    // 1; one row of margin more than the kernels' own truncation needs.
    const float first = static_cast<float>(firstRow) - 2.0f;
    const float last = static_cast<float>(lastRow) + 2.0f;
    for (size_t i = 0; i < count; ++i) {
        const StampRecord& s = recorded.stamps[i];
        const float reach = std::max(1.0f, s.r);
        if (s.y + reach < first || s.y - reach > last) {
            continue;  // wholly above or below the band (false for not-a-number: the kernel decides)
        }
        if (s.glow) {
            StampGlowRows(image, firstRow, lastRow, s.x, s.y, s.r, s.p, settings.glowColor);
        } else {
            StampCoreRows(image, firstRow, lastRow, s.x, s.y, s.r, s.p, settings.coreColor);
        }
    }
}

}  // namespace skyfork
