// The sound as keys: a slider following the loudness, and "Conductivity
// State" jumping to a new bolt at each onset; and the measuring of sound
// itself on samples made here (sine bursts at known times).
#include <algorithm>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/support/the_effect.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/sound.h"
#include "skyfork/standalone/sound_keys.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

SoundAnalysis Flat(FrameRange frames, double loudness) {
    SoundAnalysis sound;
    sound.frames = frames;
    sound.fps = 25;
    for (auto& envelope : sound.envelope)
        envelope.assign(static_cast<size_t>(frames.count()), loudness);
    return sound;
}

TEST(Reactions, ParseTheFormsAndRefuseTheRest) {
    ValueSet values(TheEffect());
    struct Good {
        const char* text;
        const char* param;
        SoundBand band;
        double gain;
    };
    const Good good[] = {
        {"Glow Radius=audio", "Glow Radius", SoundBand::All, 1},
        {"glow radius=AUDIO:low", "Glow Radius", SoundBand::Low, 1},
        {"Core Opacity=audio:high:-0.5", "Core Opacity", SoundBand::High, -0.5},
        {"core_radius=audio:2", "Core Radius", SoundBand::All, 2},
        {"Complexity=audio:mid", "Complexity", SoundBand::Mid, 1},
    };
    for (const Good& row : good) {
        const Reaction r = ParseReaction(values, row.text);
        EXPECT_EQ(r.index, values.Find(row.param)) << row.text;
        EXPECT_EQ(r.band, row.band) << row.text;
        EXPECT_EQ(r.gain, row.gain) << row.text;
    }
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
        {"Glow Radius", "expected \"PARAM=audio[:low|mid|high][:GAIN]\""},
        {"Glow Radius=video", "expected \"PARAM=audio"},
        {"Glow Radiance=audio", "Glow Radius"},
        {"Origin=audio", "\"Origin\" is a point, and the sound drives sliders"},
        {"Lightning Type=audio", "is a popup"},
        {"Glow Radius=audio:bass", "\"bass\" is neither a band (low, mid, high) nor a gain"},
        {"Glow Radius=audio:2:low", "\"low\" is neither a band"},
        {"Glow Radius=audio:low:1:2", "expected"},
        {"Glow Radius=audio:nan", "\"nan\" is neither"},
        {"Glow Radius=audio:1000", "the gain 1000 is out of range: use -100 to 100"},
    };
    for (const Bad& row : bad)
        EXPECT_THAT([&] { ParseReaction(values, row.text); },
                    ::testing::ThrowsMessage<ValueError>(
                        ::testing::AllOf(::testing::StartsWith(std::string("--react \"") + row.text + "\": "),
                                         HasSubstr(row.message))))
            << row.text;
}

TEST(Reactions, MoveTheSliderByGainTimesItsSpanWithinItsRange) {
    ValueSet values(TheEffect());
    values.Set("Glow Radius", "50");  // slider 20 to 100, valid 1 to 400
    values.Set("Complexity", "3");    // slider 1 to 8, valid 1 to 10
    SoundAnalysis sound = Flat(FrameRange{5, 8}, 0);
    sound.envelope[static_cast<size_t>(SoundBand::Low)] = {0, 0.5, 1, 0.25};
    std::vector<Track> tracks;
    AddReaction(values, tracks, ParseReaction(values, "Glow Radius=audio:low:2"), sound);
    AddReaction(values, tracks, ParseReaction(values, "Complexity=audio:low"), sound);
    const double expected[] = {50, 130, 210, 90};
    const double complexity[] = {3, 7, 10, 5};  // 3 + 3.5 rounds to 7; 3 + 7 = 10, the valid top
    for (int frame = 5; frame <= 8; ++frame) {
        const ValueSet at = ValuesAt(values, tracks, frame);
        EXPECT_DOUBLE_EQ(at.Get("Glow Radius").number, expected[frame - 5]) << frame;
        EXPECT_DOUBLE_EQ(at.Get("Complexity").number, complexity[frame - 5]) << frame;
    }
    // Held within the valid range, not refused: a loud frame is no fault.
    std::vector<Track> ducked;
    values.Set("Core Opacity", "20");
    AddReaction(values, ducked, ParseReaction(values, "Core Opacity=audio:-1"), Flat(FrameRange{0, 0}, 1));
    EXPECT_EQ(ValuesAt(values, ducked, 0).Get("Core Opacity").number, 0);
    // Keys of the slider and a reaction are two answers to one question.
    std::vector<Track> keyed;
    AddKeyText(values, keyed, "Glow Radius@0=30");
    EXPECT_THAT([&] { AddReaction(values, keyed, ParseReaction(values, "Glow Radius=audio"), sound); },
                ::testing::ThrowsMessage<ValueError>(HasSubstr("keys of \"Glow Radius\" both given")));
}

