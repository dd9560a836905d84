/*
 * Reads a preset's JSON into parameter texts, keys and a crawl rate, and writes such JSON from a
 * ValueSet. ParsePreset streams the text through PresetReader, which bounds the number of names
 * and the depth kept, then goes over the entries twice: first for the units and version, then for
 * what depends on them. Values leave it as text, not matched to an effect; AddPresetKeys later
 * hands the keys on together with a ValueSet. PresetJson goes the other way and converts points to
 * one unit before writing. Refusals raised here are ValueErrors that begin with the preset's name.
 */
#include "skyfork/standalone/preset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

// A preset names each parameter once; a few dozen keys at most. The bound
// keeps a wrong or hostile file from holding a front-end up.
constexpr size_t kMaxPresetKeys = 1024;
// Containers are kept this deep: a point key's value, in its pair, in its
// parameter's list, in "Keys".
constexpr int kMaxPresetDepth = 4;
// The frames a key may name, as --key's nine digits allow.
constexpr int64_t kMaxPresetFrame = 999999999;

// Enough digits that the text reads back as the same double.
std::string ExactText(double value) {
    // Has to live until snprintf is done, as the decimal mark snprintf writes follows the locale
    // in force. 17 significant digits are enough for any double: 0.1 comes out as
    // 0.10000000000000001. The longest result is 24 characters, well within the buffer.
    const NumbersInC c;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string NumberText(const nlohmann::ordered_json& v) {
    // Integers skip the double route, which would round large ones: 9007199254740993 has no exact
    // double. The library stores whole numbers of 0 or more as unsigned, so both signs need their
    // own case.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return ExactText(v.get<double>());
}

bool IsCoordinate(const nlohmann::ordered_json& v) {
    return v.is_number() || v.is_string();
}

// The preset's unit applies to bare numbers alone; a string is passed on as written and can carry
// its own sign. In a percent preset, [50, "25%"] therefore becomes "50%,25%".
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

// Turns a JSON value into parameter text: 75 gives "75", true gives "on", [10, 20] gives "10,20".
// Strings pass unchanged, with no check against a parameter here. The key serves just for the
// message, and percent affects pairs alone.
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

// Collects the top-level entries of a preset in file order, in one pass,
// each value built whole down to kMaxPresetDepth (deeper than any form of
// ours; anything below stands as an empty object or array, for the
// message). A DOM of an ordered object would look every key up again.
class PresetReader : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    struct Entry {
        std::string key;
        nlohmann::ordered_json value;
    };
    std::vector<Entry> entries;
    std::string topType;  // the type of a top level that is not an object
    std::string error;    // parse error or too many keys

    // Returning false from one of these callbacks stops the parse. Scalar, Open and Close return
    // true, so a stop comes from key or parse_error, and both set error first.
    bool null() override { return Scalar(nullptr); }
    bool boolean(bool v) override { return Scalar(v); }
    bool number_integer(number_integer_t v) override { return Scalar(v); }
    bool number_unsigned(number_unsigned_t v) override { return Scalar(v); }
    bool number_float(number_float_t v, const string_t&) override { return Scalar(v); }
    bool string(string_t& v) override { return Scalar(std::move(v)); }
    // JSON text has no binary values; this is here because the interface requires it.
    bool binary(binary_t&) override { return Scalar(nullptr); }

    bool start_object(std::size_t) override { return Open(nlohmann::ordered_json::object()); }
    bool start_array(std::size_t) override { return Open(nlohmann::ordered_json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& k) override {
        // A top level that is an array is already refused by type, so its names are neither stored
        // nor counted. Parsing goes on, and a later syntax error is still found.
        if (!topType.empty()) return true;
        if (depth_ == 1) {
            // Tested before adding, so 1024 names pass and the next one stops the parse. Repeated
            // names count each time, as entries keeps duplicates.
            if (entries.size() == kMaxPresetKeys) {
                error = "more than " + std::to_string(kMaxPresetKeys) +
                        " names; a preset names each parameter once (\"skyfork params\" lists them)";
                return false;
            }
            // The entry starts out as null; the value that follows is put in through Slot. Inner
            // names go through nextKey_ instead, and innerKeys_ counts them over the whole text,
            // at every depth, including those whose values are dropped.
            entries.push_back(Entry{std::move(k), nullptr});
        } else if (++innerKeys_ > kMaxPresetKeys) {
            error = "more than " + std::to_string(kMaxPresetKeys) + " names inside its entries";
            return false;
        } else {
            nextKey_ = std::move(k);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        std::string reason = e.what();
        // The library's messages open with a bracketed id, as in "[json.exception.parse_error.101]
        // parse error at ..."; what follows the bracket is kept.
        size_t bracket = reason.find("] ");
        if (bracket != std::string::npos) reason = reason.substr(bracket + 2);
        error = "not valid JSON (" + reason + "); a preset is an object such as {\"Core Opacity\": 75}";
        return false;
    }

private:
    // Where a value read at the current depth goes: the entry itself at
    // depth 1, else a new element of the open container; null below the
    // kept depth or outside a top-level object.
    nlohmann::ordered_json* Slot() {
        if (!topType.empty() || entries.empty() || depth_ < 1) return nullptr;
        if (depth_ == 1) return &entries.back().value;
        // The top-level object is not in open_, so a kept container at depth d has d - 1 entries
        // there. Fewer means the value lies in a container that was not pushed, and it is dropped.
        if (open_.size() != static_cast<size_t>(depth_ - 1)) return nullptr;
        nlohmann::ordered_json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(nullptr);
            // The pointer can sit in open_ because a parent gains no further element until this
            // child is closed; growing the parent's storage earlier would leave it dangling. The
            // same holds for entries, which grows at depth 1, when open_ is empty.
            return &parent.back();
        }
        // A name repeated in an inner object finds the same slot, so the later value replaces the
        // earlier one.
        return &parent[nextKey_];
    }

    bool Scalar(nlohmann::ordered_json v) {
        if (depth_ == 0) {
            topType = v.type_name();
        } else if (nlohmann::ordered_json* slot = Slot()) {
            *slot = std::move(v);
        }
        return true;
    }

    // Stores an empty container and, down to the kept depth, pushes it so that its contents
    // follow. For {"Keys": {"A": [[0, [1, 2]]]}} the four containers inside the top one are opened
    // at depths 1 to 4 and are all pushed. One opened at depth 5 is stored but stays empty.
    bool Open(nlohmann::ordered_json empty) {
        if (depth_ == 0) {
            if (!empty.is_object()) topType = empty.type_name();
        } else if (nlohmann::ordered_json* slot = Slot()) {
            *slot = std::move(empty);
            if (depth_ <= kMaxPresetDepth) open_.push_back(slot);
        }
        // Raised even for containers that are not kept, so that the matching Close calls balance.
        ++depth_;
        return true;
    }

    bool Close() {
        --depth_;
        // Pops just when the closing container was pushed. With four open, closing back to depth 5
        // leaves them alone, as 4 > 4 is false; closing back to depth 4 pops one, as 4 > 3.
        if (depth_ >= 1 && open_.size() > static_cast<size_t>(depth_ - 1)) open_.pop_back();
        return true;
    }

    int depth_ = 0;
    std::vector<nlohmann::ordered_json*> open_;  // the containers being filled, outermost first
    std::string nextKey_;                        // the key of the next value in an inner object
    size_t innerKeys_ = 0;
};

// Reserved names match in any case and with blanks around them, so a parameter whose name differs
// from one in no other way could not be set through a preset.
bool IsReserved(const std::string& key, const char* name) {
    return EqualNoCase(Trim(key), name);
}

int PresetVersion(const nlohmann::ordered_json& v, const std::string& file) {
    // The type test has to come before get, which would throw the library's own exception on a
    // string. Whole numbers too large for int64_t turn negative in the conversion and are refused
    // here as well.
    if (!v.is_number_integer() || v.get<int64_t>() < 1)
        throw ValueError(file + ": \"" + kPresetVersionKey + "\" is " + v.dump() +
                         ": a whole number, 1 or more");
    if (v.get<int64_t>() > kPresetVersion)
        throw ValueError(file + ": the preset is of format " + v.dump() +
                         ", newer than this Skyfork reads (" + std::to_string(kPresetVersion) +
                         " and older); update Skyfork to read it");
    // The narrowing to int holds because the value is by now between 1 and kPresetVersion.
    return static_cast<int>(v.get<int64_t>());
}

double PresetCrawl(const nlohmann::ordered_json& v, const std::string& file) {
    // The limit applies to the size of the rate, so negative rates are allowed down to
    // -kMaxCrawlRate.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > kMaxCrawlRate)
        throw ValueError(file + ": \"" + kPresetCrawlKey + "\" is " + v.dump() +
                         ": a number of \"Conductivity State\" per second, -" + FormatReal(kMaxCrawlRate) +
                         " to " + FormatReal(kMaxCrawlRate) + ", e.g. 1.2");
    return v.get<double>();
}

// "Keys": {"Name": [[frame, value], ...], ...}.
void PresetKeys(const nlohmann::ordered_json& v, const std::string& file, bool percent,
                std::vector<PresetKey>& keys) {
    const std::string form =
        ": use {\"Core Opacity\": [[0, 20], [48, 90]]}, each parameter's keys as [frame, value]";
    if (!v.is_object()) throw ValueError(file + ": \"" + kPresetKeysKey + "\" is " + v.type_name() + form);
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string where = file + ": the keys of \"" + it.key() + "\"";
        if (!it->is_array()) throw ValueError(where + " are " + it->type_name() + form);
        for (const nlohmann::ordered_json& pair : *it) {
            // The size is tested before pair[0] is read, and the frame must be a JSON integer, so
            // 48.0 is refused. The dump in the message is cut to 40 characters, since a pair can
            // hold a long value.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer())
                throw ValueError(where + " hold " + pair.dump().substr(0, 40) + form);
            const int64_t frame = pair[0].get<int64_t>();
            if (frame < 0 || frame > kMaxPresetFrame)
                throw ValueError(where + ": the frame " + std::to_string(frame) + " must be 0 to " +
                                 std::to_string(kMaxPresetFrame));
            // Counts the keys of all parameters together, because the caller passes the one list
            // for the whole preset.
            if (keys.size() == kMaxPresetKeyframes)
                throw ValueError(file + ": more than " + std::to_string(kMaxPresetKeyframes) + " keys");
            // The frame is at most 999999999 by now, which fits an int. The name given to
            // ValueText, such as "Core Opacity@48", tells in a message which key holds the bad
            // value.
            keys.push_back(
                PresetKey{it.key(), static_cast<int>(frame),
                          ValueText(it.key() + "@" + std::to_string(frame), pair[1], file, percent)});
        }
    }
}

}  // namespace

