// skyfork.Effect: one look of the effect (every parameter's value and its
// keyframe tracks) and its renders. Methods run with the GIL held, so one
// object may be shared by threads; a render copies the values it needs and
// releases the GIL while it runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "py_values.h"
#include "skyfork/standalone/effect.h"

namespace skyfork::python {

class EffectObject {
public:
    // Defaults, then the preset file, then values (display name -> value),
    // then keywords, each source applied as the renderer applies one.
    EffectObject(const pybind11::object& values, const pybind11::object& preset,
                 const pybind11::kwargs& keywords);

    pybind11::object Get(const std::string& name) const;
    void Set(const std::string& name, const pybind11::object& value);
    // Several at once, as one source (so Lightning Type goes first).
    void Update(const pybind11::object& values, const pybind11::kwargs& keywords);
    pybind11::dict Values() const;
    void Reset();

    void Key(const std::string& name, const IntLike& frame, const pybind11::object& value);
    pybind11::dict Keys() const;
    void ClearKeys(const pybind11::object& name);
    // Conductivity State growing by rate per second over frames, as two keys.
    void Crawl(double rate, const pybind11::object& frames, double fps);

    // The preset's values and keys over the current ones; its crawl laid
    // over frames at fps (a preset with a crawl needs frames).
    void LoadPreset(const pybind11::object& path, const pybind11::object& frames, double fps);
    void SavePreset(const pybind11::object& path, const pybind11::object& units,
                    const pybind11::object& size) const;
    std::string PresetText(const pybind11::object& units, const pybind11::object& size) const;

    pybind11::object Render(const pybind11::object& layer, const pybind11::object& size, const IntLike& frame,
                            const IntLike& downsample, const pybind11::object& out,
                            const pybind11::object& channels, const pybind11::object& matte,
                            const pybind11::object& matteChannel, const pybind11::object& motionBlur) const;

    EffectObject Copy() const { return *this; }
    std::string Repr() const;

    // The values at a frame: the tracks' values put in; over a plate (a
    // layer given) "Composite on Original" on unless it was chosen.
    standalone::ValueSet ValuesAt(int frame, bool overPlate = false) const;
    // The values a render starts from, as ValuesAt without the tracks.
    standalone::ValueSet BaseValues(bool overPlate) const;
    const standalone::ValueSet& values() const { return values_; }
    const std::vector<standalone::Track>& tracks() const { return tracks_; }

private:
    void ApplyPairs(const std::vector<std::pair<std::string, pybind11::object>>& pairs,
                    const std::string& origin);
    void PresetUnits(const pybind11::object& units, const pybind11::object& size, standalone::PointUnit& unit,
                     int32_t& width, int32_t& height) const;

    // What a preset leaves for its loader to start: an unchosen composite.
    std::vector<int32_t> LeftOut() const;
    // Remembers whether these change "Composite on Original".
    void NoteChosen(const std::vector<standalone::Assignment>& list);

    standalone::ValueSet values_;
    std::vector<standalone::Track> tracks_;
    // "Composite on Original" was set by the caller (or a preset): over a
    // plate it then keeps that value instead of starting on.
    bool compositeChosen_ = false;
};

// (width, height) from a Python pair; throws type_error or value_error.
void SizeFromPython(const pybind11::handle& size, int32_t& width, int32_t& height);
// A str, bytes or os.PathLike as a file name; what names it in the
// ValueError for a name with a NUL byte in it.
std::string PathFromPython(const pybind11::handle& path, const char* what);

}  // namespace skyfork::python
