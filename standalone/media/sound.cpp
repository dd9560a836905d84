#include "skyfork/standalone/sound.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <sys/wait.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/video_source.h"

namespace skyfork::standalone {
namespace {

// Onsets are found on windows of 10 ms: finer than any frame rate.
constexpr int kWindow = kSoundRate / 100;
// A band's loudness on a log scale, log(1 + kCompression * rms), so that a
// quiet hit counts beside a loud one.
constexpr double kCompression = 100;
// An onset is a rise of the bands' loudness that is the largest within
// kPeakWindows either side, at least kOnsetFloor on the log scale (what a
// sound a tenth of full scale gives over silence, and no hiss does) and
// kOnsetShare of the largest rise, and at least kOnsetGapSeconds after the
// one before (faster than a drum roll is one event).
constexpr int kPeakWindows = 5;
constexpr double kOnsetFloor = 0.3;
constexpr double kOnsetShare = 0.2;
constexpr double kOnsetGapSeconds = 0.1;
// The onset's time is the start of its rise: the windows before the peak
// that rise by at least this share of it.
constexpr double kRiseShare = 0.25;
// Where the bands meet.
constexpr double kLowMidHz = 250;
constexpr double kMidHighHz = 4000;

// A second-order section (Robert Bristow-Johnson's filters), two of which in
// a row give a steep, flat (Butterworth-like) edge.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    static Biquad Pass(double hz, bool high) {
        const double w = 2 * M_PI * hz / kSoundRate;
        const double alpha = std::sin(w) / (2 * M_SQRT1_2);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad q;
        q.b1 = (high ? -(1 + c) : (1 - c)) / a0;
        q.b0 = q.b2 = (high ? (1 + c) : (1 - c)) / 2 / a0;
        q.a1 = -2 * c / a0;
        q.a2 = (1 - alpha) / a0;
        return q;
    }
    double Run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The samples into bands, each band's sum of squares over a span.
class BandSplitter {
public:
    BandSplitter() {
        for (int i = 0; i < 2; ++i) {
            low_[i] = Biquad::Pass(kLowMidHz, false);
            midHigh_[i] = Biquad::Pass(kLowMidHz, true);
            midLow_[i] = Biquad::Pass(kMidHighHz, false);
            high_[i] = Biquad::Pass(kMidHighHz, true);
        }
    }
    // Adds a sample's square to each band's sum.
    void Add(double x, std::array<double, kSoundBands>& sums) {
        const double low = low_[1].Run(low_[0].Run(x));
        const double mid = midLow_[1].Run(midLow_[0].Run(midHigh_[1].Run(midHigh_[0].Run(x))));
        const double high = high_[1].Run(high_[0].Run(x));
        sums[0] += x * x;
        sums[1] += low * low;
        sums[2] += mid * mid;
        sums[3] += high * high;
    }

private:
    Biquad low_[2], midHigh_[2], midLow_[2], high_[2];
};

// The rise of the bands' loudness at each window over the window before.
std::vector<double> Rises(const std::vector<std::array<double, kSoundBands>>& windows) {
    std::vector<double> rises(windows.size(), 0.0);
    std::array<double, kSoundBands> before{};
    for (size_t w = 0; w < windows.size(); ++w) {
        double rise = 0;
        for (int band = 1; band < kSoundBands; ++band) {
            const double loud = std::log1p(kCompression * std::sqrt(windows[w][band] / kWindow));
            rise += std::max(0.0, loud - before[band]);
            before[band] = loud;
        }
        rises[w] = rise;
    }
    return rises;
}

std::vector<double> OnsetSeconds(const std::vector<double>& rises, double startSeconds) {
    const double largest = rises.empty() ? 0 : *std::max_element(rises.begin(), rises.end());
    const double floor = std::max(kOnsetFloor, kOnsetShare * largest);
    std::vector<double> onsets;
    for (size_t w = 0; w < rises.size(); ++w) {
        if (rises[w] < floor) continue;
        const size_t from = w >= kPeakWindows ? w - kPeakWindows : 0;
        const size_t to = std::min(rises.size(), w + kPeakWindows + 1);
        // The first of equal largest rises is the peak.
        if (std::max_element(rises.begin() + static_cast<long>(from),
                             rises.begin() + static_cast<long>(to)) != rises.begin() + static_cast<long>(w))
            continue;
        size_t start = w;
        while (start > 0 && w - start < kPeakWindows && rises[start - 1] >= kRiseShare * rises[w])
            --start;
        const double seconds = startSeconds + static_cast<double>(start * kWindow) / kSoundRate;
        if (!onsets.empty() && seconds - onsets.back() < kOnsetGapSeconds) continue;
        onsets.push_back(seconds);
    }
    return onsets;
}

// Measures samples as they come: each band's sum of squares per 10 ms
// window and per frame, nothing of the samples kept.
class SoundMeter {
public:
    SoundMeter(double startSeconds, double fps, FrameRange frames) : startSeconds_(startSeconds) {
        sound_.frames = frames;
        sound_.fps = fps;
        // Frame f spans the samples from starts_[f - first] to the next start.
        for (int frame = frames.first; frame <= frames.last + 1; ++frame) {
            const double sample = std::round((frame / fps - startSeconds) * kSoundRate);
            starts_.push_back(static_cast<size_t>(std::max(0.0, sample)));
        }
        frameSums_.assign(static_cast<size_t>(frames.count()), {});
    }

