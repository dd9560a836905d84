#include "skyfork/standalone/patch_tracker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {
namespace {

// The search reaches this many patch sizes beyond the predicted place, one
// more for every frame lost in a row, and never further than the most.
constexpr int kSearchPatches = 1;
constexpr int kMaxSearchMargin = 256;
// Below this correlation a match is not trusted: the point is lost there.
constexpr double kLostScore = 0.5;
// At or above this one the patch is taken anew from the frame, so that a
// feature that turns or changes light slowly stays matched.
constexpr double kRefreshScore = 0.8;
// The reference patch is looked for this many pixels around the match of
// the last one, and its place taken when it correlates this well.
constexpr int kAnchorRadius = 3;
constexpr double kAnchorScore = 0.7;
// A correlation lies within +-1; float rounding takes it a hair beyond,
// and a quotient by a flat stretch's zero variance far beyond.
constexpr double kMaxScore = 1.001;
// A patch whose luma varies less than this (standard deviation, of 255) is
// flat: any place matches it.
constexpr double kMinDetail = 2.0;

// Each pixel of a patch counts by its nearness to the middle (a Gaussian of
// this share of the side): what is around the point moves with it less
// surely than what is at it, and a still background behind a small moving
// detail must not outweigh the detail.
constexpr double kWeightSigmaShare = 1.0 / 6;

// A patch cut from a frame, and where its feature's centre lies in it.
struct Patch {
    cv::Mat pixels;
    double dx = 0, dy = 0;  // the centre less the patch's own middle
};

cv::Mat CentreWeights(Size size) {
    cv::Mat weights(size.height, size.width, CV_32FC1);
    const double sx = size.width * kWeightSigmaShare, sy = size.height * kWeightSigmaShare;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double u = (x + 0.5 - size.width / 2.0) / sx, v = (y + 0.5 - size.height / 2.0) / sy;
            weights.at<float>(y, x) = static_cast<float>(std::exp(-0.5 * (u * u + v * v)));
        }
    return weights;
}

cv::Mat View(const LumaFrame& frame) {
    return cv::Mat(frame.height, frame.width, CV_8UC1, const_cast<uint8_t*>(frame.pixels.data()));
}

cv::Rect PatchRect(double x, double y, Size patch) {
    return cv::Rect(static_cast<int>(std::lround(x - patch.width / 2.0)),
                    static_cast<int>(std::lround(y - patch.height / 2.0)), patch.width, patch.height);
}

bool Inside(const cv::Rect& rect, const LumaFrame& frame) {
    return rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= frame.width &&
           rect.y + rect.height <= frame.height;
}

Patch Cut(const LumaFrame& frame, double x, double y, Size size) {
    const cv::Rect rect = PatchRect(x, y, size);
    Patch patch;
    patch.pixels = View(frame)(rect).clone();
    patch.dx = x - (rect.x + size.width / 2.0);
    patch.dy = y - (rect.y + size.height / 2.0);
    return patch;
}

// The offset of a parabola's top through three samples around a peak.
double PeakOffset(float before, float at, float after) {
    const double curve = static_cast<double>(before) - 2.0 * at + after;
    if (!(curve < 0)) return 0;
    return std::clamp(0.5 * (static_cast<double>(before) - after) / curve, -0.5, 0.5);
}

struct Match {
    double x = 0, y = 0;
    double score = -1;
};

// The best place of patch within area of frame, its centre refined to a
// fraction of a pixel. A score of -1 when the area cannot hold the patch.
Match Find(const LumaFrame& frame, const Patch& patch, const cv::Mat& weights, cv::Rect area) {
    area &= cv::Rect(0, 0, frame.width, frame.height);
    Match best;
    if (area.width < patch.pixels.cols || area.height < patch.pixels.rows) return best;
    cv::Mat scores;
    cv::matchTemplate(View(frame)(area), patch.pixels, scores, cv::TM_CCOEFF_NORMED, weights);
    // A flat stretch of picture gives no correlation, not a perfect one:
    // with nothing varying there, OpenCV's quotient is not a number, or
    // infinite, or far beyond what a correlation can be.
    cv::patchNaNs(scores, 0);
    scores.setTo(0, cv::abs(scores) > kMaxScore);
    double top = 0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &top, nullptr, &at);
    double fx = 0, fy = 0;
    if (at.x > 0 && at.x + 1 < scores.cols)
        fx = PeakOffset(scores.at<float>(at.y, at.x - 1), scores.at<float>(at.y, at.x),
                        scores.at<float>(at.y, at.x + 1));
    if (at.y > 0 && at.y + 1 < scores.rows)
        fy = PeakOffset(scores.at<float>(at.y - 1, at.x), scores.at<float>(at.y, at.x),
                        scores.at<float>(at.y + 1, at.x));
    best.x = area.x + at.x + fx + patch.pixels.cols / 2.0 + patch.dx;
    best.y = area.y + at.y + fy + patch.pixels.rows / 2.0 + patch.dy;
    best.score = std::clamp(top, -1.0, 1.0);
    return best;
}

