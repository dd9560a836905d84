#include "demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skyfork::cli {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A repeatable hash of a pixel to [0, 1): the scene never changes between runs.
double Hash(uint32_t x, uint32_t y, uint32_t salt) {
    // Unsigned arithmetic wraps modulo 2^32, so overflow here is well defined and the result
    // repeatable. The salt gives one pixel several unrelated values. Dividing by 2^32 at the end
    // keeps even the largest hash below 1.
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return static_cast<double>(h) / 4294967296.0;
}

// Rounds to the nearest whole number before clamping, so 255.6 becomes 256 and then 255 instead of
// wrapping to 0 in the cast.
uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Height of the near ridge above the bottom edge, as a fraction of the frame
// height, at horizontal position u in [0, 1]: rolling hills and one peak the
// strike has to get round.
double RidgeHeight(double u) {
    // The four waves add at most 0.088 either way, so the hills stay between 0.132 and 0.308 of
    // the frame height before the peak is added.
    double hills = 0.22 + 0.045 * std::sin(u * 2 * kPi * 1.3 + 0.7) +
                   0.025 * std::sin(u * 2 * kPi * 3.7 + 2.1) + 0.012 * std::sin(u * 2 * kPi * 9.1 + 0.3) +
                   0.006 * std::sin(u * 2 * kPi * 23.0 + 1.7);
    // A bell curve centred at u = 0.56: it adds 0.30 there and about 0.11 at a distance of 0.075.
    double peak = 0.30 * std::exp(-std::pow((u - 0.56) / 0.075, 2.0));
    return hills + peak;
}

double FarRidgeHeight(double u) {
    return 0.36 + 0.05 * std::sin(u * 2 * kPi * 0.9 + 2.4) + 0.03 * std::sin(u * 2 * kPi * 2.6 + 0.2) +
           0.01 * std::sin(u * 2 * kPi * 7.3 + 1.1);
}

}  // namespace

standalone::Image DrawNightSky(int32_t width, int32_t height) {
    standalone::Image sky = standalone::Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y) {
        double v = (y + 0.5) / height;  // 0 at the top
        // The power holds the dark blue longer: halfway down, t is only about 0.33, so the glow
        // gathers near the bottom.
        double t = std::pow(v, 1.6);
        double r = 3 + 34 * t, g = 5 + 40 * t, b = 18 + 70 * t;
        for (int32_t x = 0; x < width; ++x) {
            double u = (x + 0.5) / width;
            double pr = r, pg = g, pb = b;
            // A faint moonlit haze high on the left.
            double dx = (u - 0.18) * width / height, dy = v - 0.16;
            // Both distances are in frame heights, because dx was multiplied by width / height;
            // without that the haze and the moon would be stretched in a wide frame.
            double haze = std::exp(-(dx * dx + dy * dy) / 0.02);
            pr += 40 * haze;
            pg += 44 * haze;
            pb += 52 * haze;
            double moon = std::sqrt(dx * dx + dy * dy) * height;
            // The half pixel centres a one-pixel soft edge on the moon's radius, which is 25.2
            // pixels in a frame 720 high.
            double disc = std::clamp((0.035 * height - moon) + 0.5, 0.0, 1.0);
            pr += (230 - pr) * disc;
            pg += (232 - pg) * disc;
            pb += (218 - pb) * disc;
            double star = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 1);
            // About 0.15% of the pixels pass, some 1,380 in a 1280x720 frame before the moon and
            // hills hide theirs. The disc test keeps stars off the moon and its soft edge.
            if (star > 0.9985 && disc == 0) {
                double brightness =
                    90 + 165 * Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 2) * (1 - v);
                pr = std::max(pr, brightness), pg = std::max(pg, brightness),
                pb = std::max(pb, brightness * 1.05);
            }
            // Far hills, blue with distance; they are part of the plate, not the obstacle.
            double far = 1 - FarRidgeHeight(u);
            // The hills are blended last so that they cover the stars, haze and moon already in
            // the pixel.
            double cover = std::clamp((v - far) * height + 0.5, 0.0, 1.0);
            pr += (14 - pr) * cover;
            pg += (19 - pg) * cover;
            pb += (40 - pb) * cover;
            uint8_t* p = sky.pixel(x, y);
            p[0] = 255;
            p[1] = Byte(pr);
            p[2] = Byte(pg);
            p[3] = Byte(pb);
        }
    }
    return sky;
}

