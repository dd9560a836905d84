#include "skyfork/standalone/preset.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace skyfork::standalone {
namespace {

// Enough digits that the text reads back as the same double.
std::string ExactText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string NumberText(const nlohmann::ordered_json& v) {
    if (v.is_number_integer())
        return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return ExactText(v.get<double>());
}

std::string ValueText(const std::string& key, const nlohmann::ordered_json& v, const std::string& file) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "on" : "off";
    if (v.is_number()) return NumberText(v);
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
        return NumberText(v[0]) + "," + NumberText(v[1]);
    throw ValueError(file + ": the value of \"" + key + "\" is " + std::string(v.type_name()) +
                     ", a form no parameter takes: use a number, true/false, \"text\" or [x, y]");
}

}  // namespace

std::vector<Assignment> ParsePreset(const std::string& json, const std::string& nameForErrors) {
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(json);
    } catch (const nlohmann::json::exception& e) {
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
    std::vector<Assignment> list;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        list.push_back(Assignment{it.key(), ValueText(it.key(), it.value(), nameForErrors), nameForErrors});
    }
    return list;
}

std::vector<Assignment> ReadPreset(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ValueError(path + ": cannot read the preset file; check the path");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw ValueError(path + ": cannot read the preset file; check the path");
    return ParsePreset(text.str(), path);
}

}  // namespace skyfork::standalone
