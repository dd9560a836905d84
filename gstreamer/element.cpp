/*
 * Paints lightning into video as a GStreamer filter. Class setup loads the effect once and turns
 * its parameters into GObject properties, and each instance keeps its own values in an Element
 * that property calls change under a lock. On the streaming side, Start opens a renderer, SetInfo
 * records frame size and pixel order, BeforeTransform brings animated properties to the buffer's
 * time, and TransformFrame copies the values under the lock and renders without it. A failed load
 * is kept as text and reported when the element starts; a failed render passes the frame through.
 */
#include "element.h"

#include <gst/base/gstbasetransform.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "element_values.h"
#include "properties.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/preset.h"

GST_DEBUG_CATEGORY_STATIC(skyfork_debug);
#define GST_CAT_DEFAULT skyfork_debug

namespace skyfork::gst {
namespace {

namespace sa = standalone;

// The effect and the properties made from it: one class per process, kept
// for the life of the process as GObject keeps classes.
struct ClassData {
    std::shared_ptr<const sa::Effect> effect;  // null when it cannot be loaded
    std::string error;                         // why, for the user
    // PropertyOf finds a property by position, so the one with id n has to sit at index n - 1.
    std::vector<Property> properties;
};
// Set in class_init, which GObject runs before it makes the first instance, so instance code may
// read it without a null check or a lock.
ClassData* theClass = nullptr;

// One element's state. The lock guards the values and the crawl, which
// the application's threads set while the streaming thread renders; the
// instance belongs to the streaming thread between start and stop.
struct Element {
    std::mutex lock;
    // Empty when the effect did not load or its values could not be built. Start refuses in that
    // case, which is why TransformFrame may dereference it unchecked.
    std::optional<ElementValues> values;
    double crawl = 0;
    std::string presetError;  // non-empty: the last preset was refused
    sa::PixelOrder order = sa::PixelOrder::Argb;
    // Not covered by the lock: Start opens it, TransformFrame renders with it and Stop drops it.
    std::unique_ptr<sa::Instance> instance;
    bool renderWarned = false;  // one warning per run of failed frames
};

// The caps admit four formats and three are named here, so the default stands for ARGB. A format
// added to kCaps needs a case of its own, or its frames would be read as ARGB.
sa::PixelOrder OrderOf(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_RGBA:
            return sa::PixelOrder::Rgba;
        case GST_VIDEO_FORMAT_BGRA:
            return sa::PixelOrder::Bgra;
        case GST_VIDEO_FORMAT_ABGR:
            return sa::PixelOrder::Abgr;
        default:
            return sa::PixelOrder::Argb;
    }
}

// The effect's own order first: frames in it are painted where they lie.
constexpr const char* kCaps =
    "video/x-raw, format = (string) { ARGB, BGRA, RGBA, ABGR }, width = (int) [ 1, 16384 ], "
    "height = (int) [ 1, 16384 ], framerate = (fraction) [ 0/1, 2147483647/1 ]";
// The caps are plain text and cannot take the constant in, so the build stops here if the
// library's limit changes and the text does not.
static_assert(sa::kMaxImageSide == 16384, "the caps' size range is the host library's");

sa::RenderThreads ThreadsForFrames() {
    // GStreamer hands a filter one frame at a time: each gets the CPUs.
    return sa::RenderThreads::ForCores(1);
}

// Turns a failed load into text and leaves the effect null, so class setup can go on and Start can
// show the user the reason.
void LoadEffect(ClassData& data) {
    try {
        data.effect = sa::Effect::Locate("", sa::Effect::ModuleFolder(), "", ThreadsForFrames());
    } catch (const std::exception& e) {
        data.error = std::string("cannot load the effect library libskyfork.so: ") + e.what() +
                     "; set SKYFORK_PLUGIN to its path";
    }
}

}  // namespace
}  // namespace skyfork::gst

using skyfork::gst::Element;
namespace sa = skyfork::standalone;
namespace sg = skyfork::gst;

// GObject allocates this struct as raw memory and runs no C++ constructor or destructor on it. The
// C++ state therefore sits behind a pointer, made in gst_skyfork_init and deleted in Finalize. The
// parent has to stay the first member, as GObject casts between the two types.
struct GstSkyfork {
    GstVideoFilter parent;
    Element* state;
};
struct GstSkyforkClass {
    GstVideoFilterClass parent_class;
};

// Declares gst_skyfork_init and gst_skyfork_class_init as static functions at global scope and
// defines gst_skyfork_get_type and gst_skyfork_parent_class. The two functions must be defined
// outside the unnamed namespace, or they would be different functions from the ones declared here.
G_DEFINE_TYPE(GstSkyfork, gst_skyfork, GST_TYPE_VIDEO_FILTER)

