// The OBS module as libobs loads it: the filter it registers, the defaults
// OBS stores for it, and the properties view OBS builds its dialog from,
// the second point relabelled as the lightning type changes.
#include <obs-module.h>
#include <obs.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editors/support/desktop.h"

namespace skyfork::test {
namespace {

// libobs started once for the test program, on a display of its own (it
// opens one even for no window), with the built module in it.
struct Obs {
    std::unique_ptr<VirtualDisplay> display;
    std::string failure;  // why libobs or the module did not start
    bool started = false;
};
Obs& TheObs() {
    static Obs obs;
    return obs;
}

class ObsModule : public ::testing::Environment {
public:
    void SetUp() override {
        Obs& obs = TheObs();
        obs.display = std::make_unique<VirtualDisplay>();
        if (!obs.display->ok()) return;
        setenv("DISPLAY", obs.display->name().c_str(), 1);
        if (!obs_startup("en-US", nullptr, nullptr)) {
            obs.failure = "libobs did not start";
            return;
        }
        obs.started = true;
        obs_module_t* module = nullptr;
        if (obs_open_module(&module, SKYFORK_OBS_MODULE, "") != MODULE_SUCCESS)
            obs.failure = "libobs could not open " SKYFORK_OBS_MODULE;
        else if (!obs_init_module(module))
            obs.failure = "the module did not load (the effect library?)";
    }
    void TearDown() override {
        if (TheObs().started) obs_shutdown();
        TheObs().display.reset();
    }
};
const auto* const kModule = ::testing::AddGlobalTestEnvironment(new ObsModule);

class ObsFilter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TheObs().display || !TheObs().display->ok())
            GTEST_SKIP() << "Xvfb is missing: apt-get install xvfb";
        ASSERT_EQ(TheObs().failure, "");
    }
};

constexpr const char* kFilter = "skyfork_filter";

// The property of that name, inside a group or not.
obs_property_t* Find(obs_properties_t* props, const std::string& name) {
    return obs_properties_get(props, name.c_str());
}

// The group a property lies in, by the group's name ("" at the top).
std::string GroupOf(obs_properties_t* props, const std::string& name) {
    for (obs_property_t* p = obs_properties_first(props); p != nullptr;) {
        if (obs_property_get_type(p) == OBS_PROPERTY_GROUP &&
            obs_properties_get(obs_property_group_content(p), name.c_str()) != nullptr)
            return obs_property_name(p);
        if (!obs_property_next(&p)) break;
    }
    return "";
}

TEST_F(ObsFilter, RegistersAnAsynchronousVideoFilter) {
    EXPECT_STREQ(obs_source_get_display_name(kFilter), "Skyfork Lightning");
    EXPECT_EQ(obs_get_source_output_flags(kFilter) & OBS_SOURCE_ASYNC_VIDEO, OBS_SOURCE_ASYNC_VIDEO);
    EXPECT_EQ(obs_get_source_output_flags(kFilter) & OBS_SOURCE_CUSTOM_DRAW, 0u) << "a filter of CPU frames";
}

// What a new filter starts from, keyed as scene collections keep it: the
// effect's declared defaults, points in percent, colours as OBS holds them,
// and "Composite on Original" on, as wherever the effect goes over footage.
TEST_F(ObsFilter, DefaultsAreTheEffectsOverASource) {
    obs_data_t* d = obs_get_source_defaults(kFilter);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(obs_data_get_int(d, "lightning_type"), 1);
    EXPECT_DOUBLE_EQ(obs_data_get_double(d, "origin_x"), 45);
    EXPECT_DOUBLE_EQ(obs_data_get_double(d, "origin_y"), 5);
    EXPECT_DOUBLE_EQ(obs_data_get_double(d, "contextual_control_y"), 95);
    EXPECT_DOUBLE_EQ(obs_data_get_double(d, "core_opacity"), 75);
    EXPECT_DOUBLE_EQ(obs_data_get_double(d, "decay"), 19660.0 / 65536.0) << "the declared word, not 0.3";
    EXPECT_EQ(obs_data_get_int(d, "glow_color"), 0xFFFF3232)
        << "alpha 255, red 50, green 50, blue 255 as 0xAABBGGRR";
    EXPECT_EQ(obs_data_get_int(d, "min_fork_distance"), 64);
    EXPECT_TRUE(obs_data_get_bool(d, "composite_on_original"));
    EXPECT_FALSE(obs_data_get_bool(d, "decay_main_core"));
    EXPECT_DOUBLE_EQ(obs_data_get_double(d, "crawl"), 0);
    EXPECT_STREQ(obs_data_get_string(d, "preset"), "") << "no preset";
    obs_data_release(d);
}