standalone::Image DrawLandscape(int32_t width, int32_t height) {
    standalone::Image land = standalone::Image::Transparent(width, height);
    for (int32_t x = 0; x < width; ++x) {
        double ridge = (1 - RidgeHeight((x + 0.5) / width)) * height;  // y of the ridge
        for (int32_t y = 0; y < height; ++y) {
            // Coverage is measured from the pixel's centre. With the ridge at y = 100.25, row 99
            // gets 0 and is skipped, row 100 gets 0.75 and row 101 gets 1.
            double cover = std::clamp((y + 0.5) - ridge + 0.5, 0.0, 1.0);
            if (cover <= 0) continue;
            uint8_t* p = land.pixel(x, y);
            p[0] = Byte(255 * cover);
            p[1] = 6;
            p[2] = 7;
            p[3] = 12;
        }
    }
    return land;
}

void CompositeOver(standalone::Image& top, const standalone::Image& background) {
    for (size_t i = 0; i + 3 < top.argb.size() && i + 3 < background.argb.size(); i += 4) {
        unsigned a = top.argb[i];
        for (size_t c = 1; c < 4; ++c) {
            // Adding 127 before the division rounds to nearest: colour 6 at alpha 128 over 100
            // gives 13595 / 255, stored as 53.
            top.argb[i + c] =
                static_cast<uint8_t>((top.argb[i + c] * a + background.argb[i + c] * (255 - a) + 127) / 255);
        }
        top.argb[i] = 255;
    }
}

std::vector<standalone::Assignment> DemoSettings(int32_t width, int32_t height,
                                                 const std::vector<standalone::ParamInfo>& params) {
    auto at = [](double fx, double fy, int32_t w, int32_t h) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0f,%.0f", fx * w, fy * h);
        return std::string(buffer);
    };
    double scale = width / 1280.0;
    // Sizes grow with the frame, as far as the parameter's range goes: past
    // 12,800 pixels the glow would outgrow its slider.
    auto scaled = [&](const standalone::ParamId& param, double v) {
        v *= scale;
        for (const standalone::ParamInfo& p : params) {
            if (p.id == param.id) v = std::clamp(v, p.validMin, p.validMax);
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", v);
        return std::string(buffer);
    };
    // By id, so that the demo is the same scene in any language of the labels.
    namespace ids = standalone::params;
    const std::string origin = "demo";
    return {
        {ids::kLightningType.id, "2", origin},  // "Strike"
        {ids::kOrigin.id, at(0.47, 0.02, width, height), origin},
        {ids::kContextualControl.id, at(0.64, 0.90, width, height), origin},
        {ids::kCompositeOnOriginal.id, "on", origin},
        {ids::kAlphaObstacle.id, "30", origin},
        {ids::kTurbulence.id, "1.1", origin},
        {ids::kForking.id, "0.45", origin},
        {ids::kCoreRadius.id, scaled(ids::kCoreRadius, 2.2), origin},
        {ids::kGlowRadius.id, scaled(ids::kGlowRadius, std::max(40.0, 1.0 / scale)), origin},
        {ids::kGlowOpacity.id, "60", origin},
        {ids::kGlowColor.id, "#4A5CFF", origin},
        {ids::kCoreColor.id, "#F4F2FF", origin},
        {ids::kConductivityState.id, "3", origin},
    };
}

}  // namespace skyfork::cli
