// PrintMessage and CopyMessage. The format of PrintMessage comes from the
// string table, which a catalogue can replace, so it is treated as untrusted:
// only integer conversions are expanded, through a format rebuilt here, and
// nothing is ever read beyond the arguments given or written beyond the buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "skyfork/standalone/services.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

constexpr int kMaxFieldDigits = 3;  // widths and precisions up to 999

struct Output {
    char* buffer;
    size_t used = 0;
    static constexpr size_t kLimit = HX_MESSAGE_SIZE - 1;

    bool cut = false;

    // What does not fit is dropped from the last whole character on.
    void Append(const char* text, size_t length) {
        if (cut) return;
        size_t room = kLimit - used;
        if (length > room) {
            length = Utf8Prefix(std::string_view(text, length), room);
            cut = true;
        }
        std::memcpy(buffer + used, text, length);
        used += length;
    }
    bool Full() const { return cut || used >= kLimit; }
};

enum class Length { None, Char, Short, Long };

struct Conversion {
    std::string flags;
    std::string width;
    std::string precision;  // with its '.', or empty
    Length length = Length::None;
    char kind = 0;
    size_t consumed = 0;  // characters of the format, the '%' included
};

bool IsIntegerKind(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

// Parses the conversion at format[0] == '%'. False: not one we expand.
bool ParseConversion(const char* format, Conversion* conversion) {
    const char* p = format + 1;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
        if (conversion->flags.size() >= 8) return false;
        conversion->flags.push_back(*p++);
    }
    while (*p >= '0' && *p <= '9') {
        if (conversion->width.size() >= kMaxFieldDigits) return false;
        conversion->width.push_back(*p++);
    }
    if (*p == '.') {
        conversion->precision.push_back(*p++);
        while (*p >= '0' && *p <= '9') {
            if (conversion->precision.size() > kMaxFieldDigits) return false;
            conversion->precision.push_back(*p++);
        }
    }
    if (p[0] == 'h' && p[1] == 'h') {
        conversion->length = Length::Char;
        p += 2;
    } else if (p[0] == 'h') {
        conversion->length = Length::Short;
        p += 1;
    } else if (p[0] == 'l' && p[1] == 'l') {
        conversion->length = Length::Long;
        p += 2;
    } else if (p[0] == 'l' || p[0] == 'j' || p[0] == 'z' || p[0] == 't') {
        conversion->length = Length::Long;
        p += 1;
    }
    if (!IsIntegerKind(*p)) return false;
    conversion->kind = *p++;
    conversion->consumed = static_cast<size_t>(p - format);
    return true;
}

// The argument narrowed as the conversion's length asks, then widened again,
// so that "%d" of a 64-bit argument prints its low 32 bits like C would.
long long Narrow(int64_t value, const Conversion& c) {
    const bool isSigned = c.kind == 'd' || c.kind == 'i';
    switch (c.length) {
        case Length::Char:
            return isSigned ? static_cast<long long>(static_cast<signed char>(value))
                            : static_cast<long long>(static_cast<unsigned char>(value));
        case Length::Short:
            return isSigned ? static_cast<long long>(static_cast<short>(value))
                            : static_cast<long long>(static_cast<unsigned short>(value));
        case Length::None:
            return isSigned ? static_cast<long long>(static_cast<int32_t>(value))
                            : static_cast<long long>(static_cast<uint32_t>(value));
        case Length::Long:
            break;
    }
    return static_cast<long long>(value);
}

}  // namespace

void FormatMessage(char* buffer, const char* format, int32_t argCount, const int64_t* args) {
    if (buffer == nullptr) return;
    Output out{buffer};
    if (format == nullptr) {
        buffer[0] = '\0';
        return;
    }
    if (args == nullptr || argCount < 0) argCount = 0;
    int32_t nextArg = 0;
    const char* p = format;
    while (*p != '\0' && !out.Full()) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            size_t length = next != nullptr ? static_cast<size_t>(next - p) : std::strlen(p);
            out.Append(p, length);
            p += length;
            continue;
        }
        if (p[1] == '%') {
            out.Append("%", 1);
            p += 2;
            continue;
        }
        Conversion c;
        if (!ParseConversion(p, &c) || nextArg >= argCount) {
            out.Append("%", 1);  // the rest of the conversion follows as plain text
            p += 1;
            continue;
        }
        bool isSigned = c.kind == 'd' || c.kind == 'i';
        if (c.kind == 'd' || c.kind == 'i' || c.kind == 'u') {
            c.flags.erase(std::remove(c.flags.begin(), c.flags.end(), '#'), c.flags.end());
        }
        std::string rebuilt = "%" + c.flags + c.width + c.precision + "ll" + c.kind;
        long long value = Narrow(args[nextArg], c);
        char field[2 * 1000 + 64];
        int written = isSigned ? std::snprintf(field, sizeof field, rebuilt.c_str(), value)
                               : std::snprintf(field, sizeof field, rebuilt.c_str(),
                                               static_cast<unsigned long long>(value));
        ++nextArg;
        if (written > 0) out.Append(field, std::min(static_cast<size_t>(written), sizeof field - 1));
        p += c.consumed;
    }
    buffer[out.used] = '\0';
}

void CopyBounded(char* destination, size_t destinationSize, const char* text) {
    if (destination == nullptr || destinationSize == 0) return;
    if (text == nullptr) {
        destination[0] = '\0';
        return;
    }
    size_t length = strnlen(text, destinationSize - 1);
    if (text[length] != '\0') length = Utf8Prefix(std::string_view(text, length + 1), length);
    std::memmove(destination, text, length);
    destination[length] = '\0';
}

}  // namespace skyfork::standalone