namespace {

// Null only when the element could not be made (out of memory).
Element* StateOf(gpointer object) {
    return reinterpret_cast<GstSkyfork*>(object)->state;
}

// Property ids start at 1 because GObject reserves 0, so id 1 is properties[0]. After a failed
// load the list is empty and the result is null for any id.
const sg::Property* PropertyOf(guint id) {
    if (sg::theClass == nullptr || id < 1 || id > sg::theClass->properties.size()) return nullptr;
    return &sg::theClass->properties[id - 1];
}

// Needs a loaded effect and a property that stands for a parameter. Callers get here only after
// finding the element's values present, and those are made only from a loaded effect.
const sa::ParamInfo& ParamOf(const sg::Property& p) {
    return sg::theClass->effect->params()[static_cast<size_t>(p.effectIndex)];
}

// A value the element refuses: said where the application sees it, the
// previous value kept. GObject itself warns this way of values outside a
// property's range.
void Refuse(GObject* object, const std::string& what) {
    g_warning("%s: %s", GST_OBJECT_NAME(object), what.c_str());
}

// A new preset can change what any parameter's property reads, so each of them is announced. The
// element's own properties, the crawl and the preset, are left out.
void NotifyEffectProperties(GObject* object) {
    for (const sg::Property& p : sg::theClass->properties) {
        if (p.own == sg::Own::None) g_object_notify_by_pspec(object, p.spec);
    }
}

// Runs on whichever thread sets the property, the streaming thread included when BeforeTransform
// syncs keyframes. Exceptions from the value classes are caught here because they must not unwind
// through GObject's C code.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    const sg::Property* p = PropertyOf(id);
    if (p == nullptr) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    if (StateOf(object) == nullptr) return;
    Element& self = *StateOf(object);
    bool presetApplied = false;
    try {
        // The guard lives inside the try block, so it is released before Refuse or
        // NotifyEffectProperties runs.
        std::lock_guard<std::mutex> guard(self.lock);
        switch (p->own) {
            case sg::Own::Crawl:
                self.crawl = g_value_get_double(value);
                return;
            case sg::Own::Preset: {
                if (!self.values) return;
                const char* text = g_value_get_string(value);
                // A null string counts as the empty path, which means no preset.
                const std::string path = text != nullptr ? text : "";
                // The same path is skipped only if no refusal is pending. With a.json held and
                // b.json just refused, setting a.json again has to get past this line to clear the
                // error; SetPreset then returns false without reading the file.
                if (path == self.values->preset() && self.presetError.empty()) return;
                try {
                    // The element's properties and the pipeline's controllers animate it.
                    if (self.values->SetPreset(path))
                        g_warning(
                            "skyfork: preset %s: its keys and crawl are not used here; animate the "
                            "properties and give the crawl in \"crawl\"",
                            path.c_str());
                    self.presetError.clear();
                    presetApplied = true;
                } catch (const sa::ValueError& e) {
                    // Remembered for Start, while the rethrow carries the reason to the warning
                    // below.
                    self.presetError = std::string("preset refused: ") + e.what();
                    throw;
                }
                break;
            }
            case sg::Own::None:
                if (!self.values) return;
                // One coordinate of a point travels as a plain double; a whole value is converted
                // by its parameter's declaration.
                if (p->axis == sg::Axis::Whole)
                    self.values->SetWhole(p->effectIndex, sg::FromGValue(ParamOf(*p), value));
                else
                    self.values->SetAxis(p->effectIndex, p->axis, g_value_get_double(value));
                return;
        }
    } catch (const std::exception& e) {
        Refuse(object, std::string(e.what()) + "; keeping the values as they were");
        return;
    }
    // Must run without the lock: a notify handler may read a property at once, GetProperty takes
    // the same mutex, and std::mutex cannot be locked twice by one thread.
    if (presetApplied) NotifyEffectProperties(object);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    const sg::Property* p = PropertyOf(id);
    if (p == nullptr) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    if (StateOf(object) == nullptr) return;
    Element& self = *StateOf(object);
    std::lock_guard<std::mutex> guard(self.lock);
    try {
        switch (p->own) {
            case sg::Own::Crawl:
                g_value_set_double(value, self.crawl);
                return;
            case sg::Own::Preset:
                // GObject copies the string, so the pointer need not outlive the lock.
                g_value_set_string(value, self.values ? self.values->preset().c_str() : "");
                return;
            case sg::Own::None:
                if (!self.values) return;
                if (p->axis == sg::Axis::Whole)
                    sg::ToGValue(ParamOf(*p), self.values->GetWhole(p->effectIndex), value);
                else
                    g_value_set_double(value, self.values->GetAxis(p->effectIndex, p->axis));
                return;
        }
    } catch (const std::exception& e) {
        GST_WARNING_OBJECT(object, "cannot read %s: %s", spec->name, e.what());
    }
}

