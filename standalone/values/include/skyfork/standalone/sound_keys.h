// Bolts driven by the footage's sound: a slider that follows the loudness
// of the sound (or of its low, mid or high band) frame by frame, and
// "Conductivity State" that jumps to a whole new bolt at every onset (a
// drum hit, a note, a clap) and crawls in between. Both become keys on
// every rendered frame, so a render, a chunk of one on a farm and a page
// show the same values. The measuring itself is sound.h's; this is plain
// data and safe on any thread.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// The whole sound, below 250 Hz, 250 Hz to 4 kHz, above 4 kHz.
enum class SoundBand { All, Low, Mid, High };
constexpr int kSoundBands = 4;
const char* BandName(SoundBand band);  // "all", "low", "mid", "high"

// What the sound of a range of frames holds.
struct SoundAnalysis {
    FrameRange frames;
    double fps = 0;
    // Per band, per frame of frames: the loudness (root mean square) over
    // the frame's span of time, scaled so that the loudest frame is 1: the
    // whole sound's own loudest, and for the low, mid and high bands the
    // loudest frame of any of them, so that a quieter band stays below 1
    // and one holding only another's leakage near 0. All 0 in silence.
    std::array<std::vector<double>, kSoundBands> envelope;
    // The frames where a sound starts, ascending, each once.
    std::vector<int> onsets;
    // The times of the onsets in seconds from the video's first frame.
    std::vector<double> onsetSeconds;
};

// A slider driven by the sound: at silence it keeps its value, and at a
// loudness of 1 (the whole sound's loudest frame, or the loudest band's) it
// moves by gain times its slider's span, held within its valid range; a
// quieter band moves it as much less.
struct Reaction {
    int32_t index = 0;
    SoundBand band = SoundBand::All;
    double gain = 1;
    std::string text;  // as given, for messages
};
constexpr double kMaxReactionGain = 100;

// "PARAM=audio[:low|mid|high][:GAIN]". Throws ValueError starting
// "--react \"text\"" for another form, an unknown parameter, one that is no
// slider, or a gain that is not a number within +-kMaxReactionGain.
Reaction ParseReaction(const ValueSet& values, const std::string& text);

// Keys the reaction's slider on every frame of sound.frames. Throws
// ValueError when the slider has keys already.
void AddReaction(const ValueSet& values, std::vector<Track>& tracks, const Reaction& reaction,
                 const SoundAnalysis& sound);

// A band whose loudest frame stays below this share of the loudest band's
// barely moves its slider: the user is told, and how to move it further.
constexpr double kQuietBandShare = 0.25;
// The warning for a reaction to such a band, or "".
std::string QuietBandWarning(const Reaction& reaction, const SoundAnalysis& sound);

// How far "Conductivity State" moves at an onset: its noise at a state
// shares nothing with the noise four states away, so the bolt after is a
// new one, unrelated to the bolt before.
constexpr double kNewBoltStep = 4;
// How fast the state crawls between onsets unless told: smooth at 24 fps.
constexpr double kBeatCrawlRate = 1.2;

// Keys "Conductivity State" on every frame of sound.frames: its value,
// crawling ratePerSecond between onsets, plus kNewBoltStep at every onset
// after the first frame, wrapped around within its range as a long crawl is.
// Throws ValueError when the state has keys already.
void AddStrikes(const ValueSet& values, std::vector<Track>& tracks, const SoundAnalysis& sound,
                double ratePerSecond);

// The analysis as JSON for whoever times other work to it: fps, frames,
// onsets (frames and seconds) and each band's envelope.
std::string SoundJson(const SoundAnalysis& sound);

}  // namespace skyfork::standalone
