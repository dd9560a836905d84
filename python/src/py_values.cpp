/*
 * Carries parameter names, values and frame ranges between Python and the renderer. On the way in,
 * Assignments checks each name and has ValueText turn the object into JSON and then into preset
 * text, so Python values and preset files share one reading. On the way out, ToPython picks a
 * Python form by the parameter's kind. Nothing here alters a ValueSet: callers get texts, indexes
 * or lists and apply them themselves. Functions that touch Python objects need the GIL.
 */
#include "py_values.h"

#include <cctype>
#include <cstdint>

#include <pybind11/numpy.h>
#include <nlohmann/json.hpp>

namespace py = pybind11;

namespace skyfork::python {
namespace {

// Compares byte by byte. The casts matter because tolower is undefined for a negative char.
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

// One JSON value of a preset: number, true/false or text.
nlohmann::ordered_json Scalar(const py::handle& value, bool& ok) {
    ok = true;
    // Must come before the integer test: Python's bool is a kind of int, and True would otherwise
    // become 1.
    if (py::isinstance<py::bool_>(value) || py::isinstance(value, py::module_::import("numpy").attr("bool_")))
        return value.cast<bool>();
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // numpy.float64 derives from float, but float32 and float16 do not, hence the second test.
    if (PyFloat_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("floating")))
        return value.cast<double>();
    if (PyIndex_Check(value.ptr()))
        return py::int_(py::reinterpret_borrow<py::object>(value)).cast<int64_t>();
    ok = false;
    return nullptr;
}

}  // namespace

// A gap is only noted, and written when the next letter or digit arrives, so runs shrink to one
// underscore and none leads or trails. In "Min. Forkdistance" the dot and the space set `gap`
// once, and F adds "_f": "min_forkdistance".
std::string KeywordOf(const std::string& name) {
    std::string keyword;
    bool gap = false;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !keyword.empty()) keyword += '_';
            keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return keyword;
}

// The first match in declaration order wins. A matched label is returned as the label, not as the
// display name.
std::string NameOfKeyword(const standalone::Effect& effect, const std::string& keyword) {
    for (const standalone::ParamInfo& info : effect.params()) {
        if (!info.holdsValue) continue;
        if (KeywordOf(info.displayName) == keyword || KeywordOf(info.name) == keyword)
            return info.displayName;
        for (const std::string& label : effect.LabelsOf(info.index))
            if (KeywordOf(label) == keyword) return label;
    }
    // No match is not an error here: the guess goes back with spaces, "outer_radus" as "outer
    // radus", for the later name check to refuse.
    std::string spaced = keyword;
    for (char& c : spaced)
        if (c == '_') c = ' ';
    return spaced;
}

int32_t FindParam(const standalone::ValueSet& values, const std::string& name) {
    try {
        return values.Find(name);
    } catch (const standalone::ValueError& e) {
        // Retyped so that Python sees UnknownParameterError rather than ValueError; the message is
        // kept.
        throw UnknownName(e.what());
    }
}

void CheckKnown(const standalone::ValueSet& values, const std::string& name) {
    try {
        values.Find(name);
    } catch (const standalone::ValueError& e) {
        // A label that Find refuses now may become valid once the same source sets Lightning Type,
        // so labels of every type pass.
        for (const standalone::ParamInfo& info : values.effect().params())
            for (const std::string& label : values.effect().LabelsOf(info.index))
                if (SameNoCase(label, name)) return;
        throw UnknownName(e.what());
    }
}

std::string ValueText(const std::string& name, const py::handle& value, const std::string& origin) {
    bool ok = false;
    nlohmann::ordered_json json = Scalar(value, ok);
    if (!ok &&
        (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value) ||
         py::isinstance<py::array>(value)) &&
        py::len(value) == 2) {
        json = nlohmann::ordered_json::array();
        py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
        ok = true;
        for (size_t i = 0; i < 2 && ok; ++i) {
            nlohmann::ordered_json part = Scalar(pair[i], ok);
            // (True, 5) is refused rather than read as a coordinate of 1.
            if (ok && part.is_boolean()) ok = false;
            json.push_back(std::move(part));
        }
    }
    if (!ok)
        throw py::type_error(origin + ": the value of \"" + name +
                             "\" must be a number, True or False, a string, or an (x, y) pair; got " +
                             TypeName(value));
    return standalone::PresetValueText(name, json, origin);
}

std::vector<standalone::Assignment> Assignments(const standalone::ValueSet& values,
                                                const std::vector<std::pair<std::string, py::object>>& pairs,
                                                const std::string& origin) {
    std::vector<standalone::Assignment> list;
    for (const auto& [name, value] : pairs) {
        // Checked before the value, so a wrong name is reported as such even if its value is bad
        // too.
        CheckKnown(values, name);
        list.push_back({name, ValueText(name, value, origin), origin});
    }
    return list;
}

py::object ToPython(const standalone::ValueSet& values, int32_t index, const standalone::Value& value) {
    const standalone::ParamInfo& info = values.effect().params().at(static_cast<size_t>(index));
    switch (info.kind) {
        case standalone::ParamKind::Popup: {
            // Popup numbers start at 1, so number 2 is items[1]; a number outside the list comes
            // back as an int.
            size_t item = static_cast<size_t>(value.number);
            if (item >= 1 && item <= info.items.size()) return py::str(info.items[item - 1]);
            return py::int_(static_cast<int64_t>(value.number));
        }
        case standalone::ParamKind::Point:
            // Percentages become strings such as "45%", so the unit survives when the pair is read
            // back.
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

cli::FrameRange FramesFromPython(const py::handle& frames) {
    const std::string forms = "frames must be a frame number, a range of step 1 or \"A-B\"";
    if (py::isinstance<py::str>(frames)) return cli::ParseFrameRange(frames.cast<std::string>());
    if (py::isinstance(frames, py::module_::import("builtins").attr("range"))) {
        int64_t start = frames.attr("start").cast<int64_t>(), stop = frames.attr("stop").cast<int64_t>();
        if (frames.attr("step").cast<int64_t>() != 1 || stop <= start)
            throw py::value_error(forms + "; got the empty or stepped " +
                                  py::repr(frames).cast<std::string>());
        // Python's stop is exclusive and FrameRange's last frame is not: range(0, 50) becomes 0 to
        // 49.
        if (start < 0 || stop - 1 > INT32_MAX)
            throw py::value_error("frames must be 0 or more; got " + py::repr(frames).cast<std::string>());
        return cli::FrameRange{static_cast<int>(start), static_cast<int>(stop - 1)};
    }
    // Without the bool test, True would pass as frame 1.
    if (PyIndex_Check(frames.ptr()) && !py::isinstance<py::bool_>(frames)) {
        int64_t frame = py::int_(py::reinterpret_borrow<py::object>(frames)).cast<int64_t>();
        if (frame < 0 || frame > INT32_MAX)
            throw py::value_error("frames must be 0 or more; got " + std::to_string(frame));
        return cli::FrameRange{static_cast<int>(frame), static_cast<int>(frame)};
    }
    throw py::type_error(forms + "; got " + TypeName(frames));
}

}  // namespace skyfork::python
