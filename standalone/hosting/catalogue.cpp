/*
 * Turns JSON text, passed in or read from a file, into a Catalogue. ReadCatalogue hands the file's
 * bytes to ParseCatalogue with the path as source, so messages name the file.
 */
#include "catalogue.h"

#include <nlohmann/json.hpp>

#include "skyfork/standalone/file_read.h"
#include "skyfork/standalone/host.h"

namespace skyfork::standalone {
namespace {
constexpr size_t kMaxCatalogueBytes = static_cast<size_t>(16) << 20;
}

Catalogue ParseCatalogue(const std::string& json, const std::string& source) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        // Rethrown as HostError so that callers need not handle the JSON library's exception
        // types.
        throw HostError("catalogue " + source + " is not valid JSON: " + e.what());
    }
    if (!document.is_object()) {
        throw HostError("catalogue " + source + " must be a JSON object mapping string-table keys to texts");
    }
    Catalogue catalogue;
    for (auto it = document.begin(); it != document.end(); ++it) {
        // Tested before get, which would throw the library's own type error instead. An empty
        // object passes and gives an empty catalogue.
        if (!it.value().is_string()) {
            throw HostError("catalogue " + source + ": the value of key \"" + it.key() +
                            "\" is not a string");
        }
        catalogue.texts[it.key()] = it.value().get<std::string>();
    }
    return catalogue;
}

Catalogue ReadCatalogue(const std::string& path) {
    FileRead file = ReadRegularFile(path, kMaxCatalogueBytes);
    if (!file.ok) throw HostError("cannot read catalogue " + path + ": " + file.reason);
    return ParseCatalogue(file.bytes, path);
}

}  // namespace skyfork::standalone
