/*
 * Draws the tests' moving square with an ffmpeg filter graph and measures it back out of the
 * decoded file. The path expressions go into the overlay filter unchanged, while the centres come
 * from a temporary raw grey dump, so the truth rests on pixels and not on the formulas.
 */
#include "square_clip.h"

#include <cstdint>
#include <cstdio>

#include "cli/support/footage.h"

namespace skyfork::testing {

// Both paths keep the whole square in the picture for all 100 frames: at n = 99 the linear corner
// is 267,168, so the square ends at 283,184.
const SquarePath kLinearPath{"linear", "trunc(20+2.5*n)", "trunc(40+1.3*n)"};
const SquarePath kCurvedPath{"curve", "trunc(152+90*cos(n*0.055))", "trunc(112+70*sin(n*0.055))"};

bool MakeSquareClip(const std::string& path, const SquarePath& square) {
    // 4:4:4 throughout, so that the square sits on any pixel, not on even ones.
    const std::string size = std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight);
    return Ffmpeg("-f lavfi -i 'color=c=gray:s=" + size + ":r=25,format=yuv444p,noise=alls=80:allf=u' " +
                  "-f lavfi -i 'color=c=white:s=16x16:r=25,format=yuv444p' " +
                  "-filter_complex \"[0][1]overlay=x='" + square.x + "':y='" + square.y +
                  "':format=yuv444\" -frames:v " + std::to_string(kClipFrames) + " -c:v ffv1 '" + path + "'");
}

std::vector<Centre> SquareCentres(const std::string& path) {
    const std::string raw = path + ".gray";
    if (!Ffmpeg("-i '" + path + "' -f rawvideo -pix_fmt gray '" + raw + "'")) return {};
    const std::string bytes = ReadFile(raw);
    std::remove(raw.c_str());
    const size_t frame = static_cast<size_t>(kClipWidth) * kClipHeight;
    std::vector<Centre> centres;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        double sx = 0, sy = 0;
        int count = 0;
        // The noise stays below 210; only the square is white.
        for (int y = 0; y < kClipHeight; ++y)
            for (int x = 0; x < kClipWidth; ++x)
                if (static_cast<uint8_t>(bytes[at + static_cast<size_t>(y) * kClipWidth + x]) >= 240) {
                    // Half a pixel gives the pixel's middle: columns 20 to 35 average to 28.0.
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++count;
                }
        if (count != 16 * 16) return {};
        centres.push_back(Centre{sx / count, sy / count});
    }
    return centres;
}

}  // namespace skyfork::testing
