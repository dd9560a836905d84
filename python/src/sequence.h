// render_sequence's engine: the renderer's own sequence writer (files named,
// checked, written and kept exactly as `skyfork render` does), driven from
// Python with a progress callback and Ctrl-C.
#pragma once

#include <pybind11/pybind11.h>

namespace skyfork::python {

void BindSequence(pybind11::module_& m);

}  // namespace skyfork::python
