/*
 * Looks up a requested path in the embedded asset table and pairs its bytes with a content type
 * chosen by suffix. The match is exact, and an unknown path yields nothing.
 */
#include "assets.h"

#include <string>

namespace skyfork::preview {
namespace {

struct TypeRow {
    std::string_view suffix;
    const char* contentType;
};
constexpr TypeRow kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".svg", "image/svg+xml"},
};

const char* ContentType(std::string_view path) {
    for (const TypeRow& row : kTypes)
        if (path.size() >= row.suffix.size() && path.substr(path.size() - row.suffix.size()) == row.suffix)
            return row.contentType;
    return "application/octet-stream";
}

}  // namespace

std::optional<Asset> FindAsset(std::string_view path) {
    // Rewritten before the search so that the page also gets its type from the .html suffix.
    if (path == "/") path = "/index.html";
    for (const AssetEntry* a = AssetsBegin(); a != AssetsEnd(); ++a)
        if (path == a->path) return Asset{a->bytes, ContentType(path)};
    return std::nullopt;
}

}  // namespace skyfork::preview