// The dialog: the effect's groups, popups with their items (no separator),
// sliders over the ranges the effect takes, colours with alpha, points as X
// and Y in percent.
TEST_F(ObsFilter, PropertiesAreTheEffectsDeclarations) {
    obs_properties_t* props = obs_get_source_properties(kFilter);
    ASSERT_NE(props, nullptr);
    struct Row {
        const char* name;
        obs_property_type type;
        const char* description;
        double min, max, step;  // sliders and numbers; 0 otherwise
        const char* group;
        // Sliders: a slider; a value whose range is many times its useful
        // span: a box (and a "_slider" over the span of its own).
        bool slider = false;
    };
    const Row rows[] = {
        {"lightning_type", OBS_PROPERTY_LIST, "Lightning Type", 0, 0, 0, ""},
        {"origin_x", OBS_PROPERTY_FLOAT, "Origin X", -199, 199, 0.01, ""},
        {"origin_y", OBS_PROPERTY_FLOAT, "Origin Y", -199, 199, 0.01, ""},
        {"conductivity_state", OBS_PROPERTY_FLOAT, "Conductivity State", 0, 32767, 0.1, ""},
        {"conductivity_state_slider", OBS_PROPERTY_FLOAT, "Conductivity State (0 to 50)", 0, 50, 0.1, "",
         true},
        {"core_radius", OBS_PROPERTY_FLOAT, "Core Radius", 0, 40, 0.1, "core"},
        {"core_radius_slider", OBS_PROPERTY_FLOAT, "Core Radius (1 to 4)", 1, 4, 0.1, "core", true},
        {"core_opacity", OBS_PROPERTY_FLOAT, "Core Opacity", 0, 100, 0.1, "core", true},
        {"core_color", OBS_PROPERTY_COLOR_ALPHA, "Core Color", 0, 0, 0, "core"},
        {"glow_radius", OBS_PROPERTY_FLOAT, "Glow Radius", 1, 400, 0.1, "glow"},
        {"glow_radius_slider", OBS_PROPERTY_FLOAT, "Glow Radius (20 to 100)", 20, 100, 0.1, "glow", true},
        {"alpha_obstacle", OBS_PROPERTY_FLOAT, "Alpha Obstacle", -100, 100, 0.01, ""},
        {"alpha_obstacle_slider", OBS_PROPERTY_FLOAT, "Alpha Obstacle (-10 to 10)", -10, 10, 0.01, "", true},
        {"decay", OBS_PROPERTY_FLOAT, "Decay", 0, 100, 0.01, ""},
        {"decay_slider", OBS_PROPERTY_FLOAT, "Decay (0 to 1)", 0, 1, 0.01, "", true},
        {"composite_on_original", OBS_PROPERTY_BOOL, "Composite on Original", 0, 0, 0, ""},
        {"complexity", OBS_PROPERTY_INT, "Complexity", 1, 10, 1, "expert", true},
        {"min_fork_distance", OBS_PROPERTY_INT, "Min. Forkdistance", 8, 1024, 1, "expert"},
        {"min_fork_distance_slider", OBS_PROPERTY_INT, "Min. Forkdistance (16 to 256)", 16, 256, 1, "expert",
         true},
        {"termination_threshold", OBS_PROPERTY_FLOAT, "Termination Threshold", 0.25, 100, 0.1, "expert",
         true},
        {"fractal_type", OBS_PROPERTY_LIST, "Fractal Type", 0, 0, 0, "expert"},
        {"preset", OBS_PROPERTY_PATH, "Preset", 0, 0, 0, ""},
        {"crawl", OBS_PROPERTY_FLOAT, "Crawl", -32767, 32767, 0.1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        obs_property_t* p = Find(props, row.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(obs_property_get_type(p), row.type);
        EXPECT_STREQ(obs_property_description(p), row.description);
        EXPECT_EQ(GroupOf(props, row.name), row.group);
        if (row.type == OBS_PROPERTY_FLOAT) {
            EXPECT_DOUBLE_EQ(obs_property_float_min(p), row.min);
            EXPECT_DOUBLE_EQ(obs_property_float_max(p), row.max);
            EXPECT_DOUBLE_EQ(obs_property_float_step(p), row.step);
            EXPECT_EQ(obs_property_float_type(p) == OBS_NUMBER_SLIDER, row.slider);
        } else if (row.type == OBS_PROPERTY_INT) {
            EXPECT_EQ(obs_property_int_min(p), row.min);
            EXPECT_EQ(obs_property_int_max(p), row.max);
            EXPECT_EQ(obs_property_int_type(p) == OBS_NUMBER_SLIDER, row.slider);
        }
    }
    EXPECT_STREQ(obs_property_float_suffix(Find(props, "origin_x")), "%");

    obs_property_t* types = Find(props, "lightning_type");
    std::vector<std::pair<std::string, long long>> items;
    for (size_t i = 0; i < obs_property_list_item_count(types); ++i)
        items.emplace_back(obs_property_list_item_name(types, i), obs_property_list_item_int(types, i));
    EXPECT_THAT(items, ::testing::ElementsAre(std::pair<std::string, long long>{"Direction", 1},
                                              std::pair<std::string, long long>{"Strike", 2},
                                              std::pair<std::string, long long>{"Breaking", 3},
                                              std::pair<std::string, long long>{"Bouncey", 4},
                                              std::pair<std::string, long long>{"Omni", 6},
                                              std::pair<std::string, long long>{"Anywhere", 7},
                                              std::pair<std::string, long long>{"Vertical", 8},
                                              std::pair<std::string, long long>{"Two-Way Strike", 9}));
    obs_properties_destroy(props);
}

// A value whose range is many times its useful span: the box takes any
// value, its slider drags over the span and rests at the end nearest a value
// beyond it; opening the dialog (OBS runs every property's callback) keeps
// a typed value and leaves defaults unset, which a preset's values need.
TEST_F(ObsFilter, WideValuesAreTypedInABoxAndDraggedOverTheirSpan) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_double(settings, "conductivity_state", 4000);
    obs_source_t* filter = obs_source_create_private(kFilter, "Skyfork", settings);
    ASSERT_NE(filter, nullptr);
    obs_properties_t* props = obs_source_properties(filter);
    obs_data_t* now = obs_source_get_settings(filter);
    EXPECT_DOUBLE_EQ(obs_data_get_double(now, "conductivity_state"), 4000) << "typed beyond the slider, kept";
    EXPECT_DOUBLE_EQ(obs_data_get_double(now, "conductivity_state_slider"), 50) << "the slider at its end";
    EXPECT_FALSE(obs_data_has_user_value(now, "glow_radius")) << "a default stays a default";
    EXPECT_FALSE(obs_data_has_user_value(now, "min_fork_distance"));

    struct Step {
        const char* set;  // what the user moves
        double to;
        double value, slider;  // then
    };
    const Step steps[] = {
        {"glow_radius_slider", 30, 30, 30},  // dragged on the span
        {"glow_radius", 250, 250, 100},      // typed beyond it
        {"glow_radius", 12.5, 12.5, 20},     // typed below it
        {"glow_radius_slider", 21, 21, 21},  // dragged onto the span
        {"glow_radius_slider", 20, 20, 20},  // and back to its end: now the value
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.set) + " " + std::to_string(step.to));
        obs_data_set_double(now, step.set, step.to);
        EXPECT_TRUE(obs_property_modified(Find(props, step.set), now)) << "the dialog is redrawn";
        EXPECT_DOUBLE_EQ(obs_data_get_double(now, "glow_radius"), step.value);
        EXPECT_DOUBLE_EQ(obs_data_get_double(now, "glow_radius_slider"), step.slider);
        EXPECT_FALSE(obs_property_modified(Find(props, "glow_radius"), now)) << "the two agree";
        EXPECT_FALSE(obs_property_modified(Find(props, "glow_radius_slider"), now));
    }
    // Integers alike.
    obs_data_set_int(now, "min_fork_distance", 800);
    obs_property_modified(Find(props, "min_fork_distance"), now);
    EXPECT_EQ(obs_data_get_int(now, "min_fork_distance_slider"), 256);
    obs_data_release(now);
    obs_properties_destroy(props);
    obs_source_release(filter);
    obs_data_release(settings);
}