TEST(Strikes, JumpByANewBoltAtEachOnsetAndCrawlBetween) {
    ValueSet values(TheEffect());
    values.Set("Conductivity State", "10");
    SoundAnalysis sound = Flat(FrameRange{0, 9}, 0);
    sound.onsets = {0, 3, 7};  // one on the first frame has no bolt before it to replace
    std::vector<Track> tracks;
    AddStrikes(values, tracks, sound, 1.25);  // 0.05 a frame at 25 fps
    for (int frame = 0; frame <= 9; ++frame) {
        const int strikes = frame >= 7 ? 2 : frame >= 3 ? 1 : 0;
        EXPECT_NEAR(ValuesAt(values, tracks, frame).Get("Conductivity State").number,
                    10 + 0.05 * frame + kNewBoltStep * strikes, 1e-12)
            << frame;
    }
    // Near the top of the range the state wraps around as a crawl does.
    values.Set("Conductivity State", "32765");
    std::vector<Track> wrapped;
    AddStrikes(values, wrapped, sound, 0);
    EXPECT_DOUBLE_EQ(ValuesAt(values, wrapped, 2).Get("Conductivity State").number, 32765);
    EXPECT_DOUBLE_EQ(ValuesAt(values, wrapped, 3).Get("Conductivity State").number, 2);
    std::vector<Track> keyed;
    AddKeyText(values, keyed, "Conductivity State@0=1");
    EXPECT_THAT([&] { AddStrikes(values, keyed, sound, 1); },
                ::testing::ThrowsMessage<ValueError>(
                    HasSubstr("--strike-on-beats and keys of \"Conductivity State\" both given")));
}

// Samples of silence with bursts of a tone at the given seconds.
std::vector<float> Bursts(double seconds, const std::vector<double>& starts, double hz, double length,
                          double amplitude) {
    std::vector<float> samples(static_cast<size_t>(seconds * kSoundRate), 0.0f);
    for (double start : starts)
        for (size_t i = static_cast<size_t>(start * kSoundRate);
             i < samples.size() && i < static_cast<size_t>((start + length) * kSoundRate); ++i)
            samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / kSoundRate));
    return samples;
}

