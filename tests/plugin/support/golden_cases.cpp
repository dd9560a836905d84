/*
 * Turns the entries of the golden case list into scenes and renders them through a session. The
 * list is parsed on first use and then shared by reference, so callers see the same cases in the
 * same order. Rendering a case lays its preset over the defaults for its full size, builds its
 * input layer and passes both on with the downsample factor.
 */
#include "support/golden_cases.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/preset_values.h"

namespace skyfork::test {
namespace {

using standalone::Image;
using standalone::UserValues;

Image DiscLayer(int32_t width, int32_t height) {
    Image layer = Image::Transparent(width, height);
    const double cx = width * 0.5, cy = height * 0.5, r = height * 0.22;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            // Comparing squares avoids a root and includes the rim. A layer 100 high has r = 22,
            // so a pixel 22 from the centre is still opaque.
            if (dx * dx + dy * dy <= r * r) {
                uint8_t* p = layer.pixel(x, y);
                p[0] = 255;
                p[1] = 90;
                p[2] = 60;
                p[3] = 40;
            }
        }
    }
    return layer;
}

std::vector<GoldenCase> ReadCases() {
    const std::string path = "golden/cases.json";
    const nlohmann::json document = ReadTestJson(path);
    std::vector<GoldenCase> cases;
    for (const nlohmann::json& entry : document.at("cases")) {
        GoldenCase c;
        c.name = entry.at("name").get<std::string>();
        c.width = entry.at("size").at(0).get<int32_t>();
        c.height = entry.at("size").at(1).get<int32_t>();
        c.downsample = entry.value("downsample", 1);
        const std::string layer = entry.value("layer", "transparent");
        // A misspelt layer stops the read, since it would otherwise count as transparent and
        // render the wrong scene.
        if (layer != "transparent" && layer != "disc")
            throw std::runtime_error(path + ": case " + c.name + " has the layer \"" + layer +
                                     "\"; use \"transparent\" or \"disc\"");
        c.obstacleLayer = layer == "disc";
        c.preset = PresetValues(entry.at("preset"), path + " (" + c.name + ")");
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace

const std::vector<GoldenCase>& GoldenCases() {
    // A local static is initialised once even with several threads calling. If ReadCases throws,
    // it stays uninitialised and the next call reads again.
    static const std::vector<GoldenCase> cases = ReadCases();
    return cases;
}

Image GoldenLayer(const GoldenCase& c) {
    return c.obstacleLayer ? DiscLayer(c.width, c.height) : Image::Transparent(c.width, c.height);
}

Image RenderGoldenCase(standalone::Session& session, const GoldenCase& c) {
    const standalone::ParamValues templ = session.Defaults();
    const std::vector<HxParamDef>& declarations = session.declarations();
    UserValues values = standalone::DefaultUserValues(declarations, c.width, c.height);
    Image output;
    try {
        ApplyValues(declarations, c.preset, values);
    } catch (const standalone::ValueError& e) {
        // A refused value returns the empty image without rendering.
        ADD_FAILURE() << c.name << ": " << e.what();
        return output;
    }
    const HxErr r = session.Render(standalone::ToHostValues(templ, values, c.downsample), GoldenLayer(c),
                                   c.downsample, output);
    EXPECT_EQ(r, 0) << c.name;
    return output;
}

}  // namespace skyfork::test