// The second point is named and enabled as the effect's own relabelling has
// it for the lightning type chosen, as soon as the type changes.
TEST_F(ObsFilter, TheSecondPointFollowsTheLightningType) {
    obs_properties_t* props = obs_get_source_properties(kFilter);
    obs_data_t* settings = obs_data_create();
    struct Row {
        long long type;
        const char* x;
        const char* y;
        bool enabled;
    };
    const Row rows[] = {{8, "Not in Use X", "Not in Use Y", false},
                        {6, "Outer Radius X", "Outer Radius Y", true},
                        {9, "Direction X", "Direction Y", true},
                        {7, "Outer Radius X", "Outer Radius Y", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type));
        obs_data_set_int(settings, "lightning_type", row.type);
        EXPECT_TRUE(obs_property_modified(Find(props, "lightning_type"), settings))
            << "the dialog is redrawn";
        EXPECT_STREQ(obs_property_description(Find(props, "contextual_control_x")), row.x);
        EXPECT_STREQ(obs_property_description(Find(props, "contextual_control_y")), row.y);
        EXPECT_EQ(obs_property_enabled(Find(props, "contextual_control_x")), row.enabled);
        EXPECT_EQ(obs_property_enabled(Find(props, "contextual_control_y")), row.enabled);
    }
    obs_data_release(settings);
    obs_properties_destroy(props);
}

