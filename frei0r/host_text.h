// A text parameter as a host hands it over. frei0r's form is a pointer to the
// `char*`; GStreamer's frei0r element hands the `char*` itself when it sets a
// property on a running instance (host_kind.h). The form is known from the
// host, never guessed from the bytes, and the text is read up to its
// terminator and never past it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "filter_limits.h"

namespace skyfork::frei0r {

enum class TextForm {
    PointerToText,  // frei0r's: param is a `const char* const*`
    Text,           // param is the `const char*` itself
};

struct HostTextRead {
    std::optional<std::string> text;  // "" for a null `char*` in frei0r's form
    std::string refusal;              // without text: why, words that follow the parameter's name
};

// The text param stands for in form. Reads at most kMaxHostText + 1 bytes of
// it, all of them before its terminator.
HostTextRead HostText(const void* param, TextForm form);

}  // namespace skyfork::frei0r
