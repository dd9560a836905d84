/*
 * Holds one effect's parameter values, its keyframe tracks and a flag for whether compositing was
 * chosen, and renders frames from them into numpy arrays. Named values pass through ApplyPairs and
 * preset files through LoadPreset; both work on copies, swap them in at the end and then update
 * the flag. Key, Crawl and ClearKeys edit the tracks directly. Render settles the layer, values
 * and output array under the GIL, borrows an engine with the GIL released, then takes a direct
 * path for plain 8-bit frames or a job path for mattes, motion blur and deep layers.
 */
#include "effect_object.h"

#include <optional>

#include "arrays.h"
#include "engine.h"
#include "interruptible.h"
#include "module_limits.h"
#include "py_values.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/matte.h"
#include "skyfork/standalone/param_ids.h"
#include "skyfork/standalone/preset_file.h"

namespace py = pybind11;

namespace skyfork::python {
namespace {

using standalone::PointUnit;

// Keyword arguments by their parameter's display name; dict keys as given.
std::vector<std::pair<std::string, py::object>> Pairs(const py::object& values, const py::kwargs& keywords) {
    const standalone::Effect& effect = *Engine::Get().effect();
    std::vector<std::pair<std::string, py::object>> pairs;
    if (!values.is_none()) {
        if (!py::isinstance<py::dict>(values))
            throw py::type_error("values must be a dict of parameter names to values; got " +
                                 py::str(py::type::of(values).attr("__qualname__")).cast<std::string>());
        for (auto item : py::reinterpret_borrow<py::dict>(values)) {
            if (!py::isinstance<py::str>(item.first))
                throw py::type_error("parameter names must be strings; got " +
                                     py::repr(item.first).cast<std::string>());
            pairs.emplace_back(item.first.cast<std::string>(),
                               py::reinterpret_borrow<py::object>(item.second));
        }
    }
    // Keywords come after the dict's entries. A parameter given both ways stays in the list twice,
    // since nothing is merged here.
    for (auto item : keywords)
        pairs.emplace_back(NameOfKeyword(effect, item.first.cast<std::string>()),
                           py::reinterpret_borrow<py::object>(item.second));
    return pairs;
}

// Shared by Key and Render, so a key can't be placed on a frame number that a render would refuse.
int CheckedFrame(const py::handle& frame) {
    return IntArgument(frame, "frame", 0, kMaxEffectFrame);
}

}  // namespace

void SizeFromPython(const py::handle& size, int32_t& width, int32_t& height) {
    // Only a tuple or list counts as a pair, so a string or array of length two ends in the
    // type_error below. The length is tested first because sides[0] and sides[1] are read without
    // another check.
    bool pair = (py::isinstance<py::tuple>(size) || py::isinstance<py::list>(size)) && py::len(size) == 2;
    if (pair) {
        py::sequence sides = py::reinterpret_borrow<py::sequence>(size);
        int64_t w = 0, h = 0;
        bool wideOver = false, highOver = false;
        // Reuses pair for a second question, whether both sides are whole numbers. If not, control
        // falls through to the type_error; a whole number out of range gets the value_error
        // instead. So (1920, 0) reports "size 1920x0", while (1920, 1080, 3) is refused as no pair
        // at all.
        pair = WholeNumber(sides[0], w, wideOver) && WholeNumber(sides[1], h, highOver);
        if (pair) {
            // The over flags are tested before w and h because a number marked as over has no
            // usable value in them; the message then shows the caller's own object instead of the
            // two integers.
            if (wideOver || highOver || w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide)
                throw py::value_error(
                    "size " +
                    (wideOver || highOver ? ShortRepr(size) : std::to_string(w) + "x" + std::to_string(h)) +
                    ": each side must be 1 to " + std::to_string(kMaxImageSide));
            // The narrowing casts rely on the range check above. The outputs are written only
            // here, so a throw leaves the caller's width and height untouched.
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
            return;
        }
    }
    throw py::type_error("size must be a (width, height) pair of whole numbers; got " +
                         py::repr(size).cast<std::string>());
}

std::string PathFromPython(const py::handle& path, const char* what) {
    // os.fspath returns a str or bytes and raises TypeError for anything that is not a path. Bytes
    // then go through os.fsdecode, so the cast below always starts from a str. All of this calls
    // into Python and needs the GIL.
    py::object name = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(name)) name = py::module_::import("os").attr("fsdecode")(name);
    std::string text = name.cast<std::string>();
    // The system would end the name at the first NUL and open another file,
    // as Python's open() refuses to.
    if (text.find('\0') != std::string::npos)
        throw py::value_error(std::string(what) + ": embedded null byte in " + ShortRepr(path));
    return text;
}

