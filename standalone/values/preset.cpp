#include "skyfork/standalone/preset.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

// A preset names each parameter once; a few dozen keys at most. The bound
// keeps a wrong or hostile file from holding a front-end up.
constexpr size_t kMaxPresetKeys = 1024;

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

bool IsCoordinate(const nlohmann::ordered_json& v) {
    return v.is_number() || v.is_string();
}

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

// Collects the top-level entries of a preset in file order, in one pass:
// each value is kept only as deep as a preset's forms go (a scalar or an
// array of scalars); anything deeper stands as an empty object or array, for
// the message. A DOM of an ordered object would look every key up again.
class PresetReader : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    struct Entry {
        std::string key;
        nlohmann::ordered_json value;
    };
    std::vector<Entry> entries;
    std::string topType;  // the type of a top level that is not an object
    std::string error;    // parse error or too many keys

    bool null() override { return Scalar(nullptr); }
    bool boolean(bool v) override { return Scalar(v); }
    bool number_integer(number_integer_t v) override { return Scalar(v); }
    bool number_unsigned(number_unsigned_t v) override { return Scalar(v); }
    bool number_float(number_float_t v, const string_t&) override { return Scalar(v); }
    bool string(string_t& v) override { return Scalar(std::move(v)); }
    bool binary(binary_t&) override { return Scalar(nullptr); }

    bool start_object(std::size_t) override { return Open(nlohmann::ordered_json::object()); }
    bool start_array(std::size_t) override { return Open(nlohmann::ordered_json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& k) override {
        if (depth_ != 1 || !topType.empty()) return true;
        if (entries.size() == kMaxPresetKeys) {
            error = "more than " + std::to_string(kMaxPresetKeys) +
                    " names; a preset names each parameter once (\"skyfork params\" lists them)";
            return false;
        }
        entries.push_back(Entry{std::move(k), nullptr});
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        std::string reason = e.what();
        size_t bracket = reason.find("] ");
        if (bracket != std::string::npos) reason = reason.substr(bracket + 2);
        error = "not valid JSON (" + reason + "); a preset is an object such as {\"Core Opacity\": 75}";
        return false;
    }

private:
    // The value being read: depth 1 is the top-level object's.
    nlohmann::ordered_json* Current() {
        return topType.empty() && !entries.empty() ? &entries.back().value : nullptr;
    }

    bool Scalar(nlohmann::ordered_json v) {
        if (depth_ == 0) {
            topType = v.type_name();
        } else if (nlohmann::ordered_json* value = Current()) {
            if (depth_ == 1)
                *value = std::move(v);
            else if (depth_ == 2 && value->is_array())
                value->push_back(std::move(v));
        }
        return true;
    }

    bool Open(nlohmann::ordered_json empty) {
        if (depth_ == 0) {
            if (!empty.is_object()) topType = empty.type_name();
        } else if (nlohmann::ordered_json* value = Current()) {
            if (depth_ == 1)
                *value = std::move(empty);
            else if (depth_ == 2 && value->is_array())
                value->push_back(std::move(empty));  // nested: no form of ours
        }
        ++depth_;
        return true;
    }

    bool Close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
};

}  // namespace

std::string PresetValueText(const std::string& key, const nlohmann::ordered_json& value,
                            const std::string& nameForErrors) {
    return ValueText(key, value, nameForErrors, false);
}

std::vector<Assignment> ParsePreset(const std::string& json, const std::string& nameForErrors) {
    if (json.size() > kMaxPresetBytes)
        throw ValueError(nameForErrors + ": the preset is larger than " + SizeText(kMaxPresetBytes) +
                         "; a preset names each parameter once");
    PresetReader reader;
    nlohmann::ordered_json::sax_parse(json, &reader);
    if (!reader.error.empty()) throw ValueError(nameForErrors + ": " + reader.error);
    if (!reader.topType.empty())
        throw ValueError(
            nameForErrors +
            ": a preset is a JSON object of names to values, such as {\"Core Opacity\": 75}, not " +
            reader.topType);
    bool percent = false;
    for (const PresetReader::Entry& e : reader.entries) {
        if (EqualNoCase(Trim(e.key), kPointUnitsKey)) percent = PercentUnits(e.value, nameForErrors);
    }
    std::vector<Assignment> list;
    list.reserve(reader.entries.size());
    for (const PresetReader::Entry& e : reader.entries) {
        if (EqualNoCase(Trim(e.key), kPointUnitsKey)) continue;
        list.push_back(Assignment{e.key, ValueText(e.key, e.value, nameForErrors, percent), nameForErrors});
    }
    return list;
}

std::string PresetJson(const ValueSet& values, PointUnit units, int32_t width, int32_t height) {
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
                doc[p.displayName] = static_cast<int64_t>(v.number);
                break;
            case ParamKind::Point:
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

}  // namespace skyfork::standalone
