// The one plug-in loader every front-end uses: the first place that loads
// wins, a broken or missing copy is passed over with its reason kept, an
// explicit choice is never replaced by another copy, and the user's
// catalogue ends the search at once.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"

namespace skyfork::standalone {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Unsets SKYFORK_PLUGIN for the test and puts it back after.
class WithoutPluginVariable {
public:
    WithoutPluginVariable() {
        // The value is copied before the variable is unset, because the pointer from getenv may
        // not stay valid after that.
        if (const char* value = std::getenv("SKYFORK_PLUGIN")) saved_ = value;
        ::unsetenv("SKYFORK_PLUGIN");
    }
    ~WithoutPluginVariable() {
        // Nothing is done when there was no value at the start, so a test that sets the variable
        // must unset it again itself, as the explicit-choice loop does.
        if (saved_) ::setenv("SKYFORK_PLUGIN", saved_->c_str(), 1);
    }

private:
    // Empty means the variable was not set at all, which is different from set to an empty string.
    std::optional<std::string> saved_;
};

// A front-end's folder "bin" inside a fresh tree; places beside it are filled in per case.
struct Tree {
    fs::path root;
    fs::path bin;
    explicit Tree(const std::string& name) {
        root = fs::path(SKYFORK_TEST_OUTPUT_DIR) / name;
        // Copies left by an earlier run would count as places to load from, so the tree starts
        // empty.
        fs::remove_all(root);
        bin = root / "bin";
        // The folder has to exist even when nothing is put in it, because paths such as
        // "bin/../lib" are resolved through it.
        fs::create_directories(bin);
    }
    void Put(const fs::path& relative, bool realPlugin) const {
        const fs::path at = bin / relative;
        fs::create_directories(at.parent_path());
        if (realPlugin)
            fs::copy_file(SKYFORK_PLUGIN_PATH, at, fs::copy_options::overwrite_existing);
        else
            std::ofstream(at) << "not a shared library";
    }
};

TEST(Locate, TakesTheFirstPlaceThatLoadsAndPassesOverBrokenCopies) {
    // A value in this variable counts as an explicit choice and would replace the search, so it is
    // cleared first.
    WithoutPluginVariable unset;
    const Tree tree("locate_first");
    tree.Put("libskyfork.so", false);        // beside the front-end, but broken
    tree.Put("../lib/libskyfork.so", true);  // the build tree's
    tree.Put("../lib/skyfork/libskyfork.so", true);
    std::shared_ptr<const Effect> effect = Effect::Locate("", tree.bin.string());
    // The path found may still contain "bin/..", so both sides are made canonical before they are
    // compared. The copy in lib/skyfork would load as well, so this result also proves the order.
    EXPECT_EQ(fs::canonical(effect->path()), fs::canonical(tree.root / "lib/libskyfork.so"));
    EXPECT_GT(effect->params().size(), 20u);
}

TEST(Locate, NamesEveryPlaceAndWhyWhenNoneLoads) {
    WithoutPluginVariable unset;
    const Tree tree("locate_none");
    tree.Put("libskyfork.so", false);
    // The list comes from the same arguments Locate gets below, so the message can be checked
    // place by place.
    const std::vector<std::string> places = Effect::PluginCandidates("", tree.bin.string());
    ASSERT_GE(places.size(), 5u);
    // The last candidate lies outside the test's tree, so a machine with the plug-in installed
    // would load it and the case could not be shown.
    if (fs::exists(places.back()))
        GTEST_SKIP() << "an installed plug-in at " << places.back() << " would load";
    try {
        Effect::Locate("", tree.bin.string());
        ADD_FAILURE() << "loaded from nowhere";
    } catch (const LoadError& e) {
        EXPECT_EQ(e.stage(), LoadError::Stage::Library);
        const std::string message = e.what();
        EXPECT_THAT(message, HasSubstr(places[0] + " (cannot load plug-in " + places[0]));
        // Starts at 1 because the first place holds the broken file and was checked above with its
        // own reason.
        for (size_t i = 1; i < places.size(); ++i)
            EXPECT_THAT(message, HasSubstr(places[i] + " (missing)")) << places[i];
    }
}

TEST(Locate, AnExplicitChoiceIsTheOnlyPlaceTried) {
    WithoutPluginVariable unset;
    const Tree tree("locate_explicit");
    tree.Put("libskyfork.so", true);
    // Nothing is created at this path, while a working copy waits beside the front-end. Only a
    // search that wrongly goes on could succeed.
    const std::string chosen = (tree.root / "elsewhere/libskyfork.so").string();
    struct Case {
        const char* how;
        std::string explicitPath;
        std::string variable;
    } cases[] = {{"--plugin", chosen, ""}, {"SKYFORK_PLUGIN", "", chosen}};
    for (const Case& c : cases) {
        // The first case leaves the variable unset, so each way of choosing is tested without the
        // other.
        if (!c.variable.empty()) ::setenv("SKYFORK_PLUGIN", c.variable.c_str(), 1);
        try {
            Effect::Locate(c.explicitPath, tree.bin.string());
            ADD_FAILURE() << c.how << ": another copy replaced the missing choice";
        } catch (const LoadError& e) {
            EXPECT_EQ(e.stage(), LoadError::Stage::Library) << c.how;
            EXPECT_THAT(e.what(), HasSubstr(chosen)) << c.how;
            // The working copy must not even be mentioned, which shows that it was not tried.
            EXPECT_THAT(e.what(), Not(HasSubstr((tree.bin / "libskyfork.so").string()))) << c.how;
        }
        ::unsetenv("SKYFORK_PLUGIN");
    }
}

TEST(Locate, ABadCatalogueEndsTheSearch) {
    WithoutPluginVariable unset;
    const Tree tree("locate_catalogue");
    // Both copies load, so the catalogue is the only thing that can fail. Going on to the second
    // copy would only meet the same bad file again.
    tree.Put("libskyfork.so", true);
    tree.Put("../lib/libskyfork.so", true);
    const std::string bad = (tree.root / "words.json").string();
    std::ofstream(bad) << "[\"not\", \"an object\"]";
    try {
        Effect::Locate("", tree.bin.string(), bad);
        ADD_FAILURE() << "a catalogue that is no object was taken";
    } catch (const LoadError& e) {
        EXPECT_EQ(e.stage(), LoadError::Stage::Catalogue);
        EXPECT_THAT(e.what(), HasSubstr(bad));
        EXPECT_THAT(e.what(), Not(HasSubstr("tried")));
    }
}

}  // namespace
}  // namespace skyfork::standalone
