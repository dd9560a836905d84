// The built editors' descriptions read back: Kdenlive's parameters with
// their attributes, as Kdenlive reads them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "frei0r/support/tools.h"

namespace skyfork::test {

struct KdenliveParam {
    std::map<std::string, std::string> attrs;  // type, name, default, min, max, factor, offset, ...
    std::vector<std::string> labels;           // a list's paramlistdisplay
    std::string title;                         // <name>
    double Number(const std::string& attr, double fallback = 0) const;
};

std::map<std::string, std::string> Attributes(const std::string& tagText);
std::vector<KdenliveParam> KdenliveParams(const std::string& xml);

}  // namespace skyfork::test
