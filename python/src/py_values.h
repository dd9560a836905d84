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

#include "frames.h"
#include "skyfork/standalone/effect.h"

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
std::string ValueText(const std::string& name, const pybind11::handle& value, const std::string& origin);

// name -> value pairs as one source of assignments (Lightning Type first, as
// the renderer applies a preset).
std::vector<standalone::Assignment> Assignments(
    const standalone::ValueSet& values, const std::vector<std::pair<std::string, pybind11::object>>& pairs,
    const std::string& origin);

// A value as Python shows it: popup item text, float or int, bool, "#RRGGBB",
// (x, y) pixels or ("x%", "y%").
pybind11::object ToPython(const standalone::ValueSet& values, int32_t index, const standalone::Value& value);

// Frames first to last from a frame number, a range of step 1 (range(0, 48)
// is 0 to 47) or the renderer's "A-B". Throws type_error or value_error
// (cli::UsageError for a malformed "A-B").
cli::FrameRange FramesFromPython(const pybind11::handle& frames);

}  // namespace skyfork::python
