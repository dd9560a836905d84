// numpy arrays as the front-end API's RGBA views. Layers: uint8 RGBA read in
// place when its pixels are packed (rows may be any distance apart); uint8
// RGBA of other strides, uint8 RGB, uint16 and float32 RGBA and RGB copied
// into RGBA first. Frames of uint8 layers are rendered straight into a new
// (H, W, 4) uint8 array, or into a caller's `out`; deep layers (uint16,
// float32) give deep frames of their own type.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/exr_file.h"
#include "skyfork/standalone/pixels.h"

namespace skyfork::python {

// A layer ready to render: a view of the caller's array (kept alive by
// `array`) or of `converted`.
// The order of an array's channels: as numpy, Pillow and matplotlib hold
// them (RGB, RGBA) or as OpenCV does (BGR, BGRA). Frames come back in the
// layer's order: RGBA, or BGRA for the OpenCV ones.
enum class Channels { Rgb, Bgr };
// "rgba", "rgb", "bgra" or "bgr" for an array of `count` channels (0: no
// array, a transparent layer of either order). Throws value_error.
Channels ChannelsFromPython(const pybind11::handle& text, int count);

struct Layer {
    enum class Type { Transparent, Uint8, Uint16, Float32 };
    Channels order = Channels::Rgb;
    pybind11::object array;
    Type type = Type::Transparent;
    const void* data = nullptr;
    int32_t width = 0, height = 0, channels = 4;
    ptrdiff_t strides[3] = {0, 0, 0};  // bytes: rows, pixels, channels
    standalone::RgbaImage converted;
    standalone::ConstRgbaView view;
};

// Checks the array's type and shape under the GIL; throws pybind11::type_error
// saying what was given, pybind11::value_error for a side outside 1 to 16384.
Layer LayerFromArray(const pybind11::handle& object);
// Makes the view, converting where needed. Needs no GIL (the array is kept).
void PrepareLayer(Layer& layer);
// A transparent width x height layer.
Layer TransparentLayer(int32_t width, int32_t height);

// A uint16 or float32 layer: more than the effect's 8 bits a channel, kept.
inline bool IsDeep(const Layer& layer) {
    return layer.type == Layer::Type::Uint16 || layer.type == Layer::Type::Float32;
}
// A deep layer's pixels as the host library's plates, RGBA whatever the
// array's order, RGB opaque: uint16 as 16-bit values, float32 as floats.
// Need no GIL.
standalone::DeepImage DeepPlate(const Layer& layer);
standalone::ExrImage FloatPlate(const Layer& layer);

// Where a deep frame goes: a new (height, width, 4) array of the layer's
// type, or the caller's out of that type, shape and packed pixels. Throws
// type_error or value_error. The pixels are written by WriteDeepFrame (no GIL).
struct DeepFrame {
    pybind11::object array;
    void* data = nullptr;
    ptrdiff_t rowBytes = 0;
};
DeepFrame DeepOutput(const Layer& layer, const pybind11::object& out, int32_t width, int32_t height);
void WriteDeepFrame(const standalone::DeepImage& image, const DeepFrame& frame, Channels order);
void WriteDeepFrame(const standalone::ExrImage& image, const DeepFrame& frame, Channels order);

// The caller's output array for a width x height frame: uint8, (height,
// width, 4), pixels packed, writable. Throws type_error or value_error.
standalone::RgbaView OutputView(const pybind11::handle& object, int32_t width, int32_t height,
                                Channels order = Channels::Rgb);
// A new (height, width, 4) uint8 array for a frame, not yet filled.
pybind11::array_t<uint8_t> NewFrame(int32_t width, int32_t height);

}  // namespace skyfork::python