cv::Rect Around(double x, double y, Size patch, int margin) {
    const cv::Rect rect = PatchRect(x, y, patch);
    return cv::Rect(rect.x - margin, rect.y - margin, rect.width + 2 * margin, rect.height + 2 * margin);
}

}  // namespace

struct PatchTracker::State {
    Size size;
    int32_t width = 0, height = 0;
    Patch reference, last;
    cv::Mat weights;
    double x = 0, y = 0;    // the last position found
    double vx = 0, vy = 0;  // its motion over the frame before
    int lostRun = 0;        // frames lost in a row
};

PatchTracker::PatchTracker(const LumaFrame& reference, double x, double y, Size patch)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.size = patch;
    s.width = reference.width;
    s.height = reference.height;
    if (!Inside(PatchRect(x, y, patch), reference))
        throw ValueError("the " + std::to_string(patch.width) + "x" + std::to_string(patch.height) +
                         " patch around " + FormatReal(x) + "," + FormatReal(y) + " does not fit in the " +
                         std::to_string(reference.width) + "x" + std::to_string(reference.height) +
                         " frame; pick a point further in or a smaller patch (--size)");
    s.reference = Cut(reference, x, y, patch);
    s.weights = CentreWeights(patch);
    cv::Scalar mean, deviation;
    cv::meanStdDev(s.reference.pixels, mean, deviation);
    if (deviation[0] < kMinDetail)
        throw ValueError("the patch around " + FormatReal(x) + "," + FormatReal(y) +
                         " is a flat colour with nothing to follow; pick a point on a detail (an edge, a "
                         "corner, a mark) or a larger patch (--size)");
    s.last = s.reference;
    s.x = x;
    s.y = y;
}

PatchTracker::~PatchTracker() = default;
PatchTracker::PatchTracker(PatchTracker&&) noexcept = default;
PatchTracker& PatchTracker::operator=(PatchTracker&&) noexcept = default;

TrackedPosition PatchTracker::Follow(const LumaFrame& next) {
    State& s = *state_;
    if (next.width != s.width || next.height != s.height)
        throw HostError("a frame of " + std::to_string(next.width) + "x" + std::to_string(next.height) +
                        " among frames of " + std::to_string(s.width) + "x" + std::to_string(s.height));
    const int margin =
        std::min(kMaxSearchMargin, kSearchPatches * (1 + s.lostRun) * std::max(s.size.width, s.size.height));
    Match found = Find(next, s.last, s.weights, Around(s.x + s.vx, s.y + s.vy, s.size, margin));
    if (s.lostRun > 0) {
        // Lost for a while, the patch may look as it first did again.
        const Match first = Find(next, s.reference, s.weights, Around(s.x, s.y, s.size, margin));
        if (first.score > found.score) found = first;
    }
    if (found.score >= kLostScore) {
        const Match anchored =
            Find(next, s.reference, s.weights, Around(found.x, found.y, s.size, kAnchorRadius));
        if (anchored.score >= kAnchorScore) found = anchored;
    }
    TrackedPosition position;
    position.confidence = std::max(0.0, found.score);
    if (found.score < kLostScore) {
        ++s.lostRun;
        s.vx = s.vy = 0;
        position.x = s.x;
        position.y = s.y;
        position.lost = true;
        return position;
    }
    s.vx = s.lostRun == 0 ? found.x - s.x : 0;
    s.vy = s.lostRun == 0 ? found.y - s.y : 0;
    s.lostRun = 0;
    s.x = found.x;
    s.y = found.y;
    if (found.score >= kRefreshScore && Inside(PatchRect(s.x, s.y, s.size), next))
        s.last = Cut(next, s.x, s.y, s.size);
    position.x = s.x;
    position.y = s.y;
    return position;
}

}  // namespace skyfork::standalone
