// Values against one declaration: the exact conversion to effect words and
// the value forms a user types.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/param_values.h"
#include "support/declarations.h"

namespace skyfork::standalone {
namespace {

using skyfork::testing::TestDeclarations;
using ::testing::HasSubstr;

// The index is the parameter's place in the declarations, the same number that ToHostValues and
// UserValues are indexed by below. It is not range checked here: a negative one would turn into a
// huge size_t.
const HxParamDef& Decl(int index) {
    return TestDeclarations()[static_cast<size_t>(index)];
}

TEST(Conversion, WordsFollowTheRoundingRuleExactly) {
    struct Case {
        const char* what;
        int32_t got;
        int32_t want;
    };
    // Words are 16.16 fixed point: the value times 65536, rounded to the nearest integer with
    // halves going away from zero. So 1.5 / 65536 gives 1.5 and becomes 2, and its negative
    // becomes -2; truncating or rounding towards plus infinity would fail one of the two.
    const Case cases[] = {
        {"fixed 75", FixedWord(75), 75 * 65536},
        {"fixed 0.6 rounds 39321.6 up", FixedWord(0.6), 39322},
        {"fixed decay default", FixedWord(0.29998779296875), 0x4CCC},
        {"fixed 0.3 is not the decay default", FixedWord(0.3), 19661},
        {"fixed conductivity max", FixedWord(32767), 0x7FFF0000},
        {"fixed half rounds away from zero", FixedWord(1.5 / 65536), 2},
        {"fixed negative half rounds away from zero", FixedWord(-1.5 / 65536), -2},
        {"fixed -100", FixedWord(-100), -100 * 65536},
        {"point at full resolution", PointWord(960, 1), 960 * 65536},
        {"point at half resolution", PointWord(961, 2), 31490048},  // 480.5 * 65536
        {"point at a third: x * (1/3) first", PointWord(1001, 3),
         21867179},  // 333.666.. * 65536 = 21867178.67
        {"point at an eighth", PointWord(7, 8), 57344},
        {"negative point", PointWord(-0.5, 1), -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Conversion, PointDefaultsArePercentagesOfTheLayer) {
    // The default is a percentage in 16.16, so 45 << 16 of 1920 is 0.45 * 1920 = 864. Results keep
    // their fraction, as 540.5 and 316.35 show; rounding belongs to the later conversion to words.
    EXPECT_DOUBLE_EQ(PointDefaultPixels(45 << 16, 1920), 864.0);
    EXPECT_DOUBLE_EQ(PointDefaultPixels(5 << 16, 1080), 54.0);
    EXPECT_DOUBLE_EQ(PointDefaultPixels(50 << 16, 1081), 540.5);
    EXPECT_DOUBLE_EQ(PointDefaultPixels(95 << 16, 333), 316.35);
    UserValues values = DefaultUserValues(TestDeclarations(), 1920, 1080);
    EXPECT_DOUBLE_EQ(values[2].x, 864.0);
    EXPECT_DOUBLE_EQ(values[2].y, 54.0);
    EXPECT_DOUBLE_EQ(values[3].x, 960.0);
    EXPECT_DOUBLE_EQ(values[3].y, 1026.0);
    // This is exactly 0x4CCC / 65536, that is 19660 / 65536. Shortened to 0.3 it would convert to
    // 19661 and no longer give the declared word back.
    EXPECT_DOUBLE_EQ(values[18].number, 0.29998779296875);
    EXPECT_EQ(values[13].color.blue, 255);
    EXPECT_EQ(values[13].color.red, 50);
}

TEST(Conversion, HostValuesCarryTheWordsOfEveryKind) {
    ParamValues templ = TestDeclarations();
    // A width of 1001 makes the Origin default fractional (450.45) and the downsample of 3 below
    // divides it again, so a rounding done too early would show up in the word.
    UserValues values = DefaultUserValues(TestDeclarations(), 1001, 600);
    values[1].number = 9;
    values[4].number = 12.5;
    values[7].number = 0.6;
    values[19].number = 1;
    values[22].number = 3;
    values[8].color = HxPixel{255, 1, 2, 3};
    ParamValues words = ToHostValues(templ, values, 3);
    EXPECT_EQ(words[1].u.popup.value, 9);
    EXPECT_EQ(words[4].u.fixedSlider.value, 12 * 65536 + 32768);
    EXPECT_EQ(words[7].u.fixedSlider.value, 39322);
    // Parameter 18 was not set above, so this follows a declared default from word to double and
    // back without a change of one unit.
    EXPECT_EQ(words[18].u.fixedSlider.value, 0x4CCC);
    EXPECT_EQ(words[19].u.checkbox.value, 1);
    EXPECT_EQ(words[20].u.checkbox.value, 0);
    EXPECT_EQ(words[22].u.intSlider.value, 3);
    EXPECT_EQ(words[8].u.color.value.blue, 3);
    // Origin default 45% of 1001 = 450.45 px, at downsample 3: llround(150.15 * 65536).
    EXPECT_EQ(words[2].u.point.x, static_cast<int32_t>(std::llround(450.45 * (1.0 / 3) * 65536)));
    // The vertical default is 5% of 600 = 30 px, which at downsample 3 is 10 px, or 655360 as a
    // word.
    EXPECT_EQ(words[2].u.point.y, static_cast<int32_t>(std::llround(30.0 * (1.0 / 3) * 65536)));
    // Declared defaults and ranges stay as the template has them.
    EXPECT_EQ(words[7].u.fixedSlider.dflt, 75 * 65536);
    // The downsample factor is checked as well as the values: 0 would mean a division by zero, and
    // 9 is refused as too large.
    EXPECT_THROW(ToHostValues(templ, values, 9), ValueError);
    EXPECT_THROW(ToHostValues(templ, values, 0), ValueError);
}

// Points are compared by x and y alone and other kinds by number alone, so the fields a kind does
// not use are just filled with 0.
struct ParseCase {
    int index;
    const char* text;
    double number, x, y;  // expected value (number, or point x, y)
};

TEST(ParseValue, AcceptsEveryFormOfEveryKind) {
    // Popup texts match without regard to case and give the item's 1-based number, which may also
    // be typed itself. The number is not the place among the names listed in the refusal message:
    // "two-way strike" is 9, though it comes eighth there.
    const ParseCase cases[] = {
        {1, "Strike", 2, 0, 0},    {1, "two-way strike", 9, 0, 0},
        {1, " 6 ", 6, 0, 0},       {1, "5", 5, 0, 0},
        {26, "Spline", 3, 0, 0},   {26, "semi linear", 2, 0, 0},
        {7, "75", 75, 0, 0},       {7, "0", 0, 0, 0},
        {7, "100", 100, 0, 0},     {17, "0.6", 0.6, 0, 0},
        {17, "1", 1, 0, 0},        {18, "100", 100, 0, 0},
        {24, "0.25", 0.25, 0, 0},  {15, "-100", -100, 0, 0},
        {4, "32767", 32767, 0, 0}, {4, "1e2", 100, 0, 0},
        {22, "10", 10, 0, 0},      {23, "8", 8, 0, 0},
        {19, "on", 1, 0, 0},       {19, "TRUE", 1, 0, 0},
        {20, "off", 0, 0, 0},      {20, "false", 0, 0, 0},
        {2, "960,40", 0, 960, 40}, {3, " -10.5 , 2000 ", 0, -10.5, 2000},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(Decl(c.index).name) + " = " + c.text);
        Value v = ParseValue(Decl(c.index), c.text);
        if (Decl(c.index).kind == HxParamPoint) {
            EXPECT_DOUBLE_EQ(v.x, c.x);
            EXPECT_DOUBLE_EQ(v.y, c.y);
        } else {
            EXPECT_DOUBLE_EQ(v.number, c.number);
        }
    }
    // Hex digits may mix upper and lower case. The text carries no alpha, so the parser has to
    // fill in 255.
    Value color = ParseValue(Decl(13), "#3250fF");
    EXPECT_EQ(color.color.alpha, 255);
    EXPECT_EQ(color.color.red, 0x32);
    EXPECT_EQ(color.color.green, 0x50);
    EXPECT_EQ(color.color.blue, 0xFF);
}

// LC_NUMERIC set to German (decimal comma) for the life of the object, from
// a locale compiled into a temporary folder with localedef (the locale
// sources are Debian's package locales); ok() false where it cannot be.
class DecimalCommaLocale {
public:
    // Each early return leaves ok_ false, and the destructor still runs because construction
    // itself has completed.
    DecimalCommaLocale() {
        char folder[] = "/tmp/sf.XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        const std::string make = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        // LOCPATH must be set before setlocale, which looks there for the compiled locale.
        setenv("LOCPATH", folder_.c_str(), 1);
        // The strtod probe proves that the comma is really in force: with a decimal point it would
        // stop at the comma and return 2.
        ok_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && std::strtod("2,5", nullptr) == 2.5;
    }
    // Puts back the "C" locale that a program starts with, since the setting is process-wide and
    // would otherwise reach later tests. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }

private:
    // Stays empty until mkdtemp has succeeded, so the destructor removes only a folder made here.
    std::string folder_;
    bool ok_ = false;
};

TEST(ParseValue, NumbersMeanTheSameUnderADecimalCommaLocale) {
    // A host process may set a locale for its own interface (an editor or
    // Blender on a German desktop): what a user types, a preset holds or a
    // track file says must not change with it.
    const DecimalCommaLocale german;
    // The skip returns from the test, which still destroys german and so undoes whatever part of
    // the setup was done.
    if (!german.ok()) GTEST_SKIP() << "no de_DE locale could be made here (localedef, package locales)";
    EXPECT_DOUBLE_EQ(ParseValue(Decl(17), "0.6").number, 0.6);
    EXPECT_DOUBLE_EQ(ParseValue(Decl(4), "1.5e2").number, 150);
    // The comma separates the coordinates even where the locale uses it as the decimal sign; a
    // locale-dependent parser would stop at the first dot and read 960.
    const Value point = ParseValue(Decl(2), "960.5,40.25");
    EXPECT_DOUBLE_EQ(point.x, 960.5);
    EXPECT_DOUBLE_EQ(point.y, 40.25);
    EXPECT_THROW(ParseValue(Decl(17), "0,6"), ValueError);
    // And a value shown, or written into a command line or preset, reads back.
    EXPECT_EQ(FormatReal(0.6), "0.6");
    EXPECT_EQ(FormatReal(-12.25), "-12.25");
    EXPECT_EQ(FormatReal(1.5e-7), "1.5e-07");
}

struct RefuseCase {
    int index;
    const char* text;
    const char* message;  // a part the message must contain
};

TEST(ParseValue, RefusesWithTheFixInTheMessage) {
    // Most numbers sit just outside a declared range, to pin its limits. "nan", "inf" and "0x10"
    // are forms strtod accepts, so a parser relying on it alone would let them through; "75%"
    // checks that trailing characters are not ignored.
    const RefuseCase cases[] = {
        {7, "150", "use 0 to 100"},
        {7, "-0.1", "use 0 to 100"},
        {17, "1.5", "use 0 to 1"},
        {24, "0.2", "use 0.25 to 100"},
        {11, "0.5", "use 1 to 400"},
        {4, "40000", "use 0 to 32767"},
        {15, "-101", "use -100 to 100"},
        {22, "11", "use 1 to 10"},
        {22, "2.5", "whole number"},
        {23, "7", "use 8 to 1024"},
        {7, "75%", "use a number 0 to 100"},
        {7, "", "use a number"},
        {7, "nan", "use a number"},
        {7, "inf", "use a number"},
        {7, "0x10", "use a number"},
        {1, "Strke", "Direction, Strike, Breaking, Bouncey, Omni, Anywhere, Vertical, Two-Way Strike"},
        {1, "10", "1 to 9"},
        {1, "0", "1 to 9"},
        {1, "2.5", "1 to 9"},
        {26, "Cubic", "Linear, Semi Linear, Spline"},
        {19, "yes", "use on, off, true, false, 1 or 0"},
        {2, "960", "use x,y"},
        {2, "960;40", "use x,y"},
        {2, "a,b", "use x,y"},
        {2, "40000,0", "-32767 to 32767"},
        {13, "#12345", "use #RRGGBB"},
        {13, "3250FF", "use #RRGGBB"},
        {13, "#GG0000", "use #RRGGBB"},
        {5, "1", "holds no value"},
        {9, "1", "holds no value"},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(DisplayName(Decl(c.index)) + " = " + c.text);
        // Caught by hand because EXPECT_THROW would not give access to the message. An exception
        // of another type leaves the loop and fails the test.
        try {
            ParseValue(Decl(c.index), c.text);
            // Reached only if ParseValue returned. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            // A refusal must stay on a single line, whatever text was typed.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace skyfork::standalone
