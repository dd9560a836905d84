// The sound of footage measured frame by frame for sound_keys.h: the first
// audio stream decoded by ffmpeg to one channel of kSoundRate samples a
// second, split into bands, its loudness taken over each frame's span of
// time and its onsets found where the bands' loudness jumps.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/sound_keys.h"

namespace skyfork::standalone {

// Samples a second: every band's frequencies fit, and a frame at 24, 25, 30,
// 48, 50 or 60 fps spans a whole number of samples.
constexpr int kSoundRate = 24000;
// The longest sound measured at once: four hours (the samples are measured
// as they come; what is kept is 46 MB of 10 ms windows).
constexpr double kMaxSoundSeconds = 4 * 3600.0;
// Sound measured before the first frame, so that a sound already playing
// there is not taken for one that starts.
constexpr double kSoundLeadSeconds = 0.5;

// Measures samples (one channel, kSoundRate a second, the first at
// startSeconds into the video) for frames at fps. Pure.
SoundAnalysis AnalyseSound(const std::vector<float>& samples, double startSeconds, double fps,
                           FrameRange frames);

// The input's sound for frames at fps. option names what asked for it in
// messages ("--react \"...\""). Throws ValueError for an input without
// sound, HostError when ffmpeg fails.
SoundAnalysis AnalyseInputSound(const InputSource& input, double fps, FrameRange frames,
                                const std::string& option);

}  // namespace skyfork::standalone
