// What one element holds of the effect's values, as its properties set them:
// the values it starts from over a clip, a preset's over them, and the
// properties set explicitly over both, whatever their order (GES sets every
// property of a saved project, preset included, in an order of its own). A
// point's X and Y are held apart and meet a preset's point, which may be in
// pixels, when a frame's size is known. Not thread-safe: the element locks around it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "properties.h"
#include "skyfork/standalone/effect.h"

namespace skyfork::gst {

class ElementValues {
public:
    explicit ElementValues(std::shared_ptr<const standalone::Effect> effect);

    // Throw ValueError for a value the parameter does not take, keeping the
    // one before.
    void SetWhole(int32_t index, const standalone::Value& value);
    // A point's coordinate as a fraction of the frame (see properties.h).
    void SetAxis(int32_t index, Axis axis, double fraction);
    // The value a property reads: what was set, else the preset's, else the
    // starting value. A coordinate a preset gives in pixels is converted for
    // the last frame size known, and is NaN before there is one.
    standalone::Value GetWhole(int32_t index) const;
    double GetAxis(int32_t index, Axis axis) const;

    // Reads and applies a preset file ("" for none); ValueError naming the
    // file keeps the values as they were. The same path again reads nothing.
    // True when the preset holds keys or a crawl, which only its values
    // reach here.
    bool SetPreset(const std::string& path);
    const std::string& preset() const { return presetPath_; }

    // The size of the frames to come (1 to kMaxImageSide a side).
    void SetFrameSize(int32_t width, int32_t height);
    // The values for a frame of the last size set, points in its pixels.
    standalone::ValueSet ForFrame() const;

private:
    struct Coordinate {
        double value = 0;
        standalone::PointUnit unit = standalone::PointUnit::Percent;
    };
    std::optional<Coordinate>& CoordinateOf(int32_t index, Axis axis);
    const std::optional<Coordinate>& CoordinateOf(int32_t index, Axis axis) const;

    std::shared_ptr<const standalone::Effect> effect_;
    standalone::ValueSet base_;                            // starting values with the preset's over them
    std::vector<std::optional<standalone::Value>> whole_;  // set explicitly, by index
    std::vector<std::optional<Coordinate>> x_, y_;         // points' coordinates set explicitly
    std::string presetPath_;
    int32_t width_ = 0, height_ = 0;  // 0: no frame yet
};

}  // namespace skyfork::gst
