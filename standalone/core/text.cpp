#include "skyfork/standalone/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace skyfork::standalone {

// The casts keep bytes above 127 out of the <cctype> functions' undefined range.

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

namespace {

// A sign, then the shape from_chars reads in its general format: digits
// with at most one point, at least one digit, an optional exponent.
bool IsDecimalShape(std::string_view text) {
    size_t i = 0, digits = 0;
    const auto digitsFrom = [&]() {
        size_t n = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            ++n;
        return n;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    digits += digitsFrom();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += digitsFrom();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digitsFrom() == 0) return false;
    }
    return i == text.size();
}

}  // namespace

#if !defined(__EMSCRIPTEN__)
NumbersInC::NumbersInC() {
    // Made once, kept for the process: a locale object is cheap to keep and
    // its making is not.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (c != nullptr) previous_ = uselocale(c);
}

NumbersInC::~NumbersInC() {
    if (previous_ != nullptr) uselocale(previous_);
}
#endif

bool ParseDecimal(std::string_view text, double& value) {
    if (!IsDecimalShape(text)) return false;
    if (text.front() == '+') text.remove_prefix(1);  // which from_chars does not take
    double read = 0;
#if defined(__cpp_lib_to_chars)
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, read);
    if (error != std::errc() || ptr != end) return false;
#else
    // A C++ library without from_chars for doubles (the WebAssembly build's
    // libc++) has a C library without locales: its strtod reads '.' always,
    // and the shape above has left it nothing else to read.
    const std::string copy(text);
    const NumbersInC c;
    read = std::strtod(copy.c_str(), nullptr);
#endif
    if (!std::isfinite(read)) return false;
    value = read;
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string ClosestMatch(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string wanted = Lower(word);
    const size_t allowed = std::max<size_t>(2, wanted.size() / 3);
    auto sharedStart = [&](const std::string& lower) {
        size_t n = 0;
        while (n < lower.size() && n < wanted.size() && lower[n] == wanted[n])
            ++n;
        return n;
    };
    std::string best;
    size_t bestDistance = allowed + 1, bestStart = 0;
    for (const std::string& candidate : candidates) {
        const std::string lower = Lower(candidate);
        size_t d = !wanted.empty() && lower.rfind(wanted, 0) == 0 ? 0 : EditDistance(wanted, lower);
        // Of two as close, the one that begins alike: "--ouput" meant "--out", not "--input".
        if (d < bestDistance || (d == bestDistance && sharedStart(lower) > bestStart)) {
            bestDistance = d;
            bestStart = sharedStart(lower);
            best = candidate;
        }
    }
    return best;
}

size_t Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (maxBytes >= text.size()) return text.size();
    // Back over continuation bytes (10xxxxxx) to the start of the character
    // that would be cut; a character is at most four bytes.
    size_t end = maxBytes;
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
        --end;
    return (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 ? maxBytes : end;
}

std::string ExpandAboutMarkers(std::string_view text, int year) {
    struct Marker {
        std::string_view text;
        std::string replacement;
    };
    const Marker markers[] = {{"#{cr}", "\n"}, {"#{year}", std::to_string(year)}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const Marker& m : markers) {
            if (text.substr(i, m.text.size()) == m.text) {
                out += m.replacement;
                i += m.text.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string SizeText(size_t bytes) {
    struct Unit {
        size_t size;
        const char* name;
    };
    constexpr Unit kUnits[] = {{static_cast<size_t>(1) << 30, "GiB"},
                               {static_cast<size_t>(1) << 20, "MiB"},
                               {static_cast<size_t>(1) << 10, "KiB"}};
    for (const Unit& u : kUnits) {
        if (bytes >= u.size && bytes % u.size == 0) return std::to_string(bytes / u.size) + " " + u.name;
    }
    return std::to_string(bytes) + " bytes";
}

std::string PathFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string PathName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace skyfork::standalone
