// PrintMessage and CopyMessage: formats are untrusted (a catalogue can replace
// them), so only integer conversions expand and nothing escapes the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/services.h"

namespace skyfork::standalone {
namespace {

// A message buffer with guard bytes on both sides.
struct GuardedBuffer {
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kCanary = 0xA5;
    // The message area starts out filled with the canary too, not with zeros, so Terminated() can
    // only succeed if the code under test wrote the terminator itself.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(HX_MESSAGE_SIZE + 2 * kGuard, kCanary);

    char* message() { return reinterpret_cast<char*>(bytes.data() + kGuard); }
    // Compares the two guards in step: index i checks byte i of the front guard and byte i after
    // the end of the message area. A write of up to 64 bytes beyond either end is seen unless it
    // happens to store the canary value.
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes[i] != kCanary || bytes[kGuard + HX_MESSAGE_SIZE + i] != kCanary) return false;
        }
        return true;
    }
    // The search is bounded by HX_MESSAGE_SIZE, so it is valid on a buffer without a terminator,
    // where strlen would run on into the guard.
    bool Terminated() { return std::memchr(message(), '\0', HX_MESSAGE_SIZE) != nullptr; }
};

// One format, the arguments offered to it and the exact text wanted. Arguments are all 64-bit; the
// length modifier in the format decides how many of their bits count.
struct FormatCase {
    const char* format;
    std::vector<int64_t> args;
    const char* expected;
};

// Values are narrowed to the width the conversion names: with %d, 2^32 + 7 keeps its low 32 bits
// and prints 7; with %hhd, 300 - 256 gives 44; with %hu, 65537 - 65536 gives 1. An unsigned
// conversion reads -1 as all bits set, so %u gives 2^32 - 1 and %lu gives 2^64 - 1.
const FormatCase kCases[] = {
    {"Skyfork, v%ld.%ld#{cr}#{cr}(c) %d", {1, 1, 2024}, "Skyfork, v1.1#{cr}#{cr}(c) 2024"},
    {"%d|%i|%u", {-5, -6, 7}, "-5|-6|7"},
    {"[%5d][%-5d][%05d][%+d][% d]", {42, 42, 42, 42, 42}, "[   42][42   ][00042][+42][ 42]"},
    {"%x %X %#x %o", {255, 255, 255, 8}, "ff FF 0xff 10"},
    {"%.3d", {5}, "005"},
    {"%u", {-1}, "4294967295"},
    {"%d", {static_cast<int64_t>(1) << 32 | 7}, "7"},
    {"%lu", {-1}, "18446744073709551615"},
    {"%lld", {INT64_MIN}, "-9223372036854775808"},
    {"%hhd %hu", {300, 65537}, "44 1"},
    {"%#d", {3}, "3"},
    {"100%% sure, 100%", {}, "100% sure, 100%"},
    // conversions that are not integers are printed as they stand, reading nothing
    {"%s%s%n%s", {1, 2, 3, 4}, "%s%s%n%s"},
    {"%p %c %f %e %g %a", {1, 2, 3, 4, 5, 6}, "%p %c %f %e %g %a"},
    {"%*d|%.*d", {5, 7, 9}, "%*d|%.*d"},
    {"%lf %Ld %qd %1$d", {1, 2, 3, 4}, "%lf %Ld %qd %1$d"},
    // more conversions than arguments: the rest stay literal
    {"%d %d %d", {1, 2}, "1 2 %d"},
    {"%ld.%ld", {}, "%ld.%ld"},
    // absurd fields are not expanded
    {"%1000d", {1}, "%1000d"},
    {"%.1000d", {1}, "%.1000d"},
    {"%-+ #0-+ #0d", {1}, "%-+ #0-+ #0d"},
    {"%", {1}, "%"},
    {"%l", {1}, "%l"},
    {"", {1}, ""},
};

TEST(PrintMessage, ExpandsOnlyIntegerConversions) {
    for (const FormatCase& c : kCases) {
        GuardedBuffer buffer;
        // The count comes from the vector, so a row with fewer arguments than conversions
        // exercises the rule that the surplus conversions stay literal.
        FormatMessage(buffer.message(), c.format, static_cast<int32_t>(c.args.size()), c.args.data());
        EXPECT_STREQ(buffer.message(), c.expected) << "format \"" << c.format << "\"";
        EXPECT_TRUE(buffer.GuardsIntact()) << c.format;
    }
}

TEST(PrintMessage, NeverReadsPastTheArguments) {
    // The arguments sit at the end of a vector: reading one more would be caught by ASan.
    std::vector<int64_t> args = {11};
    GuardedBuffer buffer;
    FormatMessage(buffer.message(), "%d %d %d %d", 1, args.data());
    EXPECT_STREQ(buffer.message(), "11 %d %d %d");
    // A count of 5 with no array behind it: the null pointer must win over the count, and the
    // conversion stays literal.
    FormatMessage(buffer.message(), "%d", 5, nullptr);
    EXPECT_STREQ(buffer.message(), "%d");
    // A negative count means no arguments, even though the pointer is valid. Treated as unsigned
    // it would look like a huge count.
    FormatMessage(buffer.message(), "%d", -3, args.data());
    EXPECT_STREQ(buffer.message(), "%d");
}

