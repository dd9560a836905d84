// One frei0r instance: an effect instance sized to the host's frames, the
// parameter values the host set, and the frame conversion. Every member
// function takes the instance's lock, so a host may call from any thread;
// none throws except std::bad_alloc from the constructor.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crawl.h"
#include "effect_library.h"
#include "host_text.h"
#include "report.h"
#include "skyfork/standalone/effect.h"

namespace skyfork::frei0r {

class Instance {
public:
    Instance(const EffectLibrary& library, unsigned width, unsigned height);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // param points at the frei0r type of parameter index; a bad index, a
    // null pointer or a refused value is reported and changes nothing.
    void SetParam(const void* param, int index);
    void GetParam(void* param, int index);
    // inframe and outframe hold width x height RGBA8888 pixels and may be
    // the same buffer. time is the host's clock (see crawl.h).
    void Update(double time, const uint32_t* inframe, uint32_t* outframe);

private:
    void SetUp();
    // param as the host hands it over; ffmpeg's text for every parameter
    // where textsOnly_.
    void SetValue(const void* param, const FreiParam& info);
    // param of info's own frei0r type; fromHost: as the host handed it over.
    void SetValue(const void* param, const FreiParam& info, bool fromHost);
    // Back to the preset's or default value, as if the host had never set it.
    void Unset(const FreiParam& info);
    void SetPreset(const std::string& path);
    standalone::ValueSet EffectiveValues() const;
    bool IsDefault(const FreiParam& info, const standalone::Value& value) const;
    void PassThrough(const uint32_t* inframe, uint32_t* outframe) const;
    // The effect's index of info's parameter; -1 without an effect or for the adapter's own.
    int32_t EffectIndex(const FreiParam& info) const;

    std::mutex lock_;
    // The host takes and gives every parameter as text (ffmpeg: see host_kind.h).
    const bool textsOnly_;
    // How the host hands the text of a set about to be made (host_kind.h):
    // GStreamer's element sets every parameter once, in index order, right
    // after making the instance, in frei0r's form, and hands a text itself
    // on a running instance. firstRound_: the index that round has reached,
    // -1 once it is over or for another host.
    TextForm FormOfText(int index);
    int firstRound_;
    TextForm textForm_ = TextForm::PointerToText;
    const EffectLibrary& library_;
    size_t frameBytes_;  // of the host's frames, whatever their size
    int32_t width_;      // -1 when beyond what the effect takes
    int32_t height_;
    Reporter reporter_;

    std::unique_ptr<standalone::Instance> instance_;  // null: frames pass through
    // Where the effect is applied to a clip ("Composite on Original" on), and
    // with the preset applied over that; points in pixels of the frame.
    std::optional<standalone::ValueSet> defaults_, presetBase_;
    // What the host set, by effect index. A value that gives the effect the
    // same word as the default counts as unset, so that the preset shows
    // through: GStreamer sets every parameter, and Kdenlive saves every one.
    struct Override {
        std::optional<standalone::Value> whole;
        // From a slider's scaled or shown double, whichever the host set
        // last; wins over whole.
        std::optional<standalone::Value> scaled;
        std::optional<double> x, y;  // from a point's X and Y doubles, pixels
    };
    std::vector<Override> overrides_;
    int32_t stateIndex_ = -1;  // "Conductivity State"

    std::string presetPath_;
    std::string presetError_;  // non-empty: the preset was refused, frames pass through
    std::string crawlText_;
    Crawl crawl_;
    std::vector<std::string> texts_;  // by frei0r index: strings handed out by GetParam

    standalone::Image input_;
    standalone::Image output_;
};

}  // namespace skyfork::frei0r
