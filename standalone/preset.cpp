/*
 * Turns preset JSON into a list of text assignments and writes a value set back out as such JSON.
 * Reading goes from file to text to parsed object, then each value becomes text according to its
 * JSON type; no effect is consulted, so names are not checked here. Writing follows the effect's
 * parameter list, with points converted to the requested units. Failures found here are thrown as
 * ValueError, with the file's name in front.
 */
#include "skyfork/standalone/preset.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

// Enough digits that the text reads back as the same double.
std::string ExactText(double value) {
    // The longest result, such as -1.7976931348623157e+308, is 24 characters, so 40 leaves room
    // for the terminator.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string NumberText(const nlohmann::ordered_json& v) {
    // Integers skip the double, which would turn 9007199254740993 into 9007199254740992.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return ExactText(v.get<double>());
}

bool IsCoordinate(const nlohmann::ordered_json& v) {
    return v.is_number() || v.is_string();
}

// Only bare numbers take the file's unit: under percent, [50, "10"] becomes "50%,10", the string
// passing through unchanged.
std::string CoordinateText(const nlohmann::ordered_json& v, bool percent) {
    if (v.is_string()) return v.get<std::string>();
    return NumberText(v) + (percent ? "%" : "");
}

// "pixels" or "percent", in any case; ValueError otherwise.
bool PercentUnits(const nlohmann::ordered_json& v, const std::string& file) {
    if (v.is_string()) {
        const std::string text = v.get<std::string>();
        if (EqualNoCase(Trim(text), "percent")) return true;
        if (EqualNoCase(Trim(text), "pixels")) return false;
    }
    throw ValueError(file + ": \"" + kPointUnitsKey + "\" is " + v.dump() +
                     ": use \"pixels\" or \"percent\"");
}

std::string ValueText(const std::string& key, const nlohmann::ordered_json& v, const std::string& file,
                      bool percent) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "on" : "off";
    if (v.is_number()) return NumberText(v);
    if (v.is_array() && v.size() == 2 && IsCoordinate(v[0]) && IsCoordinate(v[1]))
        return CoordinateText(v[0], percent) + "," + CoordinateText(v[1], percent);
    throw ValueError(file + ": the value of \"" + key + "\" is " + std::string(v.type_name()) +
                     ", a form no parameter takes: use a number, true/false, \"text\" or [x, y]");
}

}  // namespace

std::string PresetValueText(const std::string& key, const nlohmann::ordered_json& value,
                            const std::string& nameForErrors) {
    return ValueText(key, value, nameForErrors, false);
}

std::vector<Assignment> ParsePreset(const std::string& json, const std::string& nameForErrors) {
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        // The library's messages start with a bracketed tag such as
        // "[json.exception.parse_error.101] "; the text after it is kept.
        std::string reason = e.what();
        size_t colon = reason.find("] ");
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        throw ValueError(nameForErrors + ": not valid JSON (" + reason +
                         "); a preset is an object such as {\"Core Opacity\": 75}");
    }
    if (!doc.is_object())
        throw ValueError(
            nameForErrors +
            ": a preset is a JSON object of names to values, such as {\"Core Opacity\": 75}, not " +
            std::string(doc.type_name()));
    // The units are settled in a pass of their own, since their key may come after points it
    // governs. If several spellings of the key differ in case or spaces, the last one wins.
    bool percent = false;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (EqualNoCase(Trim(it.key()), kPointUnitsKey)) percent = PercentUnits(it.value(), nameForErrors);
    }
    std::vector<Assignment> list;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (EqualNoCase(Trim(it.key()), kPointUnitsKey)) continue;
        // The key keeps its spelling from the file, and the list keeps the file's order.
        list.push_back(
            Assignment{it.key(), ValueText(it.key(), it.value(), nameForErrors, percent), nameForErrors});
    }
    return list;
}

std::vector<Assignment> ReadPreset(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ValueError(path + ": cannot read the preset file; check the path");
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file is not caught here; it reaches the parser as empty text and is reported as
    // invalid JSON.
    if (file.bad()) throw ValueError(path + ": cannot read the preset file; check the path");
    return ParsePreset(text.str(), path);
}

std::string PresetJson(const ValueSet& values, PointUnit units, int32_t width, int32_t height) {
    // Conversion happens on a copy, so the caller's points keep their units.
    ValueSet converted = values;
    converted.ConvertPoints(units, width, height);
    const bool percent = units == PointUnit::Percent;
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc[kPointUnitsKey] = percent ? "percent" : "pixels";
    for (const ParamInfo& p : values.effect().params()) {
        if (!p.holdsValue) continue;
        const Value& v = converted.Get(p.index);
        switch (p.kind) {
            case ParamKind::Popup:
            case ParamKind::Color:
                doc[p.displayName] = converted.Text(p.index);
                break;
            case ParamKind::Checkbox:
                doc[p.displayName] = v.number != 0;
                break;
            case ParamKind::Integer:
                // The cast drops any fraction, so 3.7 is written as 3, without a decimal point.
                doc[p.displayName] = static_cast<int64_t>(v.number);
                break;
            case ParamKind::Point:
                // Percent points are written as strings that carry their own sign; ParsePreset
                // passes strings through, so no second sign is added.
                if (percent)
                    doc[p.displayName] = {FormatReal(v.x) + "%", FormatReal(v.y) + "%"};
                else
                    doc[p.displayName] = {v.x, v.y};
                break;
            default:
                doc[p.displayName] = v.number;
                break;
        }
    }
    return doc.dump(2) + "\n";
}

void WritePreset(const std::string& path, const ValueSet& values, PointUnit units, int32_t width,
                 int32_t height) {
    // The text is complete before any file is created, so an exception while building it leaves
    // nothing on disk.
    const std::string text = PresetJson(values, units, width, height);
    // Writing beside the target keeps the rename within one folder, and a failed write leaves the
    // old preset intact. The process id keeps two processes from sharing a temporary file.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Closing flushes buffered text, so a full disk may show only now; the stream is tested
        // afterwards for that reason.
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            throw ValueError(path +
                             ": cannot write the preset file; check the folder exists and is writable");
        }
    }
    // The rename replaces an existing preset in one step, so readers see either the old text or
    // the new.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw ValueError(path + ": cannot write the preset file; check the folder exists and is writable");
    }
}

}  // namespace skyfork::standalone
