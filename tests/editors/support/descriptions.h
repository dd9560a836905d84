// The built editors' descriptions read back: Kdenlive's parameters with
// their attributes, as Kdenlive reads them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frei0r/support/tools.h"

namespace skyfork::test {

struct KdenliveParam {
    std::map<std::string, std::string> attrs;  // type, name, default, min, max, factor, offset, ...
    std::vector<std::string> labels;           // a list's paramlistdisplay
    std::string title;                         // <name>
    std::string comment;                       // <comment>, as Kdenlive reads it (entities undone)
    double Number(const std::string& attr, double fallback = 0) const;
};

std::map<std::string, std::string> Attributes(const std::string& tagText);
// XML's entities replaced by the characters they stand for.
std::string Unescaped(std::string text);
std::vector<KdenliveParam> KdenliveParams(const std::string& xml);

// A row of Shotcut's params.js, and a keyframe track of its meta.qml.
struct ShotcutRow {
    std::string name, title, control, legacy;
    double factor = 1, offset = 0, min = 0, max = 0, defaultValue = 0;
};
std::vector<ShotcutRow> ShotcutRows(const std::string& paramsJs);
struct ShotcutTrack {
    std::string name, property, units;
    double minimum = 0, maximum = 0;
};
std::vector<ShotcutTrack> ShotcutTracks(const std::string& metaQml);

// The properties Shotcut's panel (ui.qml) sets on a new filter from
// params.js: each row's default, a number as MLT keeps a double ("%g").
std::vector<std::pair<std::string, std::string>> ShotcutDefaults(const std::string& paramsJs);

}  // namespace skyfork::test
