// Extremes through the plug-in's exports: every parameter at each end of what
// its declaration accepts (points at the words furthest off the layer), all of
// them at once, and the combinations that make the most work (extremes.json),
// at a small size. Each render must return 0 with an output of the layer's size, the
// same pixels when repeated, and no handle or string table left open; leaks
// and memory errors are the sanitizer run's to find. No timing: the frame
// times of these combinations are measured with the benchmarks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "support/param_indices.h"
#include "support/plugin_fixture.h"
#include "support/preset_values.h"

namespace skyfork::test {
namespace {

using standalone::Image;
using standalone::ParamValues;
using standalone::Session;
using standalone::UserValues;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Opaque stripes with holes, so the alpha obstacle has edges to push from.
Image Stripes(int32_t width, int32_t height) {
    Image image = Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixel(x, y);
            p[0] = ((x / 5 + y / 7) % 3 == 0) ? 0 : 255;
            p[1] = static_cast<uint8_t>(x * 4);
            p[2] = 90;
            p[3] = static_cast<uint8_t>(y * 5);
        }
    }
    return image;
}

// The defaults as words for a kWidth x kHeight layer at downsample n.
ParamValues DefaultWords(const Session& session, int n) {
    return standalone::ToHostValues(
        session.Defaults(), standalone::DefaultUserValues(session.declarations(), kWidth, kHeight), n);
}

enum class End { Min, Max };

// Puts one parameter at an end of its declared range; false for those that
// hold no value.
bool SetToEnd(HxParamDef& v, End end) {
    const bool max = end == End::Max;
    switch (v.kind) {
        case HxParamFixedSlider:
            v.u.fixedSlider.value = max ? v.u.fixedSlider.validMax : v.u.fixedSlider.validMin;
            return true;
        case HxParamIntSlider:
            v.u.intSlider.value = max ? v.u.intSlider.validMax : v.u.intSlider.validMin;
            return true;
        case HxParamPopup:
            v.u.popup.value = max ? v.u.popup.itemCount : 1;
            return true;
        case HxParamCheckbox:
            v.u.checkbox.value = max ? 1 : 0;
            return true;
        case HxParamColor: {
            const uint8_t c = max ? 255 : 0;
            v.u.color.value = HxPixel{c, c, c, c};
            return true;
        }
        case HxParamPoint:
            v.u.point.x = max ? INT32_MAX : INT32_MIN;
            v.u.point.y = max ? INT32_MAX : INT32_MIN;
            return true;
        default:
            return false;
    }
}

// Renders values twice and checks what every extreme must give.
void ExpectSoundRender(Session& session, const ParamValues& values, const Image& input, int n,
                       const std::string& what) {
    SCOPED_TRACE(what + " at downsample " + std::to_string(n));
    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    Image first, second;
    ASSERT_EQ(session.Render(values, input, n, first), 0) << session.out().message;
    EXPECT_EQ(first.width, (kWidth + n - 1) / n);
    EXPECT_EQ(first.height, (kHeight + n - 1) / n);
    ASSERT_EQ(session.Render(values, input, n, second), 0);
    EXPECT_TRUE(first.argb == second.argb) << "the same values gave other pixels";
    EXPECT_EQ(Session::LiveHandles(), handles);
    EXPECT_EQ(Session::OpenStringTables(), tables);
}

TEST(Extremes, EveryParameterAtEachEndOfItsRange) {
    auto session = StartSession();
    const Image input = Stripes(kWidth, kHeight);
    for (int n : {1, 3}) {
        const ParamValues defaults = DefaultWords(*session, n);
        for (size_t i = 1; i < defaults.size(); ++i) {
            for (End end : {End::Min, End::Max}) {
                ParamValues values = defaults;
                values[ParamCompositeOnOriginal].u.checkbox.value = 1;
                if (!SetToEnd(values[i], end)) continue;
                ExpectSoundRender(*session, values, input, n,
                                  std::string(session->declarations()[i].name) + " (" + std::to_string(i) +
                                      ") at its " + (end == End::Max ? "maximum" : "minimum"));
            }
        }
    }
}

TEST(Extremes, AllParametersAtOnceAtEachEnd) {
    auto session = StartSession();
    const Image input = Stripes(kWidth, kHeight);
    for (End end : {End::Min, End::Max}) {
        for (int n : {1, 8}) {
            ParamValues values = DefaultWords(*session, n);
            for (size_t i = 1; i < values.size(); ++i)
                SetToEnd(values[i], end);
            ExpectSoundRender(*session, values, input, n,
                              end == End::Max ? "all at maximum" : "all at minimum");
        }
    }
}

// The rows of tests/plugin/extremes.json, which the WebAssembly build's
// extremes test renders too: each over the defaults and "most work" (the
// most forks with the widest glow).
TEST(Extremes, CombinationsThatMakeTheMostWork) {
    auto session = StartSession();
    const Image input = Stripes(kWidth, kHeight);
    const nlohmann::json data = ReadTestJson("plugin/extremes.json");
    const std::vector<HxParamDef>& declarations = session->declarations();
    const auto mostWork = PresetValues(data.at("mostWork"), "extremes.json (mostWork)");
    ASSERT_FALSE(data.at("rows").empty()) << "extremes.json holds no combination";
    for (const nlohmann::json& row : data.at("rows")) {
        const std::string what = row.at("what").get<std::string>();
        for (int n : {1, 2}) {
            UserValues values = standalone::DefaultUserValues(declarations, kWidth, kHeight);
            ApplyValues(declarations, mostWork, values);
            ApplyValues(declarations, PresetValues(row.at("preset"), "extremes.json (" + what + ")"), values);
            ExpectSoundRender(*session, standalone::ToHostValues(session->Defaults(), values, n), input, n,
                              what);
        }
    }
}

}  // namespace
}  // namespace skyfork::test
