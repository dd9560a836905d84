/*
 * Trims, compares and lowercases text byte by byte under the C locale in force, so multibyte
 * characters are not folded as wholes.
 */
#include "skyfork/standalone/text.h"

#include <cctype>

namespace skyfork::standalone {

// The casts keep bytes above 127 out of the <cctype> functions' undefined range.

std::string_view Trim(std::string_view text) {
    // Only the view shrinks, so the result points into the caller's characters and must not
    // outlive them; all-space text ends empty.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Equal sizes, checked above, keep b[i] in range.
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace skyfork::standalone