// Reads one value outside a preset, where no unit is declared: bare numbers in a pair get no
// percent sign.
std::string PresetValueText(const std::string& key, const nlohmann::ordered_json& value,
                            const std::string& nameForErrors) {
    return ValueText(key, value, nameForErrors, false);
}

// Checks in order of cost: the length before parsing, then the syntax and name limits, then the
// type of the top level. Parameter names are not looked up, and a repeated name stays as two
// assignments in file order.
Preset ParsePreset(const std::string& json, const std::string& nameForErrors) {
    if (json.size() > kMaxPresetBytes)
        throw ValueError(nameForErrors + ": the preset is larger than " + SizeText(kMaxPresetBytes) +
                         "; a preset names each parameter once");
    PresetReader reader;
    // The result can be ignored: when the parse stops early, error has been set.
    nlohmann::ordered_json::sax_parse(json, &reader);
    if (!reader.error.empty()) throw ValueError(nameForErrors + ": " + reader.error);
    if (!reader.topType.empty())
        throw ValueError(
            nameForErrors +
            ": a preset is a JSON object of names to values, such as {\"Core Opacity\": 75}, not " +
            reader.topType);
    Preset preset;
    preset.origin = nameForErrors;
    bool percent = false;
    // A pass of its own, since "Keys" or a point may stand before the units in the file and its
    // text depends on them. When a reserved name is repeated, the last one counts.
    for (const PresetReader::Entry& e : reader.entries) {
        if (IsReserved(e.key, kPointUnitsKey)) percent = PercentUnits(e.value, nameForErrors);
        if (IsReserved(e.key, kPresetVersionKey)) preset.version = PresetVersion(e.value, nameForErrors);
    }
    preset.values.reserve(reader.entries.size());
    for (const PresetReader::Entry& e : reader.entries) {
        if (IsReserved(e.key, kPointUnitsKey) || IsReserved(e.key, kPresetVersionKey)) continue;
        if (IsReserved(e.key, kPresetKeysKey)) {
            PresetKeys(e.value, nameForErrors, percent, preset.keys);
        } else if (IsReserved(e.key, kPresetCrawlKey)) {
            preset.crawl = PresetCrawl(e.value, nameForErrors);
        } else {
            preset.values.push_back(
                Assignment{e.key, ValueText(e.key, e.value, nameForErrors, percent), nameForErrors});
        }
    }
    return preset;
}