// Deleting a null state is harmless, so an element whose allocation failed ends here too. The
// parent's finalize comes last because it frees the object itself.
void Finalize(GObject* object) {
    delete reinterpret_cast<GstSkyfork*>(object)->state;
    G_OBJECT_CLASS(gst_skyfork_parent_class)->finalize(object);
}

// The base class calls this before any frame flows. Returning TRUE promises TransformFrame a
// state, its values and an open instance, so each is checked or made here and a failure is posted
// as an element error.
gboolean Start(GstBaseTransform* transform) {
    if (!sg::theClass->effect) {
        GST_ELEMENT_ERROR(transform, LIBRARY, INIT, ("Cannot load the Skyfork effect."),
                          ("%s", sg::theClass->error.c_str()));
        return FALSE;
    }
    if (StateOf(transform) == nullptr || !StateOf(transform)->values) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NO_SPACE_LEFT, ("Out of memory."),
                          ("the element could not hold the effect's values"));
        return FALSE;
    }
    Element& self = *StateOf(transform);
    {
        std::lock_guard<std::mutex> guard(self.lock);
        // A preset refused earlier stops the start, while one refused during playback only warns
        // and keeps the old values. Setting a preset that loads, or an empty path, lifts the
        // refusal.
        if (!self.presetError.empty()) {
            GST_ELEMENT_ERROR(transform, RESOURCE, SETTINGS, ("The Skyfork preset was refused."),
                              ("%s", self.presetError.c_str()));
            return FALSE;
        }
    }
    try {
        self.instance = sg::theClass->effect->Open();
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(transform, LIBRARY, INIT, ("Cannot set up the Skyfork effect."), ("%s", e.what()));
        return FALSE;
    }
    self.renderWarned = false;
    return TRUE;
}

// Streaming is over when the base class calls this, so no lock is needed. Values and crawl stay
// for the next start.
gboolean Stop(GstBaseTransform* transform) {
    if (StateOf(transform) != nullptr) StateOf(transform)->instance.reset();
    return TRUE;
}

// Keyframes (GstController, GES) set the properties for each buffer's time.
void BeforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return;
    // Controllers keep their keyframes in stream time, while a buffer's timestamp is relative to
    // its segment. A timestamp outside the segment has no stream time, and the properties then
    // stay as they are.
    const GstClockTime streamTime = gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, pts);
    // This comes back through SetProperty, which takes the element's lock, so the lock must not be
    // held here.
    if (GST_CLOCK_TIME_IS_VALID(streamTime)) gst_object_sync_values(GST_OBJECT(transform), streamTime);
}

// Called when caps are agreed, before the first frame and again on a change. The class sets no
// caps transform, so output has the input's size and format and reading the input is enough.
gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
    if (StateOf(filter) == nullptr) return FALSE;
    Element& self = *StateOf(filter);
    std::lock_guard<std::mutex> guard(self.lock);
    if (self.values) self.values->SetFrameSize(GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in));
    self.order = sg::OrderOf(GST_VIDEO_INFO_FORMAT(in));
    return TRUE;
}

// The time that drives the crawl, 0 for a buffer without a usable timestamp. The cast before the
// division keeps the fraction: 1,500,000,000 ns gives 1.5.
double RunningSeconds(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return 0;
    const guint64 running = gst_segment_to_running_time(&transform->segment, GST_FORMAT_TIME, pts);
    return GST_CLOCK_TIME_IS_VALID(running) ? static_cast<double>(running) / GST_SECOND : 0;
}

