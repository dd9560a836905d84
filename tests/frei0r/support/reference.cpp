/*
 * Renders single frames through the standalone library inside the test process, and makes a test
 * picture to feed such renders. RenderAsRenderer loads the effect on its first call and shares it
 * between calls, while the values and the opened effect are new each time. PatternLayer needs none
 * of that and depends on its size alone.
 */
#include "reference.h"

#include <memory>

#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/preset_file.h"

namespace skyfork::test {

standalone::Image RenderAsRenderer(const standalone::Image& input, const std::vector<std::string>& sets,
                                   const std::string& presetPath) {
    static const std::shared_ptr<const standalone::Effect> effect =
        standalone::Effect::Load(SKYFORK_PLUGIN_PATH);
    // As skyfork render applies them: the preset, then the --set list.
    standalone::ValueSet values(effect);
    if (!presetPath.empty()) values.Apply(standalone::ReadPreset(presetPath).values);
    // Stands first so that a caller's setting of the same parameter comes after it.
    std::vector<standalone::Assignment> list = {
        standalone::ParseAssignment("Composite on Original=on", "a filter on a clip")};
    for (const std::string& text : sets)
        list.push_back(standalone::ParseAssignment(text, "test"));
    values.Apply(list);
    standalone::Image output;
    const standalone::RenderResult result = effect->Open()->Render(values, input, 1, output);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a
    // failure the caller still gets output.
    EXPECT_TRUE(result.ok()) << result.Describe();
    return output;
}

standalone::Image PatternLayer(int32_t width, int32_t height) {
    standalone::Image image = standalone::Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixel(x, y);
            // An opaque band across the middle deflects bolts that the obstacle steers.
            bool band = y > height * 2 / 5 && y < height * 3 / 5 && x > width / 3;
            // Alpha is 255 in the band and at most 127 outside it. At 160 x 90 the band covers
            // rows 37 to 53 from column 54 on.
            p[0] = band ? 255 : static_cast<uint8_t>((x * 3 + y) & 0x7F);
            // Runs from 0 at the left edge to 255 at the right; a width of 1 divides by 1 instead
            // of 0.
            p[1] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[2] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            p[3] = static_cast<uint8_t>((x ^ y) & 0xFF);
        }
    }
    return image;
}

}  // namespace skyfork::test
