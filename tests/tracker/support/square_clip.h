// Footage for the tracker's tests, made by ffmpeg's lavfi: a white square of
// side 16 moving over a still texture of noise (which matches itself
// wherever the square does not cover it), and where the square really is,
// read back from the decoded frames.
#pragma once

#include <string>
#include <vector>

namespace skyfork::testing {

constexpr int kClipWidth = 320, kClipHeight = 240, kClipFrames = 100;

// The square's top-left corner as ffmpeg expressions of the frame number n.
struct SquarePath {
    const char* name;
    const char* x;
    const char* y;
};
// Linear, and a curve (most of a circle).
extern const SquarePath kLinearPath, kCurvedPath;

// Writes the clip (lossless, 25 fps); false when ffmpeg fails.
bool MakeSquareClip(const std::string& path, const SquarePath& square);

struct Centre {
    double x = 0, y = 0;
};
// The square's centre in every frame of the clip, from the pixels only it
// is bright enough to have; empty when the clip cannot be decoded or a frame
// does not show the whole square.
std::vector<Centre> SquareCentres(const std::string& path);

}  // namespace skyfork::testing