// Later sources override earlier ones because each is applied to the result of the one before. The
// preset is loaded without frames, so one that holds a crawl is refused here with LoadPreset's
// value_error, and the 25.0 is then never used.
EffectObject::EffectObject(const py::object& values, const py::object& preset, const py::kwargs& keywords)
    : values_(Engine::Get().effect()) {
    if (!preset.is_none()) LoadPreset(preset, py::none(), 25.0);
    if (!values.is_none()) ApplyPairs(Pairs(values, {}), "values");
    if (keywords.size() > 0) ApplyPairs(Pairs(py::none(), keywords), "Effect()");
}

void EffectObject::ApplyPairs(const std::vector<std::pair<std::string, py::object>>& pairs,
                              const std::string& origin) {
    // All or nothing: a refused value leaves the effect as it was.
    standalone::ValueSet changed = values_;
    // Assignments sees the copy, not values_, so both building the list and applying it can throw
    // before any member changes.
    const std::vector<standalone::Assignment> list = Assignments(changed, pairs, origin);
    changed.Apply(list);
    values_ = std::move(changed);
    // Runs last, so a refused change can't mark the composite parameter as chosen.
    NoteChosen(list);
}

// The flag records that the parameter was named, not that its value changed: setting it to the
// value it already has still counts as a choice. It is only ever raised here; Reset is what lowers
// it.
void EffectObject::NoteChosen(const std::vector<standalone::Assignment>& list) {
    const int32_t composite = values_.effect().IndexOf(standalone::params::kCompositeOnOriginal);
    for (const standalone::Assignment& a : list) {
        const standalone::ParamInfo* p = ParamNamed(values_, a.name);
        if (p != nullptr && p->index == composite) compositeChosen_ = true;
    }
}

// Empty once the parameter was chosen, or when the effect has no such parameter (a negative
// index). Otherwise the saved preset omits it, so that loading the preset doesn't count as
// choosing it.
std::vector<int32_t> EffectObject::LeftOut() const {
    const int32_t composite = values_.effect().IndexOf(standalone::params::kCompositeOnOriginal);
    if (compositeChosen_ || composite < 0) return {};
    return {composite};
}

// Works on a copy, so the switched-on composite never reaches values_. Get, Values and Repr go on
// showing the stored value even though a render over a layer uses 1.
standalone::ValueSet EffectObject::BaseValues(bool overPlate) const {
    standalone::ValueSet values = values_;
    const int32_t composite = values.effect().IndexOf(standalone::params::kCompositeOnOriginal);
    if (overPlate && !compositeChosen_ && composite >= 0) {
        standalone::Value on;
        on.number = 1;
        values.Set(composite, on);
    }
    return values;
}

py::object EffectObject::Get(const std::string& name) const {
    int32_t index = FindParam(values_, name);
    return ToPython(values_, index, values_.Get(index));
}

void EffectObject::Set(const std::string& name, const py::object& value) {
    ApplyPairs({{name, value}}, "effect[\"" + name + "\"]");
}

void EffectObject::Update(const py::object& values, const py::kwargs& keywords) {
    ApplyPairs(Pairs(values, keywords), "update()");
}

