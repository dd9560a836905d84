// Where the adapter looks for the effect library. Called once per process,
// from whichever thread first needs the effect.
#pragma once

#include <string>
#include <vector>

namespace skyfork::frei0r {

// The places to try, in order: $SKYFORK_PLUGIN alone when it is set and not
// empty; otherwise libskyfork.so beside the adapter, one level up (an
// installed lib/frei0r-1/skyfork.so beside lib/libskyfork.so), in ../lib (the
// build tree: frei0r-1/ beside lib/), and the library directory of the
// installation.
std::vector<std::string> LibraryCandidates(const char* envValue, const std::string& adapterDir,
                                           const std::string& installLibDir);

// The directory that holds this adapter's own shared object; "" if unknown.
std::string AdapterDirectory();

}  // namespace skyfork::frei0r
