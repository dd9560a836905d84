/*
 * Holds one element's effect values in layers and merges them for each frame. The base layer is
 * the starting values with a preset applied; values and point coordinates set explicitly are kept
 * apart by parameter index, so changing the preset leaves them in force. Reads prefer the explicit
 * layer, and ForFrame lays it over a copy of the base, which for points needs the size from
 * SetFrameSize.
 */
#include "element_values.h"

#include <cmath>
#include <limits>

#include "skyfork/standalone/placement.h"
#include "skyfork/standalone/preset_file.h"

namespace skyfork::gst {
namespace {

using standalone::PointUnit;
using standalone::Value;

// The host's fraction is the library's percentage over 100.
constexpr double kPercentPerFraction = 100.0;

double Along(const Value& point, Axis axis) {
    return axis == Axis::X ? point.x : point.y;
}

}  // namespace

// Each vector gets one empty slot per parameter, so one index serves them all. The pointer is
// copied rather than moved because later initialisers still read it.
ElementValues::ElementValues(std::shared_ptr<const standalone::Effect> effect)
    : effect_(effect),
      base_(standalone::StartingValues(effect, standalone::Placement::OverClip)),
      whole_(effect->params().size()),
      x_(effect->params().size()),
      y_(effect->params().size()) {}

std::optional<ElementValues::Coordinate>& ElementValues::CoordinateOf(int32_t index, Axis axis) {
    return axis == Axis::X ? x_.at(static_cast<size_t>(index)) : y_.at(static_cast<size_t>(index));
}

const std::optional<ElementValues::Coordinate>& ElementValues::CoordinateOf(int32_t index, Axis axis) const {
    return axis == Axis::X ? x_.at(static_cast<size_t>(index)) : y_.at(static_cast<size_t>(index));
}

void ElementValues::SetWhole(int32_t index, const Value& value) {
    // Throws before the slot is touched, which keeps the former value.
    base_.Check(index, value);
    whole_.at(static_cast<size_t>(index)) = value;
}

void ElementValues::SetAxis(int32_t index, Axis axis, double fraction) {
    const standalone::ParamInfo& p = effect_->params().at(static_cast<size_t>(index));
    // NaN makes both comparisons false, so it needs the separate finite test to be refused.
    if (!std::isfinite(fraction) || fraction < kPointMin || fraction > kPointMax)
        throw standalone::ValueError(
            standalone::FormatReal(fraction) + " for " + p.displayName + (axis == Axis::X ? " X" : " Y") +
            " is outside " + standalone::FormatReal(kPointMin) + " to " + standalone::FormatReal(kPointMax) +
            " of the frame's " + (axis == Axis::X ? "width" : "height"));
    // A fraction of 0.25 is stored as 25 percent.
    CoordinateOf(index, axis) = Coordinate{fraction * kPercentPerFraction, PointUnit::Percent};
}

Value ElementValues::GetWhole(int32_t index) const {
    const std::optional<Value>& set = whole_.at(static_cast<size_t>(index));
    return set ? *set : base_.Get(index);
}

double ElementValues::GetAxis(int32_t index, Axis axis) const {
    const std::optional<Coordinate>& set = CoordinateOf(index, axis);
    const Value& point = base_.Get(index);
    // An explicit coordinate is already in percent, so only a point from the base can need the
    // conversion below.
    const Coordinate held = set ? *set : Coordinate{Along(point, axis), point.unit};
    double percent = held.value;
    if (held.unit != PointUnit::Percent) {
        if (width_ < 1) return std::numeric_limits<double>::quiet_NaN();
        // PointIn takes a whole point, so the number goes in as both x and y and just the wanted
        // axis is read back.
        Value one;
        one.x = one.y = held.value;
        one.unit = held.unit;
        percent = Along(standalone::PointIn(one, PointUnit::Percent, width_, height_), axis);
    }
    return percent / kPercentPerFraction;
}

bool ElementValues::SetPreset(const std::string& path) {
    if (path == presetPath_) return false;
    // Starts afresh so that nothing of the former preset remains, and stays local until reading
    // and applying have succeeded. An exception therefore leaves base_ and presetPath_ as they
    // were.
    standalone::ValueSet base = standalone::StartingValues(effect_, standalone::Placement::OverClip);
    bool animated = false;
    if (!path.empty()) {
        const standalone::Preset preset = standalone::ReadPreset(path);
        base.Apply(preset.values);
        animated = preset.animated();
    }
    base_ = std::move(base);
    presetPath_ = path;
    return animated;
}

void ElementValues::SetFrameSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

standalone::ValueSet ElementValues::ForFrame() const {
    standalone::ValueSet values = base_;
    for (size_t i = 0; i < whole_.size(); ++i) {
        if (whole_[i]) values.Set(static_cast<int32_t>(i), *whole_[i]);
    }
    for (size_t i = 0; i < x_.size(); ++i) {
        if (!x_[i] && !y_[i]) continue;
        // The element's fractions meet a preset's pixels on the frame.
        const int32_t index = static_cast<int32_t>(i);
        // The whole point goes to pixels first, so a coordinate that was not set keeps its place:
        // with only X set, Y is still the preset's or the starting one.
        Value point = standalone::PointIn(values.Get(index), PointUnit::Pixels, width_, height_);
        for (Axis axis : {Axis::X, Axis::Y}) {
            const std::optional<Coordinate>& c = CoordinateOf(index, axis);
            if (!c) continue;
            Value one;
            one.x = one.y = c->value;
            one.unit = c->unit;
            (axis == Axis::X ? point.x : point.y) =
                Along(standalone::PointIn(one, PointUnit::Pixels, width_, height_), axis);
        }
        values.Set(index, point);
    }
    return values;
}

}  // namespace skyfork::gst
