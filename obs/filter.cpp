/*
 * Paints the effect into the frames of an asynchronous OBS video source. Update turns the settings
 * into starting values, a crawl rate and a private copy of what the user set, then raises a flag.
 * FilterVideo sees the flag, or a new frame size, rebuilds its value set under the lock, and
 * renders after letting the lock go. Settings or frames that cannot be used are logged, and the
 * frame is handed back. SetFilterEffect has to supply the effect before a filter can be created.
 */
#include "filter.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "frame.h"
#include "settings.h"
#include "skyfork/standalone/crawl.h"

namespace skyfork::obs {
namespace {

namespace sa = standalone;

// Each filter holds its own reference, so clearing this one does not take the effect from filters
// that still live.
std::shared_ptr<const sa::Effect> theEffect;  // set while the module is loaded

// One filter. OBS calls update on its UI thread and filter_video on its video
// thread: the lock guards what update leaves for the frames.
struct Filter {
    obs_source_t* source = nullptr;
    std::shared_ptr<const sa::Effect> effect;

    std::mutex lock;
    // Owned by the filter: Update releases the old copy when it puts in a new one, and the
    // destructor releases the last.
    obs_data_t* userValues = nullptr;  // a copy of the settings the user set
    std::string presetPath;
    std::optional<PresetBase> base;  // starting values under the preset's
    double crawl = 0;
    // True from the start, so that the first frame builds the values.
    bool changed = true;

    // The video thread's own.
    std::unique_ptr<sa::Instance> instance;
    // Empty until a set has been built; a later set that is refused leaves the previous one here.
    std::optional<sa::ValueSet> values;
    // The frame size the values were last built for.
    int32_t width = 0, height = 0;
    bool timed = false;
    uint64_t firstTimestamp = 0;
    std::string lastWarning;  // said once until something else goes wrong
    sa::Image before, after;  // a Y'CbCr frame as ARGB, and painted; kept between frames

