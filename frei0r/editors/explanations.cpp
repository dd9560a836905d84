#include "explanations.h"

#include <regex>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace skyfork::frei0r {
namespace {

// The object after "export const NAME = " as JSON: the file writes it as a
// JSON object but for the comma JavaScript allows after its last entry.
std::map<std::string, std::string> ObjectOf(const std::string& text, const std::string& name) {
    const std::string start = "export const " + name + " = {";
    const size_t at = text.find(start);
    if (at == std::string::npos) throw std::runtime_error("help.js has no " + name);
    const size_t open = at + start.size() - 1;
    const size_t close = text.find("\n};", open);
    if (close == std::string::npos) throw std::runtime_error("help.js's " + name + " does not end in \"};\"");
    static const std::regex lastComma(R"(,\s*$)");
    const std::string body = std::regex_replace(text.substr(open, close - open), lastComma, "");
    std::map<std::string, std::string> out;
    try {
        const nlohmann::json object = nlohmann::json::parse(body + "\n}");
        for (const auto& [key, value] : object.items())
            out[key] = value.get<std::string>();
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("help.js's " + name + " is not one string per key: " + e.what());
    }
    if (out.empty()) throw std::runtime_error("help.js's " + name + " is empty");
    return out;
}

}  // namespace

Explanations ParseExplanations(const std::string& helpJs) {
    return {ObjectOf(helpJs, "PARAM_HELP"), ObjectOf(helpJs, "TYPE_HELP")};
}

}  // namespace skyfork::frei0r
