/*
 * Turns a JSON text or file into a Catalogue, a flat map from string keys to texts. ReadCatalogue
 * bounds the file's size and loads it whole, then hands the text to ParseCatalogue, which rejects
 * other JSON shapes. Failures to open, read or parse are thrown as HostError naming the source.
 */
#include "catalogue.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/host.h"

namespace skyfork::standalone {
namespace {
constexpr std::streamoff kMaxCatalogueBytes = 16 << 20;
}

Catalogue ParseCatalogue(const std::string& json, const std::string& source) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw HostError("catalogue " + source + " is not valid JSON: " + e.what());
    }
    if (!document.is_object()) {
        throw HostError("catalogue " + source + " must be a JSON object mapping string-table keys to texts");
    }
    Catalogue catalogue;
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!it.value().is_string()) {
            // One value that is not a string rejects the whole catalogue, so callers never receive
            // a partly filled one.
            throw HostError("catalogue " + source + ": the value of key \"" + it.key() +
                            "\" is not a string");
        }
        catalogue.texts[it.key()] = it.value().get<std::string>();
    }
    return catalogue;
}

Catalogue ReadCatalogue(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot open catalogue " + path);
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    // tellg gives -1 when the seek or position query failed.
    if (size < 0) throw HostError("cannot read catalogue " + path);
    if (size > kMaxCatalogueBytes) throw HostError("catalogue " + path + " is larger than 16 MiB");
    file.seekg(0, std::ios::beg);
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file passes here and is then refused as invalid JSON.
    if (!file && !file.eof()) throw HostError("cannot read catalogue " + path);
    return ParseCatalogue(text.str(), path);
}

}  // namespace skyfork::standalone
