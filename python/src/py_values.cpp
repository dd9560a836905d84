/*
 * Turns Python arguments into the checked C++ values and texts the host library takes, and
 * parameter values back into Python objects. Assignments checks a name with CheckKnown and hands
 * its value to ValueText, which reads it through Scalar, singly or as a pair, into JSON and lets
 * the library make the text; ToPython goes the other way. WholeNumber is the shared reading of
 * integers, and its callers decide what an overflow means. No state is kept between calls, and
 * code that touches Python objects needs the GIL held.
 */
#include "py_values.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include <pybind11/numpy.h>
#include <nlohmann/json.hpp>

#include "module_limits.h"

namespace py = pybind11;

namespace skyfork::python {
namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string TypeName(const py::handle& value) {
    return py::str(py::type::of(value).attr("__qualname__")).cast<std::string>();
}

// One JSON value of a preset: number, true/false or text. A numpy array is
// no scalar (its __index__ would raise numpy's own error), except one of no
// dimensions, which stands for its one value.
nlohmann::ordered_json Scalar(const py::handle& value, bool& ok) {
    if (py::isinstance<py::array>(value)) {
        if (py::reinterpret_borrow<py::array>(value).ndim() != 0) {
            ok = false;
            return nullptr;
        }
        return Scalar(value.attr("item")(), ok);
    }
    ok = true;
    if (py::isinstance<py::bool_>(value) || py::isinstance(value, py::module_::import("numpy").attr("bool_")))
        return value.cast<bool>();
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // numpy.float64 derives from Python's float but numpy.float32 does not, hence the second test.
    if (PyFloat_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("floating")))
        return value.cast<double>();
    int64_t number = 0;
    bool overflow = false;
    // The clamped number keeps its sign through an overflow, which serves below: 2**70 goes on as
    // the double 1.18e21, while -10**400 fits no double and becomes the lowest finite one.
    if (WholeNumber(value, number, overflow)) {
        if (!overflow) return number;
        // Far outside every parameter's range: as a real number, the parameter
        // refuses it and says what it takes. Past a double, as the largest.
        const double real = PyLong_AsDouble(py::int_(py::reinterpret_borrow<py::object>(value)).ptr());
        if (real == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return number < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        }
        return real;
    }
    ok = false;
    return nullptr;
}

}  // namespace

// Bounds the length of error messages: up to 40 bytes stay whole, a longer text keeps its first 20
// and last 8, so the 51 digits of 10**50 shrink to 31 characters.
std::string ShortRepr(const py::handle& value) {
    std::string text = py::repr(value).cast<std::string>();
    return text.size() > 40 ? text.substr(0, 20) + "..." + text.substr(text.size() - 8) : text;
}

// Gives false for what is no integer, leaving both outputs untouched, and true otherwise. Having
// __index__ is the test, so numpy integers pass and 3.0 does not; bool has __index__ too and is
// turned away by name.
bool WholeNumber(const py::handle& value, int64_t& number, bool& overflow) {
    if (!PyIndex_Check(value.ptr()) || py::isinstance<py::bool_>(value)) return false;
    const py::int_ whole(py::reinterpret_borrow<py::object>(value));
    int sign = 0;
    const long long n = PyLong_AsLongLongAndOverflow(whole.ptr(), &sign);
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    overflow = sign != 0;
    // Input past 64 bits is clamped towards its sign: 2**63 gives INT64_MAX with overflow set,
    // while -2**63 still fits.
    number = sign > 0 ? INT64_MAX : sign < 0 ? INT64_MIN : static_cast<int64_t>(n);
    return true;
}

int IntArgument(const py::handle& value, const char* name, int lo, int hi) {
    int64_t number = 0;
    bool overflow = false;
    if (!WholeNumber(value, number, overflow))
        throw py::type_error(std::string(name) + " must be a whole number; got " + TypeName(value));
    // Both limits are inclusive. An upper limit of INT32_MAX is worded as none, so lo 0 reads "0
    // or more"; 9 against 1 to 8 reads "must be 1 to 8; got 9".
    if (overflow || number < lo || number > hi)
        throw py::value_error(std::string(name) + " must be " +
                              (hi == INT32_MAX ? std::to_string(lo) + " or more"
                                               : std::to_string(lo) + " to " + std::to_string(hi)) +
                              "; got " + ShortRepr(value));
    return static_cast<int>(number);
}

// Text is refused even when it spells a number, as str has no __float__, whereas a Decimal passes.
// NaN and infinity come back as they are, so a caller with limits has to test for them.
double RealArgument(const py::handle& value, const char* name) {
    if (py::isinstance<py::bool_>(value) ||
        (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr()) && !py::hasattr(value, "__float__")))
        throw py::type_error(std::string(name) + " must be a number; got " + TypeName(value));
    const double real = PyFloat_AsDouble(value.ptr());
    // -1.0 is a legal value too, so a pending error decides. It comes from input such as 10**400
    // and must be cleared first, because ShortRepr calls into Python again.
    if (real == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error(std::string(name) + " is far out of range; got " + ShortRepr(value));
    }
    return real;
}

