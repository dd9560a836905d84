// skyfork.track's engine: a point followed through a clip by the host
// library's tracker, as `skyfork track` follows it, the positions handed
// back as a numpy array.
#pragma once

#include <pybind11/pybind11.h>

namespace skyfork::python {

void BindTracking(pybind11::module_& m);

}  // namespace skyfork::python