    void Feed(const float* samples, size_t count) {
        for (size_t i = 0; i < count; ++i, ++at_) {
            std::array<double, kSoundBands> square{};
            splitter_.Add(samples[i], square);
            if (at_ % kWindow == 0) windows_.emplace_back();
            while (frame_ + 1 < starts_.size() && at_ >= starts_[frame_ + 1])
                ++frame_;
            const bool inFrame = at_ >= starts_[frame_] && frame_ < frameSums_.size();
            for (int band = 0; band < kSoundBands; ++band) {
                windows_.back()[band] += square[band];
                if (inFrame) frameSums_[frame_][band] += square[band];
            }
        }
    }

    SoundAnalysis Finish() {
        // Each frame's loudness, per band, then scaled.
        const size_t frames = frameSums_.size();
        for (auto& envelope : sound_.envelope)
            envelope.assign(frames, 0.0);
        for (size_t f = 0; f < frames; ++f) {
            const size_t end = std::min(starts_[f + 1], at_);
            if (end <= starts_[f]) continue;
            for (int band = 0; band < kSoundBands; ++band)
                sound_.envelope[band][f] =
                    std::sqrt(frameSums_[f][band] / static_cast<double>(end - starts_[f]));
        }
        // The whole sound is scaled by its own loudest frame; the bands by
        // the loudest frame of any band, so that each keeps its loudness
        // against the others: a quiet band moves a slider a little, one
        // holding only another band's leakage hardly at all.
        const auto loudest = [](const std::vector<double>& envelope) {
            return envelope.empty() ? 0.0 : *std::max_element(envelope.begin(), envelope.end());
        };
        double loudestBand = 0;
        for (SoundBand band : {SoundBand::Low, SoundBand::Mid, SoundBand::High})
            loudestBand = std::max(loudestBand, loudest(sound_.envelope[static_cast<size_t>(band)]));
        for (int band = 0; band < kSoundBands; ++band) {
            std::vector<double>& envelope = sound_.envelope[static_cast<size_t>(band)];
            const double scale = band == static_cast<int>(SoundBand::All) ? loudest(envelope) : loudestBand;
            if (scale > 0)
                for (double& v : envelope)
                    v /= scale;
        }
        for (double seconds : OnsetSeconds(Rises(windows_), startSeconds_)) {
            // A hair of rounding must not move an onset on a frame's first
            // sample into the frame before.
            const int frame = static_cast<int>(std::floor(seconds * sound_.fps + 1e-6));
            if (frame < sound_.frames.first || frame > sound_.frames.last) continue;
            if (!sound_.onsets.empty() && sound_.onsets.back() == frame) continue;
            sound_.onsets.push_back(frame);
            sound_.onsetSeconds.push_back(seconds);
        }
        return std::move(sound_);
    }

private:
    double startSeconds_;
    SoundAnalysis sound_;
    BandSplitter splitter_;
    std::vector<size_t> starts_;
    std::vector<std::array<double, kSoundBands>> frameSums_;
    std::vector<std::array<double, kSoundBands>> windows_;
    size_t at_ = 0;     // samples fed so far
    size_t frame_ = 0;  // the frame of the sample at at_, from the first
};

}  // namespace

