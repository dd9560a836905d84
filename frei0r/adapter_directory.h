// Where the adapter's own shared object lies, for finding the effect beside it.
#pragma once

#include <string>

namespace skyfork::frei0r {

// The directory that holds this adapter's own shared object; "" if unknown.
std::string AdapterDirectory();

}  // namespace skyfork::frei0r