// Started, an element has its values and an instance.
GstFlowReturn TransformFrame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
    Element& self = *StateOf(filter);
    std::string failure;
    try {
        std::optional<sa::ValueSet> values;
        double crawl = 0;
        sa::PixelOrder order;
        {
            // Takes values, crawl and pixel order as one consistent set, then lets go, so a slow
            // render does not hold up threads that set properties.
            std::lock_guard<std::mutex> guard(self.lock);
            values.emplace(self.values->ForFrame());
            crawl = self.crawl;
            order = self.order;
        }
        // Works on this frame's copy with the time since the start, so the stored values never
        // drift from frame to frame.
        if (crawl != 0)
            sa::ApplyCrawl(*values, crawl, RunningSeconds(GST_BASE_TRANSFORM(filter), in->buffer));
        const int32_t width = GST_VIDEO_FRAME_WIDTH(in), height = GST_VIDEO_FRAME_HEIGHT(in);
        // Spares building the JSON text for a log line this category would drop.
        if (gst_debug_category_get_threshold(skyfork_debug) >= GST_LEVEL_LOG)
            GST_LOG_OBJECT(filter, "frame at %" GST_TIME_FORMAT " painted with %s",
                           GST_TIME_ARGS(GST_BUFFER_PTS(in->buffer)),
                           sa::PresetJson(*values, sa::PointUnit::Pixels, width, height).c_str());
        // The packed formats in the caps have a single plane, so plane 0 is the whole picture. The
        // stride is passed along because rows may be padded beyond width * 4 bytes.
        const sa::ConstRgbaView layer{static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0)), width,
                                      height, GST_VIDEO_FRAME_PLANE_STRIDE(in, 0), order};
        const sa::RgbaView painted{static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0)), width, height,
                                   GST_VIDEO_FRAME_PLANE_STRIDE(out, 0), order};
        const sa::RenderResult result = self.instance->Render(*values, layer, 1, painted);
        if (result.ok()) {
            self.renderWarned = false;
            return GST_FLOW_OK;
        }
        failure = result.Describe();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one.
        failure = "out of memory";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The frame goes on as it came rather than half painted.
    if (!self.renderWarned) {
        GST_ELEMENT_WARNING(filter, STREAM, FAILED, ("Skyfork could not paint a frame."),
                            ("%s; frames pass through unchanged until it can", failure.c_str()));
        self.renderWarned = true;
    }
    // Overwrites whatever a failed render left in the output. Only a failed copy ends the stream
    // with an error.
    return gst_video_frame_copy(out, in) ? GST_FLOW_OK : GST_FLOW_ERROR;
}

}  // namespace

static void gst_skyfork_class_init(GstSkyforkClass* klass) {
    GST_DEBUG_CATEGORY_INIT(skyfork_debug, "skyfork", 0, "Skyfork lightning");
    static sg::ClassData data;
    sg::theClass = &data;
    try {
        sg::LoadEffect(data);
        if (data.effect) data.properties = sg::MakeProperties(*data.effect);
    } catch (const std::exception& e) {
        // Other code takes a non-null effect to mean that its properties exist as well, so an
        // effect that loaded but could not be described is dropped.
        data.effect.reset();
        data.properties.clear();
        data.error = std::string("cannot describe the effect: ") + e.what();
    }
    if (!data.error.empty()) GST_ERROR("%s", data.error.c_str());

    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    // The id given here is the one GObject hands back to SetProperty and GetProperty.
    for (const sg::Property& p : sg::theClass->properties)
        g_object_class_install_property(object, p.id, p.spec);

    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Skyfork lightning", "Filter/Effect/Video",
                                          "Paints animated, branching, glowing lightning bolts into video, "
                                          "the frames equal to skyfork render's",
                                          "The Skyfork developers");
    GstCaps* caps = gst_caps_from_string(sg::kCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    // Each pad template took its own reference, so this one can go.
    gst_caps_unref(caps);

    GstBaseTransformClass* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->start = Start;
    transform->stop = Stop;
    transform->before_transform = BeforeTransform;
    GstVideoFilterClass* filter = GST_VIDEO_FILTER_CLASS(klass);
    filter->set_info = SetInfo;
    // With this set and no in-place variant, the base class supplies separate input and output
    // frames, so the input is still intact when a failed render falls back to copying it.
    filter->transform_frame = TransformFrame;
}

static void gst_skyfork_init(GstSkyfork* self) {
    // An element without its values (no effect, no memory) refuses to start.
    self->state = new (std::nothrow) Element();
    if (self->state == nullptr || !sg::theClass->effect) return;
    try {
        // If this throws, the optional stays empty and Start reports it, since an instance
        // initialiser has no way to return failure.
        self->state->values.emplace(sg::theClass->effect);
    } catch (const std::exception& e) {
        GST_ERROR_OBJECT(self, "cannot hold the effect's values: %s", e.what());
    }
}

namespace skyfork::gst {

// Rank none keeps automatic plugging from choosing the filter, so a pipeline has to name it.
// GStreamer reads the class's metadata to register it, so class_init, and with it the loading of
// the effect, runs within this call.
gboolean RegisterElement(GstPlugin* plugin) {
    return gst_element_register(plugin, "skyfork", GST_RANK_NONE, gst_skyfork_get_type());
}

}  // namespace skyfork::gst
