// Every file the host library writes for a user (a frame, a PNG, a preset)
// goes through the one safe writer: a name as long as the folder allows is
// written, an existing file is never replaced without being told to, and a
// write that cannot be placed leaves nothing behind, not even its
// temporary file.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/preset_file.h"
#include "skyfork/standalone/safe_file.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) {
    const fs::path dir = fs::path(SKYFORK_TEST_OUTPUT_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Each writer with what it replaces: PNGs and presets replace a file there;
// a frame replaces one only when told to.
struct Writer {
    const char* what;
    std::function<void(const std::string& path)> write;
};
std::vector<Writer> Writers() {
    return {
        {"PNG", [](const std::string& path) { WritePng(path, Image::Transparent(4, 3)); }},
        {"preset",
         [](const std::string& path) {
             WritePreset(path, ValueSet(TheEffect()), PointUnit::Pixels, 64, 48);
         }},
        {"frame",
         [](const std::string& path) {
             WriteFileAtomically(path, {1, 2, 3}, true);
         }},
    };
}

TEST(SafeFile, EveryWriterTakesANameAsLongAsTheFolderAllows) {
    const fs::path dir = FreshDir("safe_long");
    const size_t limit = FileNameLimit(dir.string());
    for (const Writer& w : Writers()) {
        const std::string name = std::string(limit - 4, w.what[0]) + ".out";
        ASSERT_NO_THROW(w.write((dir / name).string())) << w.what;
        EXPECT_EQ(Names(dir).count(name), 1u) << w.what;
    }
    EXPECT_EQ(Names(dir).size(), 3u);  // the three files and no temporary one
}

TEST(SafeFile, AWriteThatCannotBePlacedLeavesNothingBehind) {
    const fs::path dir = FreshDir("safe_unplaced");
    // A folder under the name: the temporary file is written and cannot be
    // moved there, whoever runs the test.
    fs::create_directories(dir / "taken" / "inside");
    for (const Writer& w : Writers()) {
        EXPECT_ANY_THROW(w.write((dir / "taken").string())) << w.what;
        EXPECT_EQ(Names(dir), std::set<std::string>{"taken"}) << w.what;
        EXPECT_EQ(Names(dir / "taken"), std::set<std::string>{"inside"}) << w.what;
    }
}

TEST(SafeFile, WithoutOverwriteAFileThatTookTheNameIsKept) {
    const fs::path dir = FreshDir("safe_kept");
    const std::string path = (dir / "f.bin").string();
    std::ofstream(path) << "theirs";
    EXPECT_EQ(WriteFileSafely(path, {'o', 'u', 'r', 's'}, false), EEXIST);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    EXPECT_EQ(Names(dir), std::set<std::string>{"f.bin"});
    EXPECT_EQ(WriteFileSafely(path, {'o', 'u', 'r', 's'}, true), 0);
    std::ifstream again(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "ours");
}

TEST(SafeFile, ItsTemporaryFilesAreKnownByTheNameTheyStandBeside) {
    // What a killed writer leaves is told apart from other files (a farm
    // removes the leftovers of its own frames and nothing else).
    const fs::path dir = FreshDir("safe_temporaries");
    const size_t limit = FileNameLimit(dir.string());
    for (const std::string& name : {std::string("f_0001.png"), std::string(limit, 'n')}) {
        const std::string path = (dir / name).string();
        TemporaryFile temp(path);
        const std::string made = fs::path(temp.name()).filename().string();
        EXPECT_LE(made.size(), limit);
        EXPECT_TRUE(IsTemporaryFileOf(made, path)) << made;
        EXPECT_FALSE(IsTemporaryFileOf(made, (dir / "f_0002.png").string())) << made;
        EXPECT_FALSE(IsTemporaryFileOf(name, path));
        EXPECT_FALSE(IsTemporaryFileOf(made.substr(0, made.size() - 1), path));
    }
}

}  // namespace
}  // namespace skyfork::standalone
