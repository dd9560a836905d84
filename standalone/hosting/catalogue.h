// A translation catalogue: string-table keys mapped to the texts to show.
#pragma once

#include <map>
#include <string>

namespace skyfork::standalone {

struct Catalogue {
    std::map<std::string, std::string> texts;
};

// Throws HostError naming source and the reason when json is not an object
// whose values are all strings.
Catalogue ParseCatalogue(const std::string& json, const std::string& source);
Catalogue ReadCatalogue(const std::string& path);

}  // namespace skyfork::standalone
