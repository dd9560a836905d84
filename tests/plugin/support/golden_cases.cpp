#include "support/golden_cases.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/file_read.h"
#include "skyfork/standalone/preset.h"

namespace skyfork::test {
namespace {

using standalone::Image;
using standalone::UserValues;

constexpr size_t kMaxCasesBytes = 1 << 20;

Image DiscLayer(int32_t width, int32_t height) {
    Image layer = Image::Transparent(width, height);
    const double cx = width * 0.5, cy = height * 0.5, r = height * 0.22;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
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
    const std::string path = std::string(SKYFORK_TEST_DATA_DIR) + "/golden/cases.json";
    const standalone::FileRead file = standalone::ReadRegularFile(path, kMaxCasesBytes);
    if (!file.ok) throw std::runtime_error("cannot read " + path + ": " + file.reason);
    const nlohmann::json document = nlohmann::json::parse(file.bytes);
    std::vector<GoldenCase> cases;
    for (const nlohmann::json& entry : document.at("cases")) {
        GoldenCase c;
        c.name = entry.at("name").get<std::string>();
        c.width = entry.at("size").at(0).get<int32_t>();
        c.height = entry.at("size").at(1).get<int32_t>();
        c.downsample = entry.value("downsample", 1);
        const std::string layer = entry.value("layer", "transparent");
        if (layer != "transparent" && layer != "disc")
            throw std::runtime_error(path + ": case " + c.name + " has the layer \"" + layer +
                                     "\"; use \"transparent\" or \"disc\"");
        c.obstacleLayer = layer == "disc";
        c.preset = standalone::ParsePreset(entry.at("preset").dump(), path + " (" + c.name + ")").values;
        cases.push_back(std::move(c));
    }
    return cases;
}

// The declaration a preset's name means: its display name, as a preset
// file written for skyfork render names it.
size_t DeclarationNamed(const std::vector<HxParamDef>& declarations, const standalone::Assignment& a) {
    for (size_t i = 1; i < declarations.size(); ++i)
        if (standalone::HoldsValue(declarations[i]) && standalone::DisplayName(declarations[i]) == a.name)
            return i;
    throw standalone::ValueError(a.origin + ": no parameter is called \"" + a.name + "\"");
}

}  // namespace

const std::vector<GoldenCase>& GoldenCases() {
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
        for (const standalone::Assignment& a : c.preset) {
            const size_t i = DeclarationNamed(declarations, a);
            values[i] = standalone::ParseValue(declarations[i], a.value);
        }
    } catch (const standalone::ValueError& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
        return output;
    }
    const HxErr r = session.Render(standalone::ToHostValues(templ, values, c.downsample), GoldenLayer(c),
                                   c.downsample, output);
    EXPECT_EQ(r, 0) << c.name;
    return output;
}

}  // namespace skyfork::test
