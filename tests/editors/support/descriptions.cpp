/*
 * Reads the editors' generated descriptions back into plain structs by regular-expression search,
 * without an XML, JavaScript or QML parser. Each list reader walks its text with a sregex_iterator
 * and appends one entry per match, in text order. A block whose layout departs from the pattern is
 * passed over without an error, so it shows up only as a missing entry. Numbers go through
 * std::stod, which throws when the text does not begin with one.
 */
#include "descriptions.h"

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

namespace skyfork::test {

// The fallback covers a missing attribute only; one that is present but not numeric throws from
// std::stod.
double KdenliveParam::Number(const std::string& attr, double fallback) const {
    auto it = attrs.find(attr);
    return it == attrs.end() ? fallback : std::stod(it->second);
}

std::string Unescaped(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    // &amp; comes last so that "&amp;lt;" ends as "&lt;" and is not undone a second time to "<".
    // Searching on from at + 1 steps past the character just put in.
    for (const auto& [entity, character] : kEntities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), character);
    return text;
}

std::map<std::string, std::string> Attributes(const std::string& tagText) {
    std::map<std::string, std::string> out;
    static const std::regex attr(R"re(([A-Za-z_]+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(tagText.begin(), tagText.end(), attr); it != std::sregex_iterator();
         ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

std::vector<KdenliveParam> KdenliveParams(const std::string& xml) {
    std::vector<KdenliveParam> out;
    // [\s\S] also matches line breaks, which a dot would not, and the lazy *? stops at the first
    // closing tag instead of running on to the last parameter's.
    static const std::regex param(R"re(<parameter ([^>]*)>([\s\S]*?)</parameter>)re");
    static const std::regex display(R"re(<paramlistdisplay>([^<]*)</paramlistdisplay>)re");
    static const std::regex title(R"re(<name>([^<]*)</name>)re");
    static const std::regex comment(R"re(<comment>([^<]*)</comment>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), param); it != std::sregex_iterator(); ++it) {
        KdenliveParam p;
        p.attrs = Attributes((*it)[1]);
        const std::string body = (*it)[2];
        std::smatch m;
        if (std::regex_search(body, m, display)) {
            std::stringstream list(m[1]);
            std::string label;
            while (std::getline(list, label, ','))
                p.labels.push_back(label);
        }
        if (std::regex_search(body, m, title)) p.title = m[1];
        if (std::regex_search(body, m, comment)) p.comment = Unescaped(m[1]);
        out.push_back(p);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ShotcutDefaults(const std::string& paramsJs) {
    std::vector<std::pair<std::string, std::string>> out;
    // The lazy gaps let other fields stand between these four, but their order is fixed.
    static const std::regex row(
        R"re(\{name: '([^']*)',[\s\S]*?control: '([a-z]+)',[\s\S]*?defaultValue: ([^,]+), defaultText: '([^']*)')re");
    for (auto it = std::sregex_iterator(paramsJs.begin(), paramsJs.end(), row); it != std::sregex_iterator();
         ++it) {
        const std::string control = (*it)[2];
        std::string value = (*it)[4];
        // Six significant digits: a slider's 12345.67 becomes "12345.7". Other controls keep their
        // defaultText.
        if (control == "slider" || control == "toggle") {
            char text[32];
            std::snprintf(text, sizeof text, "%g", std::stod((*it)[3]));
            value = text;
        }
        out.push_back({(*it)[1], value});
    }
    return out;
}

std::vector<ShotcutRow> ShotcutRows(const std::string& paramsJs) {
    std::vector<ShotcutRow> out;
    static const std::regex row(
        R"re(\{name: '([^']*)', title: '([^']*)', control: '([a-z]+)',[^\n]*\n\s*legacy: '([^']*)',[\s\S]*?)re"
        R"re(min: ([^,]+), max: ([^,]+), factor: ([^,]+), offset: ([^,]+),[\s\S]*?defaultValue: ([^,]+),)re");
    for (auto it = std::sregex_iterator(paramsJs.begin(), paramsJs.end(), row); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        // The groups follow the text (min, max, factor, offset), the struct starts with factor and
        // offset, hence 7, 8, 5, 6.
        out.push_back({m[1], m[2], m[3], m[4], std::stod(m[7]), std::stod(m[8]), std::stod(m[5]),
                       std::stod(m[6]), std::stod(m[9])});
    }
    return out;
}

std::vector<ShotcutTrack> ShotcutTracks(const std::string& metaQml) {
    std::vector<ShotcutTrack> out;
    // Only white space may stand between these fields, so an extra or reordered one drops the
    // track.
    static const std::regex track(
        R"re(Parameter \{\s*name: qsTr\('([^']*)'\)\s*property: '([^']*)'\s*isCurve: true\s*)re"
        R"re(minimum: ([^\s]+)\s*maximum: ([^\s]+)\s*units: '([^']*)')re");
    for (auto it = std::sregex_iterator(metaQml.begin(), metaQml.end(), track); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        out.push_back({m[1], m[2], m[5], std::stod(m[3]), std::stod(m[4])});
    }
    return out;
}

}  // namespace skyfork::test