py::dict EffectObject::Values() const {
    py::dict dict;
    // Entries whose holdsValue is false have nothing to report and are skipped, as in Repr.
    for (const standalone::ParamInfo& info : values_.effect().params())
        if (info.holdsValue)
            dict[py::str(info.displayName)] = ToPython(values_, info.index, values_.Get(info.index));
    return dict;
}

void EffectObject::Reset() {
    // A fresh ValueSet on the same shared effect brings back the defaults. The flag has to be
    // cleared too, or a render over a layer would keep the default composite value instead of
    // switching it on.
    values_ = standalone::ValueSet(values_.sharedEffect());
    tracks_.clear();
    compositeChosen_ = false;
}

void EffectObject::Key(const std::string& name, const IntLike& frameObject, const py::object& value) {
    int32_t index = FindParam(values_, name);
    const int frame = CheckedFrame(frameObject.value);
    const std::string origin = "key(\"" + name + "\", " + std::to_string(frame) + ")";
    // The Python value is turned into text and then parsed. This is done before AddKey, so a value
    // that fails to convert or parse adds no key.
    standalone::Value parsed = values_.Parse(
        index, ValueText(name, value, origin, &values_.effect().params().at(static_cast<size_t>(index))));
    standalone::AddKey(values_, tracks_, index, standalone::Key{frame, parsed});
}

// Gives each track as display name -> list of (frame, value) tuples, in the order the track holds
// them. Parameters without a track don't appear.
py::dict EffectObject::Keys() const {
    py::dict dict;
    for (const standalone::Track& track : tracks_) {
        py::list keys;
        for (const standalone::Key& key : track.keys)
            keys.append(py::make_tuple(key.frame, ToPython(values_, track.index, key.value)));
        dict[py::str(values_.effect().params().at(static_cast<size_t>(track.index)).displayName)] = keys;
    }
    return dict;
}

void EffectObject::ClearKeys(const py::object& name) {
    if (name.is_none()) {
        tracks_.clear();
        return;
    }
    // Looked up before the loop because the loop moves tracks out of tracks_; a lookup that threw
    // midway would leave emptied ones behind. A known name without keys simply keeps every track.
    int32_t index = FindParam(values_, name.cast<std::string>());
    std::vector<standalone::Track> kept;
    for (standalone::Track& track : tracks_)
        if (track.index != index) kept.push_back(std::move(track));
    tracks_ = std::move(kept);
}

void EffectObject::Crawl(double rate, const py::object& frames, double fps) {
    standalone::FrameRange range = FramesFromPython(frames);
    standalone::AddCrawl(values_, tracks_, rate, fps, range.first, range.last);
}

void EffectObject::LoadPreset(const py::object& path, const py::object& frames, double fps) {
    const standalone::Preset preset = standalone::ReadPreset(PathFromPython(path, "preset"));
    // All or nothing, as every change.
    standalone::ValueSet changed = values_;
    // The preset's values go in before its keys, and the crawl comes last, so each step works on
    // what the earlier ones left in the copies.
    changed.Apply(preset.values);
    std::vector<standalone::Track> tracks = tracks_;
    standalone::AddPresetKeys(changed, tracks, preset);
    // Frames and fps matter only for a preset with a crawl; without one they are ignored. The
    // throw comes before the swap below, so a preset refused for want of frames changes neither
    // values nor tracks.
    if (preset.crawl) {
        if (frames.is_none())
            throw py::value_error(preset.origin + " crawls " + standalone::FormatReal(*preset.crawl) +
                                  " per second over the rendered frames: load it with "
                                  "load_preset(path, frames=range(first, last + 1), fps=...)");
        standalone::FrameRange range = FramesFromPython(frames);
        standalone::AddCrawl(changed, tracks, *preset.crawl, fps, range.first, range.last);
    }
    values_ = std::move(changed);
    tracks_ = std::move(tracks);
    // A preset that sets the composite parameter counts as a choice by the caller, so later
    // renders over a layer keep the preset's value.
    NoteChosen(preset.values);
}