TEST(PrintMessage, OverlongOutputIsCutAtTheBuffer) {
    const std::vector<int64_t> args = {1, 2, 3, 4};
    const std::string longText(1000, 'x');
    // Each format yields at least 255 characters, by a wide field, by several fields adding up, or
    // by literal text. The last two straddle the edge: after 254 letters the digit 1 takes the
    // final place, and after 255 there is no room left for it. A width of 300 is still expanded
    // and then cut, unlike the width of 1000 in kCases.
    const std::vector<std::string> formats = {"%300d",
                                              "%200d%200d%200d",
                                              longText,
                                              longText + "%d",
                                              "%%%%" + longText,
                                              std::string(254, 'y') + "%d",
                                              std::string(255, 'y') + "%d"};
    for (const std::string& format : formats) {
        GuardedBuffer buffer;
        FormatMessage(buffer.message(), format.c_str(), static_cast<int32_t>(args.size()), args.data());
        // This has to be an ASSERT, because the strlen below would read out of the message area if
        // the terminator were missing.
        ASSERT_TRUE(buffer.Terminated()) << format.substr(0, 20);
        EXPECT_EQ(std::strlen(buffer.message()), static_cast<size_t>(HX_MESSAGE_SIZE - 1))
            << format.substr(0, 20);
        EXPECT_TRUE(buffer.GuardsIntact()) << format.substr(0, 20);
    }
    GuardedBuffer buffer;
    // The length check in the loop cannot tell which character came last, so the exact fit is
    // compared as text here: 254 letters, then the digit.
    FormatMessage(buffer.message(), (std::string(254, 'y') + "%d").c_str(), 1, args.data());
    EXPECT_EQ(std::string(buffer.message()), std::string(254, 'y') + "1");
}

TEST(PrintMessage, OverlongTextIsCutBetweenCharacters) {
    const std::vector<int64_t> args = {7};
    std::string kana;
    while (kana.size() < 300)
        kana += "稲妻";
    // With 255 bytes to fill, the plain kana end on a boundary (85 * 3 = 255). The other two do
    // not: é needs bytes 255 and 256, and after the digit 7 only 84 kana fit (1 + 252 = 253), so
    // the cut must step back.
    for (const std::string& format : {kana, std::string(254, 'y') + "é%d", "%d" + kana}) {
        GuardedBuffer buffer;
        FormatMessage(buffer.message(), format.c_str(), 1, args.data());
        const std::string out = buffer.message();
        EXPECT_LT(out.size(), static_cast<size_t>(HX_MESSAGE_SIZE)) << format.substr(0, 20);
        // Every character kept is whole: nothing starts a sequence it does not finish.
        EXPECT_TRUE(nlohmann::json::accept("\"" + out + "\"")) << format.substr(0, 20);
        EXPECT_TRUE(buffer.GuardsIntact());
    }
}

TEST(PrintMessage, NullFormatGivesEmptyAndNullBufferIsIgnored) {
    GuardedBuffer buffer;
    FormatMessage(buffer.message(), nullptr, 0, nullptr);
    EXPECT_STREQ(buffer.message(), "");
    FormatMessage(nullptr, "%d", 0, nullptr);  // must not crash
    EXPECT_TRUE(buffer.GuardsIntact());
}

// The size passed counts the terminator, so at most size - 1 bytes of text are kept: 40 digits
// into 32 bytes leave 31. Ten kana take 30 bytes and an eleventh would need 33. The emoji after
// "ab" needs 6 bytes plus the terminator, so it is dropped at size 6 and kept at size 7.
TEST(CopyMessage, BoundedAndAlwaysTerminated) {
    struct Case {
        const char* text;
        size_t size;
        const char* expected;
    };
    const Case cases[] = {
        {"Core Radius", 32, "Core Radius"},
        {"0123456789012345678901234567890123456789", 32, "0123456789012345678901234567890"},
        {"abc", 1, ""},
        {"abc", 3, "ab"},
        {nullptr, 32, ""},
        {"", 32, ""},
        // A cut falls between characters: 3-byte kana, 2-byte Cyrillic, a 4-byte emoji.
        {"稲妻の種類と強さの設定値です", 32, "稲妻の種類と強さの設"},
        {"Тип молнии: сила разряда", 32, "Тип молнии: сила "},
        {"Тип", 6, "Ти"},
        {"ab\xF0\x9F\x8C\xA9", 6, "ab"},
        {"ab\xF0\x9F\x8C\xA9", 7, "ab\xF0\x9F\x8C\xA9"},
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer;
        CopyBounded(buffer.message(), c.size, c.text);
        EXPECT_STREQ(buffer.message(), c.expected) << (c.text ? c.text : "(null)") << " " << c.size;
        // The sizes here are far below HX_MESSAGE_SIZE, so a write just past the limit would land
        // inside the message area and leave the guards intact. The first byte after the limit is
        // therefore checked separately.
        EXPECT_EQ(static_cast<uint8_t>(buffer.message()[c.size]), GuardedBuffer::kCanary);
        EXPECT_TRUE(buffer.GuardsIntact());
    }
    GuardedBuffer buffer;
    // With size 0 there is no room even for the terminator, so the first byte must remain the
    // canary.
    CopyBounded(buffer.message(), 0, "abc");
    EXPECT_EQ(static_cast<uint8_t>(buffer.message()[0]), GuardedBuffer::kCanary);
    CopyBounded(nullptr, 10, "abc");
}

}  // namespace
}  // namespace skyfork::standalone
