// The decimal numbers users and track files write, read alike by every
// build: the WebAssembly build's C++ library reads them another way than the
// native one's (web/ runs this test there too), and both must take and
// refuse the same texts.
#include <gtest/gtest.h>

#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

struct DecimalRow {
    const char* text;
    bool taken;
    double value;
};

TEST(Decimal, TakesWholeDecimalNumbersOnly) {
    const DecimalRow rows[] = {
        {"12.5", true, 12.5},
        {"-0.25", true, -0.25},
        {"+3", true, 3},
        {"7.", true, 7},
        {".5", true, 0.5},
        {"1e-3", true, 1e-3},
        {"2.5E+2", true, 250},
        {"0.1", true, 0.1},  // the nearest double, as the compiler reads it
        {"123456789.123456789", true, 123456789.123456789},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1,5", false, 0},
        {"1.5.2", false, 0},
        {"+-1", false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"-infinity", false, 0},
        {"nan", false, 0},
        {"1e999", false, 0},
        {"12px", false, 0},
    };
    for (const DecimalRow& row : rows) {
        double value = -99;
        EXPECT_EQ(ParseDecimal(row.text, value), row.taken) << '"' << row.text << '"';
        EXPECT_EQ(value, row.taken ? row.value : -99) << '"' << row.text << "\" (untouched when refused)";
    }
}

}  // namespace
}  // namespace skyfork::standalone