void EffectObject::PresetUnits(const py::object& units, const py::object& size, PointUnit& unit,
                               int32_t& width, int32_t& height) const {
    // The unit of the last point seen, empty if there are none; mixed is raised when neighbouring
    // points differ. Pixels, percent, percent gives mixed = true and held = percent.
    std::optional<PointUnit> held;
    bool mixed = false;
    const auto hold = [&](PointUnit u) {
        if (held && *held != u) mixed = true;
        held = u;
    };
    for (const standalone::ParamInfo& info : values_.effect().params())
        if (info.kind == standalone::ParamKind::Point) hold(values_.Get(info.index).unit);
    // Keyed points count as well as the plain values, because the tracks are saved along with
    // them.
    for (const standalone::Track& track : tracks_)
        if (values_.effect().params().at(static_cast<size_t>(track.index)).kind ==
            standalone::ParamKind::Point)
            for (const standalone::Key& key : track.keys)
                hold(key.value.unit);
    // Without a request the unit already in use is kept, and percent is used when there are no
    // points at all.
    if (units.is_none()) {
        unit = held.value_or(PointUnit::Percent);
    } else {
        std::string text = py::str(units).cast<std::string>();
        if (text == "pixels")
            unit = PointUnit::Pixels;
        else if (text == "percent")
            unit = PointUnit::Percent;
        else
            throw py::value_error("units must be \"pixels\" or \"percent\"; got " +
                                  py::repr(units).cast<std::string>());
    }
    // Without a size no point is converted (checked below), so any frame serves.
    width = height = 1;
    // A size is needed only when some point must change unit. With all points in percent and
    // units="percent" it can be left out; with units="pixels", or points of both units, it can't.
    if (!size.is_none()) {
        SizeFromPython(size, width, height);
    } else if (mixed || (held && *held != unit)) {
        throw py::value_error(std::string("points held in ") +
                              (unit == PointUnit::Pixels ? "percent" : "pixels") + " are saved in " +
                              (unit == PointUnit::Pixels ? "pixels" : "percent") +
                              " only for a frame size: give size=(width, height)");
    }
}

std::string EffectObject::PresetText(const py::object& units, const py::object& size) const {
    PointUnit unit;
    int32_t width, height;
    PresetUnits(units, size, unit, width, height);
    return standalone::PresetJson(values_, unit, width, height, tracks_, std::nullopt, LeftOut());
}

void EffectObject::SavePreset(const py::object& path, const py::object& units, const py::object& size) const {
    PointUnit unit;
    int32_t width, height;
    PresetUnits(units, size, unit, width, height);
    std::string file = PathFromPython(path, "save_preset()");
    const std::vector<int32_t> leftOut = LeftOut();
    // The path and units are read from Python objects before this, since that needs the GIL; the
    // write to disk then runs without holding up other Python threads.
    py::gil_scoped_release unlocked;
    standalone::WritePreset(file, values_, unit, width, height, tracks_, std::nullopt, leftOut);
}

standalone::ValueSet EffectObject::ValuesAt(int frame, bool overPlate) const {
    // The composite default is settled first and the tracks are laid over it, so a key on that
    // parameter still decides its value at the frame.
    standalone::ValueSet base = BaseValues(overPlate);
    if (tracks_.empty()) return base;
    return standalone::ValuesAt(base, tracks_, frame);
}