    ~Filter() {
        if (userValues != nullptr) obs_data_release(userValues);
    }
};

// Called for frames, so a fault that lasts is logged once and not for each of them. Update logs
// directly instead, because lastWarning belongs to the video thread and has no lock.
void Warn(Filter& f, const std::string& what) {
    if (what == f.lastWarning) return;
    f.lastWarning = what;
    blog(LOG_WARNING, "[skyfork] %s: %s", obs_source_get_name(f.source), what.c_str());
}

const char* Name(void*) {
    return "Skyfork Lightning";
}

void Update(void* data, obs_data_t* settings) {
    auto& f = *static_cast<Filter*>(data);
    try {
        // The values the user set, apart from OBS's object, which its UI
        // changes while frames are painted.
        obs_data_t* copy = obs_data_create_from_json(obs_data_get_json(settings));
        const std::string preset = obs_data_get_string(settings, kPresetKey);
        std::optional<PresetBase> base;
        // Filled under the lock and logged after it, so that writing the log does not hold up a
        // frame.
        std::string said;
        {
            std::lock_guard<std::mutex> guard(f.lock);
            // The preset is read only when its path differs from the one in use, so moving a
            // slider does not read the file again. A refused path is not stored, and is therefore
            // tried again at the next update.
            if (!f.base || preset != f.presetPath) {
                try {
                    base = ReadPresetBase(f.effect, preset);
                    if (base->keyed)
                        said = "preset " + preset +
                               ": its keys are not used, a live source has no frames to key; its values are";
                } catch (const sa::ValueError& e) {
                    said = std::string("preset refused: ") + e.what() + "; the values stay as they were";
                }
            }
            // Released under the lock, since FilterVideo reads the old copy while holding it.
            if (f.userValues != nullptr) obs_data_release(f.userValues);
            f.userValues = copy;
            if (base) {
                f.base = std::move(base);
                f.presetPath = preset;
            }
            // Has to come before the crawl is chosen, which reads from the base.
            if (!f.base) f.base = ReadPresetBase(f.effect, "");  // a refused first preset: none
            // The crawl set in the dialog, else the preset's.
            f.crawl = obs_data_has_user_value(settings, kCrawlKey) ? obs_data_get_double(settings, kCrawlKey)
                                                                   : f.base->crawl.value_or(0);
            // Raised under the same lock as the values it announces, so a frame cannot see one
            // without the other.
            f.changed = true;
        }
        if (!said.empty()) blog(LOG_WARNING, "[skyfork] %s: %s", obs_source_get_name(f.source), said.c_str());
    } catch (const std::exception& e) {
        blog(LOG_WARNING, "[skyfork] %s: cannot take the settings: %s", obs_source_get_name(f.source),
             e.what());
    }
}

void* Create(obs_data_t* settings, obs_source_t* source) {
    if (!theEffect) return nullptr;
    try {
        auto f = std::make_unique<Filter>();
        f->source = source;
        f->effect = theEffect;
        f->instance = f->effect->Open();
        // Gives the filter its first base before OBS can send it a frame.
        Update(f.get(), settings);
        // From here OBS holds the filter, and Destroy deletes it. Until then an exception frees
        // it.
        return f.release();
    } catch (const std::exception& e) {
        blog(LOG_ERROR, "[skyfork] cannot set up the effect: %s", e.what());
        return nullptr;
    }
}

void Destroy(void* data) {
    delete static_cast<Filter*>(data);
}

void Defaults(obs_data_t* settings) {
    if (theEffect) SetDefaults(*theEffect, settings);
}

obs_properties_t* Properties(void* data) {
    if (!theEffect) return obs_properties_create();
    try {
        obs_data_t* settings = nullptr;
        // The data is null when OBS asks about the filter type rather than one filter. Getting the
        // settings adds a reference, which is released below.
        if (data != nullptr) settings = obs_source_get_settings(static_cast<Filter*>(data)->source);
        obs_properties_t* props = MakeProperties(theEffect, settings);
        if (settings != nullptr) obs_data_release(settings);
        return props;
    } catch (const std::exception& e) {
        blog(LOG_ERROR, "[skyfork] cannot describe the effect's parameters: %s", e.what());
        return obs_properties_create();
    }
}

// The seconds of the source's own time since the first frame painted; a
// timestamp going back (a restarted source) starts again from there.
double SourceSeconds(Filter& f, uint64_t timestamp) {
    // The unsigned subtraction below needs this check, or an earlier timestamp would wrap to a
    // huge time. With a first frame at 5 s, one at 7.5 s gives 2.5 and one at 1 s restarts at 0; a
    // step back to 6 s stays after the first and gives 1.
    if (!f.timed || timestamp < f.firstTimestamp) {
        f.timed = true;
        f.firstTimestamp = timestamp;
    }
    return static_cast<double>(timestamp - f.firstTimestamp) / 1e9;
}

obs_source_frame* FilterVideo(void* data, obs_source_frame* frame) {
    auto& f = *static_cast<Filter*>(data);
    if (frame == nullptr) return frame;
    try {
        std::string why;
        std::optional<YuvPixels> yuv;
        std::optional<sa::RgbaView> pixels;
        if (IsYuv(frame)) {
            yuv = YuvOf(frame, why);
        } else {
            pixels = PixelsOf(frame, why);
        }
        // Neither view could be made: the reason is logged and the frame goes on as it came.
        if (!pixels && !yuv) {
            Warn(f, why);
            return frame;
        }
        const int32_t width = yuv ? yuv->frame.width : pixels->width;
        const int32_t height = yuv ? yuv->frame.height : pixels->height;
        double crawl = 0;
        {
            std::lock_guard<std::mutex> guard(f.lock);
            // The values are built for a frame size, so a source that changes its size needs them
            // anew even if no setting changed.
            if (f.changed || width != f.width || height != f.height) {
                f.width = width;
                f.height = height;
                // Cleared before the attempt, so refused values are tried once and not again at
                // each frame.
                f.changed = false;
                try {
                    f.values.emplace(ValuesOf(f.base->values, f.userValues, f.width, f.height));
                } catch (const sa::ValueError& e) {
                    Warn(f, std::string(e.what()) + "; painting with the values before");
                }
            }
            crawl = f.crawl;
        }
        // Still empty if the very first set was refused: there is nothing to paint with.
        if (!f.values) return frame;
        // A copy for this frame alone. The crawl is worked out from the time since the first
        // frame, so applying it to the stored set would add it again and again.
        sa::ValueSet values = *f.values;
        // Without a crawl the clock is not touched, so it starts at the first frame that crawls.
        if (crawl != 0) sa::ApplyCrawl(values, crawl, SourceSeconds(f, frame->timestamp));
        sa::RenderResult result;
        if (yuv) {
            // The frame as the effect's ARGB by its own matrix, painted, and
            // written back where the bolt changed it.
            sa::YuvToArgb(yuv->frame, yuv->matrix, f.before);
            result = f.instance->Render(values, f.before, 1, f.after);
            // Written back only after a successful render, so a failed one leaves the Y'CbCr frame
            // as it was.
            if (result.ok()) sa::WriteChangedPixels(f.before, f.after, yuv->matrix, yuv->frame);
        } else {
            // A read-only view of the same memory that the render writes to: this path paints in
            // place, without the two images kept for Y'CbCr.
            const sa::ConstRgbaView layer{pixels->data, pixels->width, pixels->height, pixels->stride,
                                          pixels->order};
            result = f.instance->Render(values, layer, 1, *pixels);
        }
        if (!result.ok()) {
            Warn(f, result.Describe() + "; frames pass through unpainted until it can");
            return frame;
        }
        // A painted frame ends the silence, so the same fault is logged again if it returns.
        f.lastWarning.clear();
    } catch (const std::bad_alloc&) {
        Warn(f, "out of memory; the frame passes through unpainted");
    } catch (const std::exception& e) {
        Warn(f, std::string(e.what()) + "; the frame passes through unpainted");
    }
    return frame;
}

}  // namespace

// With a null effect, Create makes no filter, Defaults sets nothing and Properties returns an
// empty list.
void SetFilterEffect(std::shared_ptr<const sa::Effect> effect) {
    theEffect = std::move(effect);
}

obs_source_info FilterInfo() {
    obs_source_info info{};
    // OBS saves this id with the user's scenes and finds the filter by it again, so it must stay
    // the same.
    info.id = "skyfork_filter";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    info.get_name = Name;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.get_defaults = Defaults;
    info.get_properties = Properties;
    info.filter_video = FilterVideo;
    return info;
}

}  // namespace skyfork::obs