// Adds the keys one by one in the preset's order; the label built here lets a refused key be
// traced to its preset, parameter and frame.
void AddPresetKeys(const ValueSet& values, std::vector<Track>& tracks, const Preset& preset) {
    for (const PresetKey& key : preset.keys)
        AddKeyValue(
            values, tracks, key.name, key.frame, key.value,
            preset.origin + ": the key of \"" + key.name + "\" at frame " + std::to_string(key.frame));
}

namespace {

// A value as a preset writes it: points in the preset's units.
nlohmann::ordered_json ValueJson(const ValueSet& values, const ParamInfo& p, const Value& v, bool percent) {
    switch (p.kind) {
        case ParamKind::Popup:
        case ParamKind::Color: {
            // Text works on a whole ValueSet, so the value is put into a copy and read back as
            // text. This also serves key values, which are not in the set, and leaves the caller's
            // set alone.
            ValueSet one = values;
            one.Set(p.index, v);
            return one.Text(p.index);
        }
        case ParamKind::Checkbox:
            return v.number != 0;
        case ParamKind::Integer:
            // Without the cast the double would be written as 3.0 instead of 3.
            return static_cast<int64_t>(v.number);
        case ParamKind::Point:
            // Percent points are written as strings with their sign, and CoordinateText passes
            // strings through unchanged when the preset is read, so no second sign is added.
            if (percent) return {FormatReal(v.x) + "%", FormatReal(v.y) + "%"};
            return {v.x, v.y};
        default:
            return v.number;
    }
}

// A point value in the preset's units: converted as ConvertPoints converts
// the values.
Value InUnits(const ValueSet& values, const ParamInfo& p, const Value& v, PointUnit units, int32_t width,
              int32_t height) {
    // Anything but a point, or a point already in the right unit, goes through untouched. Each key
    // value carries its own unit, so the keys of one track may differ in this.
    if (p.kind != ParamKind::Point || v.unit == units) return v;
    ValueSet one = values;
    one.Set(p.index, v);
    one.ConvertPoints(units, width, height);
    return one.Get(p.index);
}

}  // namespace

