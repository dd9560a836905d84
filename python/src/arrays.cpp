/*
 * Carries images between numpy arrays and the renderer's own image types. LayerFromArray checks an
 * array and records where its pixels lie without copying them; PrepareLayer then gives the layer
 * its 8-bit view, while DeepPlate and FloatPlate copy 16-bit or float values into plates. These
 * three read the layer's order, so a BGR order has to be set before they run. On the way back
 * DeepOutput and OutputView check the caller's destination, and WriteDeepFrame fills a deep one. A
 * wrong kind of array raises TypeError, wrong sides ValueError.
 */
#include "arrays.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "module_limits.h"
#include "skyfork/standalone/errors.h"

namespace py = pybind11;

namespace skyfork::python {
namespace {

const char* const kLayerForms =
    "an array of shape (height, width, 4) RGBA or (height, width, 3) RGB, uint8 (0 to 255), "
    "uint16 (0 to 65535) or float32 (0 to 1, straight alpha)";

// Names what the caller passed, for the error messages: the type's name for anything but an array,
// otherwise text such as "uint8 array of shape (1080, 1920, 4)".
std::string Describe(const py::handle& object) {
    if (!py::isinstance<py::array>(object))
        return py::str(py::type::of(object).attr("__qualname__")).cast<std::string>();
    py::array array = py::reinterpret_borrow<py::array>(object);
    std::string shape = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i)
        shape += (i ? ", " : "") + std::to_string(array.shape(i));
    // Python writes a tuple of one with a trailing comma, so a flat array of 5 reads "(5,)".
    shape += array.ndim() == 1 ? ",)" : ")";
    return py::str(array.dtype()).cast<std::string>() + " array of shape " + shape;
}

std::string SideText(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Takes 64-bit sides so that numpy's own dimensions are checked before anyone narrows them to
// int32_t. An empty array fails here too, as a side of 0.
void CheckSides(int64_t width, int64_t height, const char* what) {
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        throw py::value_error(std::string(what) + " is " + SideText(width, height) +
                              " pixels; each side must be 1 to " + std::to_string(kMaxImageSide));
}

// For example 0.25 gives 63.75 and so 64, and 0.5 gives 127.5, which lround takes away from zero
// to 128.
uint8_t FromUnit(float value) {
    // NaN counts as 0; the rest is clamped to 0-1 and rounded to the nearest step.
    if (!(value > 0.0f)) return 0;
    // Infinity ends here as well, so lround only sees values between 0 and 1 times 255.
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(static_cast<double>(value) * 255.0));
}

}  // namespace

// None means RGB order whatever the count. The result tells only whether red and blue are swapped:
// "bgra" and "bgr" both give Bgr, and whether there is alpha is left to the layer's channel count.
Channels ChannelsFromPython(const py::handle& text, int count) {
    if (text.is_none()) return Channels::Rgb;
    const std::string forms = count == 3   ? "\"rgb\" or \"bgr\" (OpenCV's order) for this 3-channel layer"
                              : count == 4 ? "\"rgba\" or \"bgra\" (OpenCV's order) for this 4-channel layer"
                                           : "\"rgba\" or \"bgra\" (OpenCV's order)";
    if (!py::isinstance<py::str>(text))
        throw py::type_error("channels must be " + forms + "; got " +
                             py::str(py::type::of(text).attr("__qualname__")).cast<std::string>());
    const std::string name = text.cast<std::string>();
    const bool three = name == "rgb" || name == "bgr", four = name == "rgba" || name == "bgra";
    // The name has to fit the count: "bgr" with 4 channels is refused, and so is "bgra" with 3.
    // Any count other than 3 takes the four-letter names.
    if ((!three && !four) || (count == 3 && !three) || (count != 3 && !four))
        throw py::value_error("channels must be " + forms + "; got \"" + name.substr(0, 16) + "\"");
    // One letter is enough, as only the four accepted names get this far.
    return name[0] == 'b' ? Channels::Bgr : Channels::Rgb;
}

