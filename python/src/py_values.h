// Parameter values as Python holds them, turned into the renderer's own forms
// (a preset's JSON values) so that the front-end API parses and checks them,
// and read back as Python values. Names: display names in any case as the
// renderer takes them, or keyword names (lowercase, every run of other
// characters an underscore: min_forkdistance, outer_radius).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/motion_blur.h"

namespace skyfork::python {

// A name no parameter answers to; raised as skyfork.UnknownParameterError (a KeyError).
class UnknownName : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Min. Forkdistance" -> "min_forkdistance".
std::string KeywordOf(const std::string& name);
// The display name or label a keyword stands for; the keyword itself if none.
std::string NameOfKeyword(const standalone::Effect& effect, const std::string& keyword);

// The index of a parameter by name; throws UnknownName with the closest names.
int32_t FindParam(const standalone::ValueSet& values, const std::string& name);
// Throws UnknownName unless some parameter answers to name under some value
// of the others (the second point's labels), for names applied together.
void CheckKnown(const standalone::ValueSet& values, const std::string& name);

// The renderer's text for a Python value (True, 75, "Strike", (960, 40),
// ("45%", "5%"), "#3250FF"). Throws pybind11::type_error for other types.
// True and False only for a checkbox, when param says which parameter it is.
std::string ValueText(const std::string& name, const pybind11::handle& value, const std::string& origin,
                      const standalone::ParamInfo* param = nullptr);
// The parameter name answers to now, or null (a label of another type).
const standalone::ParamInfo* ParamNamed(const standalone::ValueSet& values, const std::string& name);

// name -> value pairs as one source of assignments (Lightning Type first, as
// the renderer applies a preset).
std::vector<standalone::Assignment> Assignments(
    const standalone::ValueSet& values, const std::vector<std::pair<std::string, pybind11::object>>& pairs,
    const std::string& origin);

// A value as Python shows it: popup item text, float or int, bool, "#RRGGBB",
// (x, y) pixels or ("x%", "y%").
pybind11::object ToPython(const standalone::ValueSet& values, int32_t index, const standalone::Value& value);

// A Python int (or an object with __index__, never a bool) as a C integer,
// however large it is: false when it is not one, else true with overflow
// set when it lies outside int64_t (value is then INT64_MIN or INT64_MAX).
bool WholeNumber(const pybind11::handle& value, int64_t& number, bool& overflow);

// A whole-number argument named name that must lie in lo..hi: TypeError for
// another type, ValueError naming it and the range for any other number,
// 2**64 or -10**30 included.
int IntArgument(const pybind11::handle& value, const char* name, int lo, int hi);

// A real-number argument named name: TypeError for another type,
// ValueError naming it for an int too large for a double.
double RealArgument(const pybind11::handle& value, const char* name);

// repr(value), shortened in the middle past 40 characters (a huge int).
std::string ShortRepr(const pybind11::handle& value);

// Frames first to last from a frame number, a range of step 1 (range(0, 48)
// is 0 to 47) or the renderer's "A-B". Throws type_error or value_error
// (standalone::ValueError for a malformed "A-B").
standalone::FrameRange FramesFromPython(const pybind11::handle& frames);

// Motion blur as a Python value: None (none), N renders per frame,
// (N, shutter), or the renderer's "N" or "N:SHUTTER"; the text form of each
// for the renderer ("" for None). Throws type_error, or ValueError for a
// value ParseShutter refuses.
std::string ShutterText(const pybind11::handle& value);
standalone::Shutter ShutterFromPython(const pybind11::handle& value);

// An argument documented as an int but taken as any object, so that one of
// another type or of any size reaches IntArgument and its message.
struct IntLike {
    pybind11::object value;
};

}  // namespace skyfork::python

namespace pybind11::detail {
template <>
struct type_caster<skyfork::python::IntLike> {
    PYBIND11_TYPE_CASTER(skyfork::python::IntLike, const_name("int"));
    bool load(handle source, bool) {
        value.value = reinterpret_borrow<object>(source);
        return true;
    }
    static handle cast(const skyfork::python::IntLike& given, return_value_policy, handle) {
        return given.value.inc_ref();
    }
};
}  // namespace pybind11::detail