// Writes what ParsePreset reads: version and units first, then the values in the effect's order,
// then keys and crawl if there are any. The width and height are what points are converted
// against. The conversion runs on a copy, so values keeps its units.
std::string PresetJson(const ValueSet& values, PointUnit units, int32_t width, int32_t height,
                       const std::vector<Track>& tracks, std::optional<double> crawl,
                       const std::vector<int32_t>& leftOut) {
    ValueSet converted = values;
    converted.ConvertPoints(units, width, height);
    const bool percent = units == PointUnit::Percent;
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc[kPresetVersionKey] = kPresetVersion;
    doc[kPointUnitsKey] = percent ? "percent" : "pixels";
    for (const ParamInfo& p : values.effect().params()) {
        // leftOut drops a parameter's value but not its keys, which the loop below writes
        // regardless.
        if (!p.holdsValue || std::find(leftOut.begin(), leftOut.end(), p.index) != leftOut.end()) continue;
        doc[p.displayName] = ValueJson(converted, p, converted.Get(p.index), percent);
    }
    nlohmann::ordered_json keys = nlohmann::ordered_json::object();
    // Going by parameter first puts the keys in the effect's order, whatever the order of tracks.
    // Tracks without keys leave no empty list behind.
    for (const ParamInfo& p : values.effect().params()) {
        for (const Track& track : tracks) {
            if (track.index != p.index || track.keys.empty()) continue;
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            // Each pair is [frame, value], the form PresetKeys asks for. The value is converted on
            // its own, since converting the set above did not touch the tracks.
            for (const Key& key : track.keys)
                list.push_back(
                    {key.frame,
                     ValueJson(converted, p, InUnits(values, p, key.value, units, width, height), percent)});
            keys[p.displayName] = std::move(list);
        }
    }
    if (!keys.empty()) doc[kPresetKeysKey] = std::move(keys);
    if (crawl) doc[kPresetCrawlKey] = *crawl;
    return doc.dump(2) + "\n";
}

}  // namespace skyfork::standalone