py::object EffectObject::Render(const py::object& layerObject, const py::object& size,
                                const IntLike& frameObject, const IntLike& downsampleObject,
                                const py::object& out, const py::object& channels, const py::object& matte,
                                const py::object& matteChannel, const py::object& motionBlur) const {
    const int frame = CheckedFrame(frameObject.value);
    const int downsample = IntArgument(downsampleObject.value, "downsample", 1, kMaxDownsample);
    Layer layer;
    if (layerObject.is_none()) {
        if (size.is_none())
            throw py::type_error("render() needs a layer, or size=(width, height) for a transparent frame");
        int32_t width, height;
        SizeFromPython(size, width, height);
        layer = TransparentLayer(width, height);
        layer.order = ChannelsFromPython(channels, 0);
    } else {
        // The channel order is set right after the layer is made because the text is checked
        // against the layer's channel count, and everything later, the output included, follows
        // layer.order.
        layer = LayerFromArray(layerObject);
        layer.order = ChannelsFromPython(channels, layer.channels);
        if (!size.is_none()) {
            int32_t width, height;
            SizeFromPython(size, width, height);
            if (width != layer.width || height != layer.height)
                throw py::value_error("size " + std::to_string(width) + "x" + std::to_string(height) +
                                      " differs from the layer's " + std::to_string(layer.width) + "x" +
                                      std::to_string(layer.height) + "; leave size out with a layer");
        }
    }
    // Rounds up so a partial last column or row still gets a pixel: 1921 wide at downsample 2
    // gives (1921 + 1) / 2 = 961, and at downsample 1 the size is unchanged.
    const int32_t outWidth = (layer.width + downsample - 1) / downsample;
    const int32_t outHeight = (layer.height + downsample - 1) / downsample;
    const standalone::ValueSet values = ValuesAt(frame, !layerObject.is_none());
    // Read from the values at this frame, keys included, so the warning below depends on the frame
    // and not just on the stored setting.
    const bool composited = values.Get(standalone::params::kCompositeOnOriginal).number != 0;
    // A layer given and then dropped from the frame is said, as the command says it.
    if (!layerObject.is_none() && !composited &&
        PyErr_WarnEx(PyExc_RuntimeWarning, standalone::kPictureDroppedWarning, 1) != 0)
        throw py::error_already_set();
    const bool deep = IsDeep(layer);
    // The frame is rendered straight into the array returned: the caller's,
    // or a new one; a deep layer's frame is laid back on it at its depth.
    DeepFrame deepFrame;
    standalone::RgbaView view;
    if (deep) deepFrame = DeepOutput(layer, out, outWidth, outHeight);
    // target holds a reference to the output array until the return, so the raw pointers in view
    // or deepFrame stay valid while the GIL is released.
    py::object target = deep            ? deepFrame.array
                        : out.is_none() ? py::object(NewFrame(outWidth, outHeight))
                                        : out;
    if (!deep) view = OutputView(target, outWidth, outHeight, layer.order);

    Engine& engine = Engine::Get();
    std::optional<Engine::Lease> lease;
    {
        // Borrowing may have to wait for another render. Waiting with the GIL held would stop all
        // Python code, including a render that needs the GIL back before it can give up its
        // engine.
        py::gil_scoped_release unlocked;
        lease.emplace(engine.Borrow());
    }
    const standalone::Shutter shutter = ShutterFromPython(motionBlur);
    if (matte.is_none() && !matteChannel.is_none())
        throw py::value_error("matte_channel needs a matte: give matte= an array of the layer's size");
    standalone::RenderResult result;
    // The direct path renders straight into view using values already worked out for the frame. It
    // applies only when there is no matte, a single shutter sample and a layer of 8 bits or none.
    if (matte.is_none() && shutter.samples == 1 && !deep) {
        result = RunInterruptible(**lease, [&] {
            PrepareLayer(layer);
            return (*lease)->Render(values, layer.view, downsample, view);
        });
    } else {
        // A frame of a job: the matte steers, the shutter's samples averaged,
        // a deep plate kept at its depth, as skyfork render renders it.
        Layer alpha;
        standalone::MatteChannel channel = standalone::MatteChannel::Auto;
        if (!matte.is_none()) {
            alpha = LayerFromArray(matte);
            alpha.order = ChannelsFromPython(channels, alpha.channels);
            if (alpha.width != layer.width || alpha.height != layer.height)
                throw py::value_error("the matte is " + std::to_string(alpha.width) + "x" +
                                      std::to_string(alpha.height) + " but the layer " +
                                      std::to_string(layer.width) + "x" + std::to_string(layer.height) +
                                      "; give a matte of the layer's size");
            if (!matteChannel.is_none())
                channel = standalone::ParseMatteChannel(py::str(matteChannel).cast<std::string>());
        }
        // Runs without the GIL, so it works only on prepared C++ data and raw pixel pointers.
        // Tests such as matte.is_none() merely compare pointers.
        result = RunInterruptible(**lease, [&] {
            standalone::Image argb, obstacle, rendered;
            // A deep plate is painted on rounded to 8 bits, as the library's
            // deep composite expects.
            standalone::DeepImage wide;
            standalone::ExrImage floats;
            // wide or floats keeps the full-depth pixels for the final composite, while the effect
            // itself is given the reduced argb copy. Only the one matching the layer's type is
            // filled.
            if (layer.type == Layer::Type::Uint16) {
                wide = DeepPlate(layer);
                argb = standalone::ReduceToArgb(wide);
            } else if (layer.type == Layer::Type::Float32) {
                floats = FloatPlate(layer);
                argb = standalone::ExrToArgb(floats);
            } else {
                PrepareLayer(layer);
                standalone::RgbaToArgb(layer.view, argb);
            }
            if (!matte.is_none()) {
                PrepareLayer(alpha);
                standalone::Image matteArgb;
                standalone::RgbaToArgb(alpha.view, matteArgb);
                obstacle = standalone::MatteObstacle(matteArgb, standalone::ChannelOf(matteArgb, channel));
            }
            const standalone::RenderResult done =
                standalone::RenderJobFrame(**lease, BaseValues(!layerObject.is_none()), tracks_, frame,
                                           shutter, &argb, standalone::Size{layer.width, layer.height},
                                           downsample, rendered, matte.is_none() ? nullptr : &obstacle);
            // Returns before any output is written, so on this path a failed render leaves the
            // caller's array as it was.
            if (!done.ok()) return done;
            // The plates are RGBA whatever the input order, so WriteDeepFrame needs layer.order to
            // put the channels back. The 8-bit branch needs no such argument because view was made
            // with the order.
            if (layer.type == Layer::Type::Uint16)
                WriteDeepFrame(standalone::CompositeDeep(wide, rendered, downsample, composited), deepFrame,
                               layer.order);
            else if (layer.type == Layer::Type::Float32)
                WriteDeepFrame(standalone::CompositeExr(floats, rendered, downsample, composited), deepFrame,
                               layer.order);
            else
                standalone::ArgbToRgba(rendered, view);
            return done;
        });
    }
    // A failure is carried out as a result and thrown only here, after RunInterruptible has
    // returned, not from inside the render.
    if (!result.ok()) throw standalone::HostError(result.Describe());
    return target;
}

std::string EffectObject::Repr() const {
    // A new set on the same effect serves as the yardstick, so only changed values are listed and
    // an untouched effect prints as skyfork.Effect({}). Keys are only counted, as in "with keys on
    // 2 parameters", so the text doesn't fully describe a keyed effect.
    const standalone::ValueSet defaults(values_.sharedEffect());
    std::string text = "skyfork.Effect({";
    bool first = true;
    for (const standalone::ParamInfo& info : values_.effect().params()) {
        if (!info.holdsValue || values_.Get(info.index) == defaults.Get(info.index)) continue;
        text += (first ? "" : ", ") + py::repr(py::str(info.displayName)).cast<std::string>() + ": " +
                py::repr(ToPython(values_, info.index, values_.Get(info.index))).cast<std::string>();
        first = false;
    }
    text += "})";
    if (!tracks_.empty()) text += " with keys on " + std::to_string(tracks_.size()) + " parameters";
    return text;
}

}  // namespace skyfork::python