std::string KeywordOf(const std::string& name) {
    std::string keyword;
    bool gap = false;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // A run of other characters becomes one underscore, written when the next letter or
            // digit arrives, so none leads or trails: in "Min. Forkdistance" the dot and the space
            // both set gap, and F then writes a single underscore, giving min_forkdistance.
            if (gap && !keyword.empty()) keyword += '_';
            keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return keyword;
}

std::string NameOfKeyword(const standalone::Effect& effect, const std::string& keyword) {
    for (const standalone::ParamInfo& info : effect.params()) {
        if (!info.holdsValue) continue;
        if (KeywordOf(info.displayName) == keyword || KeywordOf(info.name) == keyword)
            return info.displayName;
        for (const std::string& label : effect.LabelsOf(info.index))
            if (KeywordOf(label) == keyword) return label;
    }
    // An unmatched keyword is no error here: "outer_radus" comes back as "outer radus", left for a
    // later lookup of the name to refuse in readable form.
    std::string spaced = keyword;
    for (char& c : spaced)
        if (c == '_') c = ' ';
    return spaced;
}

// Changes the type of the exception, not its text: RegisterErrors maps UnknownName to
// UnknownParameterError, where a standalone::ValueError would reach Python as ValueError.
int32_t FindParam(const standalone::ValueSet& values, const std::string& name) {
    try {
        return values.Find(name);
    } catch (const standalone::ValueError& e) {
        throw UnknownName(e.what());
    }
}

// The pointer goes into the effect's own list, so it must not be freed. Null means the kind is
// unknown, and ValueText then skips its check of True and False.
const standalone::ParamInfo* ParamNamed(const standalone::ValueSet& values, const std::string& name) {
    try {
        return &values.effect().params().at(static_cast<size_t>(values.Find(name)));
    } catch (const standalone::ValueError&) {
        return nullptr;  // a label of another lightning type: a point
    }
}

void CheckKnown(const standalone::ValueSet& values, const std::string& name) {
    try {
        values.Find(name);
    } catch (const standalone::ValueError& e) {
        // Reached when Find has refused the name. A label that belongs to another lightning type
        // is still let through, because the same batch of values may switch the type.
        for (const standalone::ParamInfo& info : values.effect().params())
            for (const std::string& label : values.effect().LabelsOf(info.index))
                if (SameNoCase(label, name)) return;
        throw UnknownName(e.what());
    }
}

namespace {

// Any sequence of two (a tuple, a list, a numpy array of shape (2,), an
// array.array...), but no text: a string of two characters is no point.
bool IsPair(const py::handle& value) {
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
        PyByteArray_Check(value.ptr()) || !PySequence_Check(value.ptr()))
        return false;
    // A (2, 2) array also has length 2, but its items are rows.
    if (py::isinstance<py::array>(value) && py::reinterpret_borrow<py::array>(value).ndim() != 1)
        return false;
    const Py_ssize_t size = PySequence_Size(value.ptr());
    if (size < 0) {
        PyErr_Clear();
        return false;
    }
    return size == 2;
}

}  // namespace

std::string ValueText(const std::string& name, const py::handle& value, const std::string& origin,
                      const standalone::ParamInfo* param) {
    bool ok = false;
    nlohmann::ordered_json json = Scalar(value, ok);
    if (!ok && IsPair(value)) {
        json = nlohmann::ordered_json::array();
        py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
        ok = true;
        // Scalar sets ok anew for each half, and the loop stops at the first bad one. A boolean
        // half is refused as well, so (True, 5) is a TypeError, while ("45%", "5%") becomes a JSON
        // array of two strings.
        for (size_t i = 0; i < 2 && ok; ++i) {
            nlohmann::ordered_json part = Scalar(pair[i], ok);
            if (ok && part.is_boolean()) ok = false;
            json.push_back(std::move(part));
        }
    }
    if (!ok)
        throw py::type_error(origin + ": the value of \"" + name +
                             "\" must be a number, True or False, a string, or an (x, y) pair; got " +
                             TypeName(value));
    // True and False are a checkbox's; elsewhere they would read as the text "on".
    if (json.is_boolean() && param != nullptr && param->kind != standalone::ParamKind::Checkbox)
        throw py::type_error(origin + ": \"" + param->displayName + "\" is a " +
                             standalone::KindName(param->kind) + ", which takes " +
                             (param->kind == standalone::ParamKind::Point   ? "an (x, y) pair"
                              : param->kind == standalone::ParamKind::Popup ? "an item's name or number"
                              : param->kind == standalone::ParamKind::Color ? "a colour such as \"#3250FF\""
                                                                            : "a number") +
                             "; True and False are for checkboxes");
    return standalone::PresetValueText(name, json, origin);
}

