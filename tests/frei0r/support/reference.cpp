#include "reference.h"

#include <memory>

#include <gtest/gtest.h>

#include "skyfork/standalone/testing.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/preset.h"

namespace skyfork::test {
namespace {

const standalone::Plugin& EffectPlugin() {
    static const standalone::Plugin plugin(SKYFORK_PLUGIN_PATH);
    return plugin;
}

}  // namespace

standalone::Image RenderAsRenderer(const standalone::Image& input, const std::vector<std::string>& sets,
                             const std::string& presetPath) {
    standalone::Session session(EffectPlugin());
    standalone::Image output;
    if (session.GlobalSetup() != 0 || session.ParamsSetup() != 0) {
        ADD_FAILURE() << "the effect did not set up";
        return output;
    }
    std::vector<standalone::Assignment> list;
    if (!presetPath.empty()) list = standalone::ReadPreset(presetPath);
    for (const std::string& text : sets)
        list.push_back(standalone::ParseAssignment(text, "test"));
    standalone::UserValues values = standalone::DefaultUserValues(session.declarations(), input.width, input.height);
    standalone::ApplyAssignments(
        session.declarations(), list,
        [&](const standalone::UserValues& v) { return standalone::SecondPointLabel(session, v); }, values);
    HxErr err = session.Render(standalone::ToHostValues(session.Defaults(), values, 1), input, 1, output);
    EXPECT_EQ(err, 0) << "the effect failed to render";
    return output;
}

standalone::Image PatternLayer(int32_t width, int32_t height) {
    standalone::Image image = standalone::Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixel(x, y);
            // An opaque band across the middle deflects bolts that the obstacle steers.
            bool band = y > height * 2 / 5 && y < height * 3 / 5 && x > width / 3;
            p[0] = band ? 255 : uint8_t((x * 3 + y) & 0x7F);
            p[1] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[2] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[3] = uint8_t((x ^ y) & 0xFF);
        }
    }
    return image;
}

}  // namespace skyfork::test
