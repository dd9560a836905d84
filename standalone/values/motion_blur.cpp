/*
 * Supports motion blur by rendering a frame several times at slightly different moments and
 * averaging the results. ParseShutter reads the number of samples and the open fraction,
 * SampleTimes spreads that many times around the frame, and ValuesAtTime gives the parameter
 * values at such a fractional time. FrameAverage sums the rendered images and divides at the end,
 * so images of one size go through Add before Result is called.
 */
#include "skyfork/standalone/motion_blur.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {

Shutter ParseShutter(std::string_view text) {
    const std::string input(text);
    const std::string how =
        "use N or N:SHUTTER, N renders per frame from 1 to " + std::to_string(kMaxMotionSamples) +
        " and SHUTTER the open fraction of a frame above 0 and at most 1 (0.5 is 180 degrees)";
    Shutter result;
    const size_t colon = input.find(':');
    // Without a colon the count is the whole text and the shutter keeps its default.
    const std::string count = input.substr(0, colon);
    char* end = nullptr;
    long n = std::strtol(count.c_str(), &end, 10);
    // The end pointer must reach the terminator, so "8x" is refused. A number too large for long
    // comes back as the largest long and fails the upper limit.
    if (count.empty() || *end != '\0' || n < 1 || n > kMaxMotionSamples)
        throw ValueError("bad motion blur \"" + input + "\": " + how);
    result.samples = static_cast<int>(n);
    if (colon != std::string::npos) {
        const std::string open = input.substr(colon + 1);
        const NumbersInC c;
        double s = std::strtod(open.c_str(), &end);
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well. "8:" is refused for its empty fraction.
        if (open.empty() || *end != '\0' || !(s > 0 && s <= 1))
            throw ValueError("bad motion blur \"" + input + "\": " + how);
        result.shutter = s;
    }
    return result;
}

// Takes the middle of each of N equal slices of the open interval, which is centred on the frame.
// Frame 10 with 4 samples and shutter 0.5 gives 9.8125, 9.9375, 10.0625 and 10.1875; one sample
// gives the frame itself.
std::vector<double> SampleTimes(int frame, const Shutter& shutter) {
    std::vector<double> times;
    for (int i = 0; i < shutter.samples; ++i)
        times.push_back(frame + shutter.shutter * ((i + 0.5) / shutter.samples - 0.5));
    return times;
}

ValueSet ValuesAtTime(const ValueSet& values, const std::vector<Track>& tracks, double time) {
    // Samples around frame 0 can be negative, and a plain cast would round them towards zero.
    // Floor turns -0.25 into frame -1 with t = 0.75.
    const double whole = std::floor(time);
    const double t = time - whole;
    ValueSet result = ValuesAt(values, tracks, static_cast<int>(whole));
    if (t == 0) return result;
    const ValueSet next = ValuesAt(values, tracks, static_cast<int>(whole) + 1);
    const std::vector<ParamInfo>& params = values.effect().params();
    // Keys sit on whole frames, so a track runs straight between neighbouring frames and mixing
    // their two values follows it. Integers were rounded on both frames and are rounded again
    // after mixing.
    for (const Track& track : tracks) {
        Value v = result.Get(track.index);
        const Value& b = next.Get(track.index);
        v.number += (b.number - v.number) * t;
        v.x += (b.x - v.x) * t;
        v.y += (b.y - v.y) * t;
        if (params[static_cast<size_t>(track.index)].kind == ParamKind::Integer)
            v.number = std::round(v.number);
        result.Set(track.index, v);
    }
    return result;
}

void FrameAverage::Add(const Image& frame) {
    if (count_ == 0) {
        width_ = frame.width;
        height_ = frame.height;
        sums_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
    } else if (frame.width != width_ || frame.height != height_) {
        throw HostError("motion blur: a sample of another size than the first");
    }
    const uint8_t* p = frame.argb.data();
    for (size_t i = 0; i < sums_.size(); i += 4) {
        // Colours are weighted by their alpha, the first of a pixel's four bytes, so a transparent
        // sample does not darken the average.
        const uint32_t a = p[i];
        sums_[i] += a;
        sums_[i + 1] += p[i + 1] * a;
        sums_[i + 2] += p[i + 2] * a;
        sums_[i + 3] += p[i + 3] * a;
    }
    ++count_;
}

Image FrameAverage::Result() const {
    Image out = Image::Transparent(width_, height_);
    for (size_t i = 0; i < sums_.size(); i += 4) {
        const uint32_t alphaSum = sums_[i];
        // A pixel transparent in each sample stays as the blank image has it; dividing by its
        // alpha sum would be a division by zero.
        if (alphaSum == 0) continue;
        // Half the divisor is added to round to nearest. Samples with alpha 255 and red 200, then
        // alpha 0, give alpha (255 + 1) / 2 = 128 and red (51000 + 127) / 255 = 200.
        out.argb[i] = static_cast<uint8_t>((alphaSum + static_cast<uint32_t>(count_) / 2) /
                                           static_cast<uint32_t>(count_));
        for (int c = 1; c < 4; ++c)
            out.argb[i + static_cast<size_t>(c)] =
                static_cast<uint8_t>((sums_[i + static_cast<size_t>(c)] + alphaSum / 2) / alphaSum);
    }
    return out;
}

}  // namespace skyfork::standalone