// The type must match exactly, with no conversion: float64 is refused, and so is uint16 in the
// other byte order. Strides are taken as they come, so slices and flipped arrays are accepted here
// and sorted out when the pixels are read.
Layer LayerFromArray(const py::handle& object) {
    if (!py::isinstance<py::array>(object))
        throw py::type_error(std::string("layer must be ") + kLayerForms + "; got " + Describe(object) +
                             " (numpy.asarray() turns a Pillow image into one)");
    py::array array = py::reinterpret_borrow<py::array>(object);
    Layer layer;
    if (array.dtype().equal(py::dtype::of<uint8_t>()))
        layer.type = Layer::Type::Uint8;
    else if (array.dtype().equal(py::dtype::of<uint16_t>()))
        layer.type = Layer::Type::Uint16;
    else if (array.dtype().equal(py::dtype::of<float>()))
        layer.type = Layer::Type::Float32;
    else
        throw py::type_error(std::string("layer must be ") + kLayerForms + "; got " + Describe(object));
    // The number of dimensions is tested first because shape(2) exists only on an array with
    // three.
    if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4))
        throw py::type_error(std::string("layer must be ") + kLayerForms + "; got " + Describe(object));
    // numpy puts height first, so shape(1) is the width. This has to come before the casts to
    // int32_t below.
    CheckSides(array.shape(1), array.shape(0), "the layer");
    // Keeps a reference to the array, because data points into its memory and must not outlive it.
    layer.array = array;
    layer.data = array.data();
    layer.height = static_cast<int32_t>(array.shape(0));
    layer.width = static_cast<int32_t>(array.shape(1));
    layer.channels = static_cast<int32_t>(array.shape(2));
    for (int i = 0; i < 3; ++i)
        layer.strides[i] = array.strides(i);
    return layer;
}

void PrepareLayer(Layer& layer) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(layer.width) * 4;
    const standalone::PixelOrder order =
        layer.order == Channels::Bgr ? standalone::PixelOrder::Bgra : standalone::PixelOrder::Rgba;
    // Packed RGBA or BGRA bytes are viewed in place, without a copy, so the array must stay alive
    // and unchanged while the view is in use. Rows may be padded: at 1920 wide a row needs 7680
    // bytes, and a stride of 8192 passes. A vertically flipped array has a negative row stride and
    // takes the copying path.
    if (layer.type == Layer::Type::Uint8 && layer.channels == 4 && layer.strides[2] == 1 &&
        layer.strides[1] == 4 && layer.strides[0] >= rowBytes) {
        layer.view = {static_cast<const uint8_t*>(layer.data), layer.width, layer.height, layer.strides[0],
                      order};
        return;
    }
    // A Transparent layer has no array to read, so the image already in converted is used as it
    // is.
    if (layer.type != Layer::Type::Transparent) {
        layer.converted.Resize(layer.width, layer.height);
        const auto* base = static_cast<const uint8_t*>(layer.data);
        uint8_t* out = layer.converted.rgba.data();
        for (int32_t y = 0; y < layer.height; ++y) {
            for (int32_t x = 0; x < layer.width; ++x, out += 4) {
                // Strides are in bytes and may be negative. In an array flipped top to bottom,
                // data points at the row that is last in memory and y walks back from it.
                const uint8_t* pixel = base + y * layer.strides[0] + x * layer.strides[1];
                for (int c = 0; c < 4; ++c) {
                    // Three-channel pixels have no fourth value; reading one would land in the
                    // next pixel or past the end of the array.
                    if (c == 3 && layer.channels == 3) {
                        out[c] = 255;
                    } else if (layer.type == Layer::Type::Uint8) {
                        out[c] = pixel[c * layer.strides[2]];
                    } else if (layer.type == Layer::Type::Uint16) {
                        uint16_t value;
                        // memcpy rather than a pointer cast, since numpy allows arrays whose
                        // values are not aligned.
                        std::memcpy(&value, pixel + c * layer.strides[2], sizeof value);
                        out[c] = standalone::Reduce16(value);
                    } else {
                        float value;
                        std::memcpy(&value, pixel + c * layer.strides[2], sizeof value);
                        out[c] = FromUnit(value);
                    }
                }
            }
        }
    }
    // Copied in the array's own order: the view says which.
    layer.view = std::as_const(layer.converted).view();
    // Set after the view is assigned, which would otherwise overwrite it. The view points into
    // converted, so that image must not be resized while the view is in use.
    layer.view.order = order;
}

