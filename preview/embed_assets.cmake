# Turns the page's files into one C++ source at build time, so the command
# serves them from the binary:
#   cmake -DOUTPUT=file.cpp -DBASE=dir -DFILES=a.html,b.js -P embed_assets.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(table "")
set(data "")
set(n 0)
foreach(name ${FILES})
  file(READ "${BASE}/${name}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND data "const unsigned char kAsset${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"/${name}\", {reinterpret_cast<const char*>(kAsset${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from preview/web by embed_assets.cmake; do not edit.
#include \"assets.h\"

namespace skyfork::preview {
namespace {
${data}
const AssetEntry kAssets[] = {
${table}};
}  // namespace

const AssetEntry* AssetsBegin() { return kAssets; }
const AssetEntry* AssetsEnd() { return kAssets + sizeof kAssets / sizeof kAssets[0]; }

}  // namespace skyfork::preview
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
