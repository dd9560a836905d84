// Parameters by their stable ids: the real effect's declarations carry the
// ids of the public table, ids name parameters whatever language the labels
// are in (and the listings front-ends read carry them), and a plug-in that declares otherwise has no such ids
// rather than wrong ones.
#include <fstream>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/page_model.h"
#include "skyfork/standalone/param_listing.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

TEST(ParamIds, TheEffectsDeclarationsCarryTheTablesIds) {
    const std::vector<ParamInfo>& declared = TheEffect()->params();
    ASSERT_EQ(declared.size(), std::size(params::kAll));
    std::set<std::string> seen;
    for (const ParamInfo& p : declared) {
        const ParamId& row = params::kAll[p.index];
        EXPECT_EQ(row.index, p.index);
        EXPECT_EQ(p.id, row.id) << p.displayName;
        EXPECT_EQ(p.kind, row.kind) << p.displayName;
        EXPECT_TRUE(seen.insert(p.id).second) << p.id << " twice";
        EXPECT_EQ(FindParamId(p.id), &row);
        EXPECT_EQ(TheEffect()->IndexOf(row), p.index);
    }
    EXPECT_EQ(FindParamId("Conductivity State"), nullptr);
    EXPECT_EQ(declared[params::kCompositeOnOriginal.index].displayName, "Composite on Original");
}

TEST(ParamIds, NameTheParameterInAnyLanguage) {
    const std::string path = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/ids_catalogue.json";
    std::ofstream(path) << R"({"$$$/HX/Skyfork/LStr/0005": "Leitfaehigkeit"})";
    std::shared_ptr<const Effect> translated = Effect::Load(SKYFORK_PLUGIN_PATH, path);
    ValueSet values(translated);
    ASSERT_EQ(translated->params()[params::kConductivityState.index].displayName, "Leitfaehigkeit");
    EXPECT_THROW(values.Find("Conductivity State"), ValueError);
    EXPECT_EQ(values.Find("conductivity_state"), params::kConductivityState.index);
    values.Apply({{"conductivity_state", "2.5", "test"}, {"lightning_type", "2", "test"}});
    EXPECT_EQ(values.Get(params::kConductivityState).number, 2.5);
    EXPECT_EQ(values.Text(params::kLightningType.index), "Strike");
    // The listings front-ends read (skyfork params --json, the page's panel)
    // carry the ids, so a page finds the crawl's parameter in any language.
    auto withId = [](const nlohmann::ordered_json& list, const std::string& id) {
        for (const auto& p : list)
            if (p.value("id", "") == id) return p;
        return nlohmann::ordered_json();
    };
    const nlohmann::ordered_json listed =
        withId(ParamsJson(translated->params(), Relabellings(translated)), "conductivity_state");
    EXPECT_EQ(listed.value("name", ""), "Leitfaehigkeit");
    EXPECT_EQ(listed.value("index", 0), params::kConductivityState.index);
    const nlohmann::ordered_json panel = withId(PageModel(translated, 64, 36).Panel(), "conductivity_state");
    EXPECT_EQ(panel.value("label", ""), "Leitfaehigkeit");
    EXPECT_EQ(panel.value("index", 0), params::kConductivityState.index);
}

// A model of a plug-in that declares thirty integer sliders, as another
// version of it might: no parameter is what an id names, so none has one.
class IntegersOnly : public EffectModel {
public:
    IntegersOnly() {
        ParamValues declarations(std::size(params::kAll));
        for (size_t i = 1; i < declarations.size(); ++i) {
            HxParamDef& def = declarations[i];
            def.kind = HxParamIntSlider;
            std::snprintf(def.name, sizeof def.name, "P%zu", i);
            def.u.intSlider.validMax = def.u.intSlider.sliderMax = 10;
        }
        Declare(std::move(declarations));
    }
    std::vector<ParamState> States(const ValueSet&) const override {
        return std::vector<ParamState>(params().size());
    }
};

TEST(ParamIds, APlugInThatDeclaresOtherwiseHasNoSuchIds) {
    auto model = std::make_shared<IntegersOnly>();
    ValueSet values(model);
    EXPECT_EQ(model->IndexOf(params::kAlphaObstacle), -1);
    EXPECT_TRUE(model->params()[params::kAlphaObstacle.index].id.empty());
    try {
        values.Get(params::kAlphaObstacle);
        ADD_FAILURE() << "an integer slider passed for \"Alpha Obstacle\"";
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("alpha_obstacle"));
    }
    EXPECT_THROW(values.Find("alpha_obstacle"), ValueError);
    values.Set("P15", "7");
    EXPECT_EQ(values.Get(15).number, 7);
    EXPECT_THROW(EffectOf(values), ValueError);
}

}  // namespace
}  // namespace skyfork::standalone
