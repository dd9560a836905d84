// The short explanations of the parameters and lightning types that the
// preview page shows on hover, kept once in preview/web/help.js, which the
// editors' descriptions show as their tooltips too.
#pragma once

#include <map>
#include <string>

namespace skyfork::frei0r {

struct Explanations {
    std::map<std::string, std::string> params;  // by declared parameter name
    std::map<std::string, std::string> types;   // by "Lightning Type" item
};

// Reads help.js's PARAM_HELP and TYPE_HELP objects, each one string key to
// one string per line as the file writes them. Throws std::runtime_error
// naming what is missing, so that a changed file stops the build rather than
// leave the tooltips empty.
Explanations ParseExplanations(const std::string& helpJs);

}  // namespace skyfork::frei0r
