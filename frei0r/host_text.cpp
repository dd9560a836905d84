/*
 * Copies a host's text into a string of its own, or returns the words that say why it was refused.
 */
#include "host_text.h"

#include <cstring>

#include "skyfork/standalone/text.h"

namespace skyfork::frei0r {

HostTextRead HostText(const void* param, TextForm form) {
    if (param == nullptr) return {std::nullopt, "was given no text"};
    const char* text = form == TextForm::PointerToText ? *static_cast<const char* const*>(param)
                                                       : static_cast<const char*>(param);
    // A null `char*` counts as empty text, unlike a null param.
    if (text == nullptr) return {std::string(), ""};
    // strnlen stops at the terminator: nothing after it is read.
    const size_t length = ::strnlen(text, kMaxHostText + 1);
    // The one byte read beyond the limit tells a text of exactly kMaxHostText, accepted, from a
    // longer one.
    if (length > kMaxHostText)
        return {std::nullopt, "was given a text longer than " + standalone::SizeText(kMaxHostText) +
                                  ", the most it takes; keeping the previous value"};
    return {std::string(text, length), ""};
}

}  // namespace skyfork::frei0r
