// The effect linked into the program instead of loaded from libskyfork.so,
// as builds without dynamic loading (WebAssembly) host it: the same
// declarations and frames as the loaded plug-in, and the loader's checks of
// what the entry points register.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "skyfork/host_api.h"
#include "skyfork/standalone/effect.h"
#include "support/the_effect.h"

// The effect's two entry points are passed as plain function pointers to Effect::LoadLinked, which
// builds an Effect from them without opening a library. That effect is then held against the
// loaded one from TheEffect(): the same parameters, the same labels and, for equal settings, the
// same bytes in the frame. The second test hands over incomplete or foreign entry points and
// expects the refusal a library would get at its Library stage.
extern "C" HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect);
// A name with C linkage carries no parameter types, so the linker would not notice if this
// signature differed from the definition. Keep the two in step by hand.
extern "C" HxErr FilterMain(int32_t command, HxInData* in, HxOutData* out, HxParamList params,
                            RasterView* output, void* extra);

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// A data entry that offers an effect under another match name.
HxErr OffersAnotherEffect(void* hostData, HxRegisterEffectFn registerEffect) {
    // The main symbol and kind code are the shared constants, so it is the names that set this
    // offer apart.
    return registerEffect(hostData, "Other", "QRBL Other", "Generate", HX_FILTER_MAIN_SYMBOL,
                          static_cast<int32_t>(HX_EFFECT_KIND_CODE), 0, 0, 0);
}

TEST(LinkedEffect, DeclaresAndRendersAsTheLoadedPlugin) {
    const auto linked = Effect::LoadLinked("linked skyfork", &FilterMain, &PluginDataEntryFunction);
    const auto loaded = TheEffect();
    // The first argument is a name for messages, not a file, and path() gives it back unchanged.
    EXPECT_EQ(linked->path(), "linked skyfork");
    // Fatal, since the loop uses one index for both lists.
    ASSERT_EQ(linked->params().size(), loaded->params().size());
    for (size_t i = 0; i < linked->params().size(); ++i) {
        EXPECT_EQ(linked->params()[i].displayName, loaded->params()[i].displayName);
        EXPECT_EQ(linked->params()[i].kind, loaded->params()[i].kind);
    }
    EXPECT_EQ(linked->LabelsOf(3), loaded->LabelsOf(3));

    RgbaImage plate;
    plate.Resize(160, 90);
    const RgbaImage& layer = plate;
    RgbaImage fromLinked, fromLoaded;
    for (const char* type : {"Strike", "Two-Way Strike", "Bouncey"}) {
        SCOPED_TRACE(type);
        // Each effect accepts only values built from itself, so the same settings are entered into
        // two sets.
        ValueSet a(linked), b(loaded);
        // The loop runs over pointers because a braced list of the sets themselves would hold
        // copies, and Set would then change only those.
        for (ValueSet* v : {&a, &b}) {
            v->Set("Lightning Type", type);
            v->Set("Glow Radius", "12");
            v->Set("Conductivity State", "1.75");
        }
        ASSERT_TRUE(linked->Open()->Render(a, layer.view(), 1, fromLinked).ok());
        ASSERT_TRUE(loaded->Open()->Render(b, layer.view(), 1, fromLoaded).ok());
        EXPECT_EQ(fromLinked.rgba, fromLoaded.rgba);
        EXPECT_NE(fromLinked.rgba, layer.rgba) << "nothing was painted";
    }
}

TEST(LinkedEffect, RefusesEntryPointsThatAreNotTheEffect) {
    struct Case {
        HxFilterMainFn filterMain;
        HxPluginDataEntryFn dataEntry;
        const char* reason;
    };
    // A null pointer stands for an entry point that is absent, and is reported in the words used
    // for a library that does not export it.
    const Case cases[] = {
        {&FilterMain, nullptr, "does not export PluginDataEntryFunction"},
        {nullptr, &PluginDataEntryFunction, "does not export FilterMain"},
        {&FilterMain, &OffersAnotherEffect, "offers no effect with match name \"QRBL Skyfork 2\""},
    };
    for (const Case& c : cases) {
        try {
            Effect::LoadLinked("linked test", c.filterMain, c.dataEntry);
            ADD_FAILURE() << c.reason << ": accepted";
        } catch (const LoadError& e) {
            EXPECT_EQ(e.stage(), LoadError::Stage::Library);
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
            // The name given to LoadLinked has to appear in the message, as there is no file path
            // to point to.
            EXPECT_THAT(e.what(), HasSubstr("linked test"));
        }
    }
}

}  // namespace
}  // namespace skyfork::standalone