// Two sounds of one length played at once.
std::vector<float> Mixed(std::vector<float> a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

TEST(SoundMeasure, OnsetsOfBurstsFallOnTheirFrames) {
    // Bursts in each band, one starting inside a frame, one at a frame's
    // first sample, one quiet among loud ones; at 24 and 25 fps.
    struct Row {
        double hz, amplitude;
    };
    const std::vector<double> starts = {0.52, 1.0, 1.73, 2.4};
    for (const Row row : {Row{100, 0.8}, Row{440, 0.5}, Row{8000, 0.3}})
        for (double fps : {24.0, 25.0}) {
            std::vector<float> samples = Bursts(3, starts, row.hz, 0.2, row.amplitude);
            const SoundAnalysis sound =
                AnalyseSound(samples, 0, fps, FrameRange{0, static_cast<int>(3 * fps) - 1});
            std::vector<int> expected;
            for (double s : starts)
                expected.push_back(static_cast<int>(std::floor(s * fps)));
            EXPECT_EQ(sound.onsets, expected) << row.hz << " Hz at " << fps << " fps";
            ASSERT_EQ(sound.onsetSeconds.size(), starts.size());
            for (size_t i = 0; i < starts.size(); ++i)
                EXPECT_NEAR(sound.onsetSeconds[i], starts[i], 0.011) << row.hz;
        }
}

TEST(SoundMeasure, EnvelopesFollowEachBandAndSilenceHasNoOnset) {
    // Low tone in the first second, high tone in the second, silence after.
    const SoundAnalysis sound = AnalyseSound(Mixed(Bursts(3, {0}, 100, 1, 0.5), Bursts(3, {1}, 8000, 1, 0.5)),
                                             0, 25, FrameRange{0, 74});
    const auto at = [&](SoundBand band, int frame) {
        return sound.envelope[static_cast<size_t>(band)][static_cast<size_t>(frame)];
    };
    EXPECT_GT(at(SoundBand::Low, 10), 0.9);
    EXPECT_LT(at(SoundBand::Low, 35), 0.05);
    EXPECT_GT(at(SoundBand::High, 35), 0.9);
    EXPECT_LT(at(SoundBand::High, 10), 0.05);
    EXPECT_NEAR(at(SoundBand::All, 10), at(SoundBand::All, 35), 0.05);
    EXPECT_EQ(at(SoundBand::All, 60), 0);
    EXPECT_EQ(sound.onsets, (std::vector<int>{0, 25}));

    const SoundAnalysis silent = AnalyseSound(std::vector<float>(kSoundRate, 0.0f), 0, 25, FrameRange{0, 24});
    EXPECT_TRUE(silent.onsets.empty());
    EXPECT_EQ(silent.envelope[0][3], 0);
    // Samples that start before the first frame are measured from their own
    // start; a range beyond the samples is silent.
    const SoundAnalysis late = AnalyseSound(Bursts(2, {0.8}, 440, 0.2, 0.5), 0.5, 25, FrameRange{20, 80});
    EXPECT_EQ(late.onsets, std::vector<int>{32});  // 0.5 + 0.8 s
    EXPECT_EQ(late.envelope[0].back(), 0);
}

// The bands keep their loudness against each other, the loudest band's
// loudest frame being 1: a band a tenth as loud moves a slider a tenth as
// far, and a band holding only another's leakage hardly at all, where each
// scaled to its own loudest would swing the slider fully on either. The
// whole sound is scaled to its own loudest frame.
TEST(SoundMeasure, BandsKeepTheirLoudnessAgainstTheLoudestBand) {
    // A loud bass throughout; a high tone a tenth as loud in the second second.
    const SoundAnalysis sound = AnalyseSound(
        Mixed(Bursts(3, {0}, 100, 3, 0.5), Bursts(3, {1}, 8000, 1, 0.05)), 0, 25, FrameRange{0, 74});
    const auto peak = [](const SoundAnalysis& s, SoundBand band) {
        const std::vector<double>& e = s.envelope[static_cast<size_t>(band)];
        return *std::max_element(e.begin(), e.end());
    };
    const auto at = [&](SoundBand band, int frame) {
        return sound.envelope[static_cast<size_t>(band)][static_cast<size_t>(frame)];
    };
    EXPECT_DOUBLE_EQ(peak(sound, SoundBand::Low), 1);
    EXPECT_NEAR(peak(sound, SoundBand::High), 0.1, 0.02);
    EXPECT_NEAR(at(SoundBand::High, 35), 0.1, 0.02);
    EXPECT_LT(at(SoundBand::High, 10), 0.01) << "the bass's leakage alone";
    EXPECT_DOUBLE_EQ(peak(sound, SoundBand::All), 1);

    // A slider told to follow the quiet band is said to barely move.
    Reaction reaction;
    reaction.band = SoundBand::High;
    reaction.text = "Glow Radius=audio:high";
    EXPECT_THAT(
        QuietBandWarning(reaction, sound),
        HasSubstr("--react \"Glow Radius=audio:high\": the high band is at most 10% as loud as the loudest "
                  "band, so the slider moves that share of GAIN times its span; raise GAIN"));
    reaction.band = SoundBand::Low;
    EXPECT_EQ(QuietBandWarning(reaction, sound), "");

    const SoundAnalysis bass = AnalyseSound(Bursts(3, {0}, 100, 3, 0.5), 0, 25, FrameRange{0, 74});
    EXPECT_DOUBLE_EQ(peak(bass, SoundBand::Low), 1);
    EXPECT_LT(peak(bass, SoundBand::Mid), 0.05) << "leakage";
    EXPECT_LT(peak(bass, SoundBand::High), 0.01) << "leakage";
}

}  // namespace
}  // namespace skyfork::standalone
