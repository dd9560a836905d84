// The page's files (HTML, CSS, JS), compiled into the binary from preview/web
// by embed_assets.cmake, so the command needs nothing beside itself.
#pragma once

#include <optional>
#include <string_view>

namespace skyfork::preview {

struct AssetEntry {
    const char* path;  // as requested: "/app.js"
    std::string_view bytes;
};
const AssetEntry* AssetsBegin();
const AssetEntry* AssetsEnd();

struct Asset {
    std::string_view bytes;
    const char* contentType;
};
// The file served at path ("/" is the page itself), or nothing.
std::optional<Asset> FindAsset(std::string_view path);

}  // namespace skyfork::preview