// A filter made, changed and destroyed gives back every block it took of
// OBS's (OBS counts them and reports leaks when it ends).
// OBS's count of its blocks once sources released are destroyed, which it
// does on a thread of its own a while after the last release.
long SettledBlocks() {
    obs_wait_for_destroy_queue();
    long count = bnum_allocs();
    for (int still = 0, tries = 0; still < 10 && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long now = bnum_allocs();
        still = now == count ? still + 1 : 0;
        count = now;
    }
    return count;
}

TEST_F(ObsFilter, KeepsNothingOfObsWhenDestroyed) {
    // The first filter of a kind makes what OBS keeps for the kind until it ends.
    obs_source_release(obs_source_create_private(kFilter, "First", nullptr));
    const long before = SettledBlocks();
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "lightning_type", 2);
    obs_data_set_double(settings, "crawl", 1.5);
    obs_source_t* filter = obs_source_create_private(kFilter, "Skyfork", settings);
    ASSERT_NE(filter, nullptr);
    obs_data_set_double(settings, "core_opacity", 40);
    obs_source_update(filter, settings);
    obs_properties_t* props = obs_source_properties(filter);
    ASSERT_NE(props, nullptr);
    EXPECT_STREQ(obs_property_description(Find(props, "contextual_control_x")), "Direction X");
    obs_properties_destroy(props);
    obs_source_release(filter);
    obs_data_release(settings);
    EXPECT_EQ(SettledBlocks(), before);
}

// OBS finds a module by its obs_module_ entry points; nothing else of the
// host library inside is there for OBS or its other modules to bind to.
TEST_F(ObsFilter, ExportsOnlyTheModuleEntryPoints) {
    FILE* nm = popen("nm -D --defined-only '" SKYFORK_OBS_MODULE "' 2>/dev/null", "r");
    ASSERT_NE(nm, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        std::string text(line);
        names.push_back(
            text.substr(text.find_last_of(' ') + 1, text.find_last_not_of('\n') - text.find_last_of(' ')));
    }
    if (pclose(nm) != 0 && names.empty()) GTEST_SKIP() << "nm is missing: apt-get install binutils";
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("obs_module_load", "obs_module_unload",
                                                       "obs_module_name", "obs_module_description",
                                                       "obs_module_set_pointer", "obs_module_ver"));
}

}  // namespace
}  // namespace skyfork::test
