// Files a user names as preset, catalogue or PNG input: only a regular file
// is read, never past its reader's limit, and a device, a FIFO or a folder is
// refused at once with what it is, whatever front-end asked.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include "skyfork/standalone/host.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/preset_file.h"
#include "support/fake.h"
#include "support/open_files.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

std::string OutputPath(const std::string& name) {
    return std::string(SKYFORK_TEST_OUTPUT_DIR) + "/" + name;
}

std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = OutputPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The FIFO has no writer: opening it for reading in the ordinary way blocks.
std::string Fifo() {
    const std::string path = OutputPath("bounded-input.fifo");
    ::unlink(path.c_str());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

struct Reader {
    const char* what;
    std::function<void(const std::string&)> read;
};

// Each reader's error type; the message is what matters here.
std::string Refusal(const Reader& reader, const std::string& path) {
    try {
        reader.read(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(accepted)";
}

class BoundedInput : public ::testing::Test {
protected:
    // A reader that blocked or read without end would hang: fail instead.
    void SetUp() override { ::alarm(60); }
    void TearDown() override { ::alarm(0); }

    Plugin plugin{test::FakePluginPath("good")};
    const Reader readers[3] = {
        {"preset", [](const std::string& p) { ReadPreset(p); }},
        {"catalogue",
         [this](const std::string& p) {
             Session session(plugin);
             session.LoadCatalogue(p);
         }},
        {"png", [](const std::string& p) { ReadPng(p); }},
    };
};

TEST_F(BoundedInput, RefusesWhatIsNotARegularFile) {
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"zero device", "/dev/zero", "a device, not a regular file"},
        {"FIFO", Fifo(), "a FIFO or pipe, not a regular file"},
        {"folder", SKYFORK_TEST_OUTPUT_DIR, "a folder, not a regular file"},
        {"missing", "/nonexistent/file.json", "No such file"},
    };
    for (const Reader& reader : readers) {
        for (const Case& c : cases) {
            const size_t open = skyfork::test::OpenDescriptors();
            const std::string message = Refusal(reader, c.path);
            EXPECT_THAT(message, HasSubstr(c.path)) << reader.what << ", " << c.what;
            EXPECT_THAT(message, HasSubstr(c.reason)) << reader.what << ", " << c.what;
            EXPECT_EQ(skyfork::test::OpenDescriptors(), open)
                << reader.what << ", " << c.what << ": a file left open";
        }
    }
}

TEST_F(BoundedInput, RefusesFilesLargerThanTheReaderTakes) {
    // Past the limit by one byte; the same bytes within the limit are read.
    const std::string spaces(static_cast<size_t>(1) << 20, ' ');
    const size_t open = skyfork::test::OpenDescriptors();
    EXPECT_THAT(Refusal(readers[0], Write("big-preset.json", "{}" + spaces)), HasSubstr("larger than 1 MiB"));
    EXPECT_EQ(skyfork::test::OpenDescriptors(), open) << "a refused file left open";
    EXPECT_EQ(Refusal(readers[0], Write("at-limit-preset.json", "{}" + spaces.substr(2))), "(accepted)");
    const std::string catalogue =
        Write("big-catalogue.json", "{}" + std::string(static_cast<size_t>(16) << 20, ' '));
    EXPECT_THAT(Refusal(readers[1], catalogue), HasSubstr("larger than 16 MiB"));
    ::unlink(catalogue.c_str());
}

TEST(PresetBounds, RefusesMoreNamesThanAnyPresetHolds) {
    std::string json = "{";
    for (int i = 0; i < 1025; ++i)
        json += (i ? "," : "") + std::string("\"Forking\": 0.5");
    json += "}";
    try {
        ParsePreset(json, "many.json");
        ADD_FAILURE() << "1025 names were accepted";
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("many.json: more than 1024 names"));
    }
    // At the bound every entry is kept, in file order, repeats included.
    json = "{\"Forking\": 0.1";
    for (int i = 1; i < 1024; ++i)
        json += ", \"Forking\": 0.5";
    json += "}";
    std::vector<Assignment> list = ParsePreset(json, "full.json").values;
    ASSERT_EQ(list.size(), 1024u);
    EXPECT_EQ(list.front().value, "0.10000000000000001");
    EXPECT_EQ(list.back().value, "0.5");
}

}  // namespace
}  // namespace skyfork::standalone
