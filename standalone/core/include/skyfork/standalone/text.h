// Small text rules shared by every place that reads what a user typed and
// every message that quotes it back. Pure, safe on any thread.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>
#include <vector>

namespace skyfork::standalone {

// Without the leading and trailing white space of the C locale.
std::string_view Trim(std::string_view text);

// A whole decimal number as users and files write it ("-12.5", "+3",
// "1e-3"), read the same in every locale: no white space, hex, infinity or
// nan, nothing after it. False, value untouched, for anything else.
bool ParseDecimal(std::string_view text, double& value);

// While one lives, this thread's printf and strtod family write and read
// numbers with a '.', whatever LC_NUMERIC the host process set (a decimal
// comma in German): texts the system writes for files, command lines and
// other programs must not change with the user's locale.
class NumbersInC {
public:
#if defined(__EMSCRIPTEN__)
    // The WebAssembly C library writes and reads '.' in every locale it has;
    // nothing to undo keeps the scopes free of unwinding code there.
    NumbersInC() {}
#else
    NumbersInC();
    ~NumbersInC();
#endif
    NumbersInC(const NumbersInC&) = delete;
    NumbersInC& operator=(const NumbersInC&) = delete;

#if !defined(__EMSCRIPTEN__)
private:
    locale_t previous_ = nullptr;
#endif
};

// Equal letter for letter, ASCII case aside.
bool EqualNoCase(std::string_view a, std::string_view b);

// ASCII letters in lower case, every other byte as it was.
std::string Lower(std::string_view text);

// Levenshtein distance: letters inserted, removed or replaced.
size_t EditDistance(std::string_view a, std::string_view b);

// The candidate a mistyped word most likely meant (any case; a candidate it
// begins counts as closest; of equally close ones, the one that begins most
// alike), or "" when none is within a third of its length (at least 2 edits).
std::string ClosestMatch(std::string_view word, const std::vector<std::string>& candidates);

// The length of the longest start of text, at most maxBytes long, that does
// not end inside a UTF-8 character: where a fixed buffer cuts a text.
size_t Utf8Prefix(std::string_view text, size_t maxBytes);

// An about text as a host shows it: each "#{cr}" line-break marker a
// newline, the notice's "#{year}" placeholder the given year; anything else
// as it stands.
std::string ExpandAboutMarkers(std::string_view text, int year);

// The text in double quotes, as messages name what a user typed.
std::string Quoted(std::string_view text);

// "16 MiB", "1 GiB", "640 KiB" or "N bytes": a limit in a message.
std::string SizeText(size_t bytes);

// The folder of a path: up to its last '/', "." without one, "/" for a name
// at the root.
std::string PathFolder(const std::string& path);
// The name after a path's last '/' (the whole path without one).
std::string PathName(const std::string& path);

}  // namespace skyfork::standalone
