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
// the walk it lays the end stamp at p[n-1] with the weight given.
template <typename SpacingAt, typename StampAt, typename EndStamp>
HxErr Walk(const BoltPath& path, int32_t pollInterval, const BoltSettings& settings, SpacingAt spacingAt,
           StampAt stampAt, EndStamp endStamp) {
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
            const HxErr r = PollAbort(settings.hostInput);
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

HxErr PaintCore(const BoltPath& path, const BoltSettings& settings) {
    const BoltPoint* p = path.points;
    const int32_t n = path.extent;
    const float ds = settings.downsample;
    if (n < kLeastExtent) return HxErrNone;
    const float firstRadius = ds * settings.coreRadius * p[1].strength;
    if (static_cast<double>(firstRadius) < kLeastRadius) return HxErrNone;
    const float peak = static_cast<float>(settings.coreColor.alpha) * settings.coreOpacity;
    if (peak < kLeastPeak) return HxErrNone;

    const RasterView& image = *settings.outputImage;
    const float coreRadius = settings.coreRadius;
    auto rho = [&](int32_t i) { return coreRadius * p[i].strength; };
    return Walk(
        path, kPollInterval, settings, [&](int32_t i) { return Spacing(rho(i)); },
        [&](int32_t i, float f) {
            StampCore(image, Between(p[i - 1].x, p[i].x, f, ds), Between(p[i - 1].y, p[i].y, f, ds),
                      Between(rho(i - 1), rho(i), f, ds), peak, settings.coreColor);
        },
        [&](float weight) {
            const BoltPoint& last = p[n - 1];
            StampCore(image, ds * last.x, ds * last.y, coreRadius * last.strength * ds, weight * peak,
                      settings.coreColor);
        });
}

HxErr PaintGlow(const BoltPath& path, const BoltSettings& settings) {
    const BoltPoint* p = path.points;
    const int32_t n = path.extent;
    const float ds = settings.downsample;
    if (n < kLeastExtent) return HxErrNone;
    const float radius = settings.glowRadius * ds;
    if (static_cast<double>(radius) < kLeastRadius) return HxErrNone;
    const float peak = settings.glowOpacity * static_cast<float>(settings.glowColor.alpha);
    if (peak < kLeastPeak) return HxErrNone;

    const RasterView& image = *settings.outputImage;
    const float spacing = Spacing(settings.glowRadius);
    const int32_t interval = radius < kWideGlowRadius ? kPollInterval : kWideGlowPollInterval;
    return Walk(
        path, interval, settings, [&](int32_t) { return spacing; },
        [&](int32_t i, float f) {
            StampGlow(image, Between(p[i - 1].x, p[i].x, f, ds), Between(p[i - 1].y, p[i].y, f, ds), radius,
                      peak * p[i].strength, settings.glowColor);
        },
        [&](float weight) {
            const BoltPoint& last = p[n - 1];
            StampGlow(image, ds * last.x, ds * last.y, radius, weight * peak * last.strength,
                      settings.glowColor);
        });
}

}  // namespace

HxErr PaintBolt(BoltQueue& queue, const BoltSettings& settings) {
    BoltSeed seed = queue.seeds[queue.current];

    PathBlock block;
    if (block.empty()) {
        return HxErrNone;  // the bolt and all it would have spawned are skipped
    }
    BoltPath& path = block.path();
    GenerateBolt(path, seed, queue, settings);

    const HxErr r = PaintCore(path, settings);
    if (r != HxErrNone) {
        return r;
    }
    return PaintGlow(path, settings);
}

}  // namespace skyfork