// The sides are checked before the memory is allocated. The layer has no view until PrepareLayer
// runs.
Layer TransparentLayer(int32_t width, int32_t height) {
    CheckSides(width, height, "size");
    Layer layer;
    layer.width = width;
    layer.height = height;
    layer.converted.Resize(width, height);
    return layer;
}

namespace {

// A deep layer's channel values, RGBA, into plate (4 values a pixel);
// missing alpha is `opaque`.
template <typename Value>
void CopyPlate(const Layer& layer, std::vector<Value>& plate, Value opaque) {
    // Widened before multiplying: 30000 by 30000 by 4 is 3.6 billion, more than an int32_t holds.
    // Unlike PrepareLayer, which keeps the array's order and labels the view, this function always
    // writes RGBA.
    plate.resize(static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height) * 4);
    const auto* base = static_cast<const uint8_t*>(layer.data);
    // Where each of R, G, B, A sits in the array's pixel.
    const int from[4] = {layer.order == Channels::Bgr ? 2 : 0, 1, layer.order == Channels::Bgr ? 0 : 2, 3};
    Value* out = plate.data();
    for (int32_t y = 0; y < layer.height; ++y)
        for (int32_t x = 0; x < layer.width; ++x, out += 4) {
            const uint8_t* pixel = base + y * layer.strides[0] + x * layer.strides[1];
            for (int c = 0; c < 4; ++c) {
                // Values are copied bit for bit, without scaling or clamping. Value must be the
                // array's own type, which nothing here checks.
                if (c == 3 && layer.channels == 3)
                    out[c] = opaque;
                else
                    std::memcpy(&out[c], pixel + from[c] * layer.strides[2], sizeof(Value));
            }
        }
}

// The way back from CopyPlate: RGBA values go into the frame in the order asked for. The frame
// must have room for width by height pixels of four packed Values; DeepOutput sees to that when
// given the same size and a layer of the same type.
template <typename Value>
void WritePixels(const std::vector<Value>& rgba, int32_t width, int32_t height, const DeepFrame& frame,
                 Channels order) {
    // For BGR, red (c = 0) goes to place 2 and blue (c = 2) to place 0; green and alpha stay where
    // they are.
    const int to[4] = {order == Channels::Bgr ? 2 : 0, 1, order == Channels::Bgr ? 0 : 2, 3};
    const Value* in = rgba.data();
    for (int32_t y = 0; y < height; ++y) {
        // rowBytes counts bytes, so the step is taken on a byte pointer before the cast. This also
        // skips any padding at the end of a row.
        auto* row = reinterpret_cast<Value*>(static_cast<uint8_t*>(frame.data) + y * frame.rowBytes);
        for (int32_t x = 0; x < width; ++x, in += 4)
            for (int c = 0; c < 4; ++c)
                row[x * 4 + to[c]] = in[c];
    }
}

}  // namespace

// Only for a Uint16 layer, as CopyPlate reads two bytes for each channel. Missing alpha becomes
// 65535, full opacity.
standalone::DeepImage DeepPlate(const Layer& layer) {
    standalone::DeepImage plate;
    plate.width = layer.width;
    plate.height = layer.height;
    CopyPlate<uint16_t>(layer, plate.rgba, 65535);
    return plate;
}

// Only for a Float32 layer. Values below 0 or above 1 reach the plate unchanged, where the 8-bit
// path through FromUnit would clamp them.
standalone::ExrImage FloatPlate(const Layer& layer) {
    standalone::ExrImage plate;
    plate.width = layer.width;
    plate.height = layer.height;
    plate.half = false;
    CopyPlate<float>(layer, plate.rgba, 1.0f);
    return plate;
}