SoundAnalysis AnalyseSound(const std::vector<float>& samples, double startSeconds, double fps,
                           FrameRange frames) {
    SoundMeter meter(startSeconds, fps, frames);
    meter.Feed(samples.data(), samples.size());
    return meter.Finish();
}

SoundAnalysis AnalyseInputSound(const InputSource& input, double fps, FrameRange frames,
                                const std::string& option) {
    if (input.kind != InputSource::Kind::Video || input.audioCodec.empty())
        throw ValueError(
            option + " listens to the sound of a video --input, and " +
            (input.path.empty() ? std::string("there is none") : "\"" + input.path + "\" has no sound") +
            "; give a clip with sound");
    const double end = (frames.last + 1) / fps;
    const double start = std::max(0.0, frames.first / fps - kSoundLeadSeconds);
    if (end - start > kMaxSoundSeconds)
        throw ValueError(option + ": the frames span " + FormatReal(std::round(end - start)) +
                         " seconds of sound, more than the " + FormatReal(kMaxSoundSeconds) +
                         " measured at once; render the shot in parts (--frames)");
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty())
        throw HostError(
            "ffmpeg was not found on PATH; install ffmpeg (apt-get install ffmpeg) to hear the sound");
    // One channel at our rate, timed from the video's start: a stream that
    // starts late is preceded by silence, one that ends early followed by it.
    const std::vector<std::string> args = {ffmpeg,
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-nostdin",
                                           "-i",
                                           FfmpegFileArgument(input.path),
                                           "-map",
                                           "0:a:0",
                                           "-af",
                                           "aresample=" + std::to_string(kSoundRate) + ":first_pts=0",
                                           "-ac",
                                           "1",
                                           "-ss",
                                           FormatReal(start),
                                           "-t",
                                           FormatReal(end - start),
                                           "-f",
                                           "f32le",
                                           "pipe:1"};
    ChildOutput decoder(args, static_cast<size_t>(kSoundRate) * sizeof(float));
    SoundMeter meter(start, fps, frames);
    // What was asked for, and nothing beyond it.
    const size_t wanted = static_cast<size_t>(std::ceil((end - start) * kSoundRate));
    std::vector<float> block(static_cast<size_t>(kSoundRate));
    for (size_t fed = 0; fed < wanted;) {
        const size_t ask = std::min(block.size(), wanted - fed);
        const size_t got = decoder.Read(block.data(), ask * sizeof(float), "reading sound from ffmpeg");
        meter.Feed(block.data(), got / sizeof(float));
        fed += got / sizeof(float);
        if (got < ask * sizeof(float)) break;
        // ffmpeg may round up to a sample or so more: read it to the end,
        // or it fails writing into a closed pipe.
        if (fed == wanted)
            while (decoder.Read(block.data(), block.size() * sizeof(float), "reading sound from ffmpeg") >
                   0) {}
    }
    const int status = decoder.Finish();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string detail = decoder.LastErrorLine();
        throw HostError("decoding the sound of \"" + input.path + "\" with ffmpeg failed (" +
                        ExitText(status) + ")" + (detail.empty() ? "" : ": " + detail));
    }
    return meter.Finish();
}

}  // namespace skyfork::standalone