std::vector<standalone::Assignment> Assignments(const standalone::ValueSet& values,
                                                const std::vector<std::pair<std::string, py::object>>& pairs,
                                                const std::string& origin) {
    std::vector<standalone::Assignment> list;
    for (const auto& [name, value] : pairs) {
        // Comes before the value is looked at, so a misspelt name is reported as such even when
        // its value is bad too. Names are judged by the present state of `values`, not by earlier
        // pairs of the list, and a throw discards the list so far.
        CheckKnown(values, name);
        list.push_back({name, ValueText(name, value, origin, ParamNamed(values, name)), origin});
    }
    return list;
}

py::object ToPython(const standalone::ValueSet& values, int32_t index, const standalone::Value& value) {
    const standalone::ParamInfo& info = values.effect().params().at(static_cast<size_t>(index));
    switch (info.kind) {
        case standalone::ParamKind::Popup: {
            // Items count from 1, so 1 is items[0]. A number beyond the list comes back as an int
            // instead of a name.
            size_t item = static_cast<size_t>(value.number);
            if (item >= 1 && item <= info.items.size()) return py::str(info.items[item - 1]);
            return py::int_(static_cast<int64_t>(value.number));
        }
        case standalone::ParamKind::Point:
            // The percent sign carries the unit: 45 and 5 become ("45%", "5%"), a pair of strings
            // that ValueText takes back.
            if (value.unit == standalone::PointUnit::Percent)
                return py::make_tuple(standalone::FormatReal(value.x) + "%",
                                      standalone::FormatReal(value.y) + "%");
            return py::make_tuple(value.x, value.y);
        case standalone::ParamKind::Integer:
            return py::int_(static_cast<int64_t>(value.number));
        case standalone::ParamKind::Checkbox:
            return py::bool_(value.number != 0);
        case standalone::ParamKind::Color:
            // Colours hold no keys: the value is the set's own.
            return py::str(values.Text(index));
        default:
            return py::float_(value.number);
    }
}

standalone::FrameRange FramesFromPython(const py::handle& frames) {
    const std::string forms = "frames must be a frame number, a range of step 1 or \"A-B\"";
    if (py::isinstance<py::str>(frames)) return standalone::ParseFrameRange(frames.cast<std::string>());
    int64_t start = 0, stop = 0, step = 0;
    bool startOver = false, stopOver = false, stepOver = false;
    if (py::isinstance(frames, py::module_::import("builtins").attr("range"))) {
        WholeNumber(frames.attr("start"), start, startOver);
        WholeNumber(frames.attr("stop"), stop, stopOver);
        WholeNumber(frames.attr("step"), step, stepOver);
        // This also settles an overflow of start or step: a huge start is clamped to INT64_MAX,
        // which stop cannot exceed, and a clamped step is not 1. A start far below zero is caught
        // by the next test.
        if (step != 1 || stop <= start)
            throw py::value_error(forms + "; got the empty or stepped " + ShortRepr(frames));
        // The renderer's frames: 0 to what its "A-B" takes.
        if (start < 0 || stopOver || stop - 1 > kMaxFrame)
            throw py::value_error("frames must be 0 to " + std::to_string(kMaxFrame) + "; got " +
                                  ShortRepr(frames));
        // Python's stop is excluded, the end of a FrameRange included: range(0, 10) becomes 0 to
        // 9.
        return standalone::FrameRange{static_cast<int>(start), static_cast<int>(stop - 1)};
    }
    if (WholeNumber(frames, start, startOver)) {
        if (startOver || start < 0 || start > kMaxFrame)
            throw py::value_error("frames must be 0 to " + std::to_string(kMaxFrame) + "; got " +
                                  ShortRepr(frames));
        return standalone::FrameRange{static_cast<int>(start), static_cast<int>(start)};
    }
    throw py::type_error(forms + "; got " + TypeName(frames));
}

// Brings the accepted forms to one text, which ShutterFromPython has parsed in one place: 8 gives
// "8", (8, 0.5) gives "8:0.5", and a string goes on unchecked. The count is limited here, the
// shutter fraction is not.
std::string ShutterText(const py::handle& value) {
    if (value.is_none()) return "";
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    const int limit = kMaxMotionSamples;
    if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
        const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
        if (pair.size() != 2)
            throw py::type_error("motion_blur must be N, (N, shutter) or \"N:SHUTTER\"; got " +
                                 ShortRepr(value));
        const int samples = IntArgument(pair[0], "motion_blur's renders per frame", 1, limit);
        // repr gives the shortest text that reads back as the same double.
        const std::string shutter = py::repr(py::float_(RealArgument(pair[1], "motion_blur's shutter")));
        return std::to_string(samples) + ":" + shutter;
    }
    return std::to_string(IntArgument(value, "motion_blur", 1, limit));
}

standalone::Shutter ShutterFromPython(const py::handle& value) {
    const std::string text = ShutterText(value);
    return text.empty() ? standalone::Shutter{} : standalone::ParseShutter(text);
}

}  // namespace skyfork::python