// Gives the array a deep frame is written into: uint16 for a Uint16 layer, float32 for any other.
// A new array's memory is not cleared, so the whole frame has to be written before Python sees it.
DeepFrame DeepOutput(const Layer& layer, const py::object& out, int32_t width, int32_t height) {
    const bool wide = layer.type == Layer::Type::Uint16;
    const py::dtype type = wide ? py::dtype::of<uint16_t>() : py::dtype::of<float>();
    const ptrdiff_t item = wide ? 2 : 4;
    DeepFrame frame;
    if (out.is_none()) {
        frame.array =
            wide
                ? py::object(py::array_t<uint16_t>({py::ssize_t(height), py::ssize_t(width), py::ssize_t(4)}))
                : py::object(py::array_t<float>({py::ssize_t(height), py::ssize_t(width), py::ssize_t(4)}));
    } else {
        const std::string wanted = std::string("out must be a writable ") + (wide ? "uint16" : "float32") +
                                   " array of shape (" + std::to_string(height) + ", " +
                                   std::to_string(width) + ", 4) with packed pixels, the type of this layer";
        if (!py::isinstance<py::array>(out)) throw py::type_error(wanted + "; got " + Describe(out));
        py::array array = py::reinterpret_borrow<py::array>(out);
        if (!array.dtype().equal(type) || array.ndim() != 3 || array.shape(2) != 4)
            throw py::type_error(wanted + "; got " + Describe(out));
        if (array.shape(0) != height || array.shape(1) != width)
            throw py::value_error(wanted + "; got " + Describe(out));
        // Pixels must be packed because WritePixels indexes them as x * 4, but rows may be padded.
        // For uint16 at 1920 wide the strides must be 2 and 8, with at least 15360 bytes a row.
        if (array.strides(2) != item || array.strides(1) != 4 * item || array.strides(0) < width * 4 * item)
            throw py::type_error(wanted + "; got one whose pixels are not packed (use numpy.empty)");
        // Checked before mutable_data() below, which would throw an error of its own for a
        // read-only array.
        if (!array.writeable()) throw py::type_error(wanted + "; got a read-only array");
        frame.array = out;
    }
    py::array array = py::reinterpret_borrow<py::array>(frame.array);
    frame.data = array.mutable_data();
    frame.rowBytes = array.strides(0);
    return frame;
}

// The two overloads differ only in the value type, uint16_t here and float below, which
// WritePixels takes from image.rgba. The size comes from the image, so the frame must have been
// made for that same size.
void WriteDeepFrame(const standalone::DeepImage& image, const DeepFrame& frame, Channels order) {
    WritePixels(image.rgba, image.width, image.height, frame, order);
}

void WriteDeepFrame(const standalone::ExrImage& image, const DeepFrame& frame, Channels order) {
    WritePixels(image.rgba, image.width, image.height, frame, order);
}

// The 8-bit counterpart of DeepOutput, for an array the caller supplies. The view only borrows the
// array's memory and holds no reference, so the caller must keep the object alive until the frame
// is written.
standalone::RgbaView OutputView(const py::handle& object, int32_t width, int32_t height, Channels order) {
    const std::string wanted = "out must be a writable uint8 array of shape (" + std::to_string(height) +
                               ", " + std::to_string(width) + ", 4) with packed pixels";
    if (!py::isinstance<py::array>(object)) throw py::type_error(wanted + "; got " + Describe(object));
    py::array array = py::reinterpret_borrow<py::array>(object);
    if (!array.dtype().equal(py::dtype::of<uint8_t>()) || array.ndim() != 3 || array.shape(2) != 4)
        throw py::type_error(wanted + "; got " + Describe(object));
    if (array.shape(0) != height || array.shape(1) != width)
        throw py::value_error(wanted + " for this frame; got " + Describe(object));
    // A row may be longer than width * 4 bytes, and the view carries the real stride. Negative row
    // strides are refused.
    if (array.strides(2) != 1 || array.strides(1) != 4 || array.strides(0) < ptrdiff_t(width) * 4)
        throw py::type_error(wanted + "; got one whose pixels are not packed (use numpy.empty)");
    if (!array.writeable()) throw py::type_error(wanted + "; got a read-only array");
    return {static_cast<uint8_t*>(array.mutable_data()), width, height, array.strides(0),
            order == Channels::Bgr ? standalone::PixelOrder::Bgra : standalone::PixelOrder::Rgba};
}

// The memory is not cleared. Its layout is packed and writable, so it passes OutputView's checks
// for the same width and height.
py::array_t<uint8_t> NewFrame(int32_t width, int32_t height) {
    return py::array_t<uint8_t>({py::ssize_t(height), py::ssize_t(width), py::ssize_t(4)});
}

}  // namespace skyfork::python
