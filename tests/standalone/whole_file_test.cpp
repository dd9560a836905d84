// Whether a file left under an output's name is a finished one: every format
// the renderer writes, made whole by the renderer or by ffmpeg, is whole, and
// the same file cut at any length is not; what is there but is no file of
// its kind is told apart from what cannot be replaced at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/exr_file.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/whole_file.h"
#include "support/open_files.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

std::string Folder() {
    static const std::string dir = [] {
        std::string d = std::string(SKYFORK_TEST_OUTPUT_DIR) + "/whole_file_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str());
        return d;
    }();
    return dir;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file of every kind the renderer writes: the renderer's own PNG, and
// ffmpeg's stills and videos from its test source, as the encoders it runs
// write them.
struct Sample {
    const char* name;
    const char* ext;
    const char* ffmpegOutput;  // ffmpeg's arguments after the source; null for the renderer's PNG
};
constexpr const char* kSource = "-f lavfi -i testsrc2=size=48x32:rate=5";
const Sample kSamples[] = {
    {"renderer's PNG", "png", nullptr},
    {"ffmpeg's PNG", "png", "-frames:v 1"},
    {"renderer's OpenEXR", "exr", nullptr},
    {"ffmpeg's OpenEXR", "exr", "-frames:v 1 -c:v exr -pix_fmt gbrapf32le"},
    {"JPEG", "jpg", "-frames:v 1 -c:v mjpeg -pix_fmt yuvj444p"},
    {"TIFF", "tif", "-frames:v 1 -c:v tiff -compression_algo deflate -pix_fmt rgba"},
    {"MP4", "mp4", "-frames:v 4 -c:v libx264 -pix_fmt yuv420p"},
    {"QuickTime", "mov", "-frames:v 4 -c:v qtrle"},
    {"Matroska", "mkv", "-frames:v 4 -c:v ffv1"},
    {"WebM", "webm", "-frames:v 3 -c:v libvpx-vp9 -deadline realtime"},
    {"GIF", "gif", "-frames:v 4"},
    {"NUT", "nut", "-frames:v 4 -c:v ffv1"},
    {"AVI", "avi", "-frames:v 4 -c:v ffv1"},
};

// The sample written whole, or "" when ffmpeg cannot write it here.
std::string MakeSample(const Sample& sample, int index) {
    const std::string path = Folder() + "/sample" + std::to_string(index) + "." + sample.ext;
    if (sample.ffmpegOutput == nullptr) {
        // Noise, so that the picture takes several IDAT chunks (several
        // blocks of lines in an EXR).
        Image image = Image::Transparent(90, 60);
        uint32_t seed = 12345;
        for (uint8_t& byte : image.argb)
            byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        if (sample.ext == std::string("exr")) {
            const std::vector<uint8_t> exr = EncodeExr(ExrFromDeep(WidenArgb(image)));
            Spill(path, std::string(exr.begin(), exr.end()));
        } else {
            WritePng(path, image);
        }
        return path;
    }
    const std::string command = "ffmpeg -nostdin -v error -y " + std::string(kSource) + " " +
                                sample.ffmpegOutput + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? path : "";
}

TEST(WholeFile, EachFormatWrittenWholeIsWholeAndCutAtAnyLengthIsNot) {
    const bool ffmpeg = !FindProgram("ffmpeg").empty();
    int index = 0;
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.name);
        if (sample.ffmpegOutput != nullptr && !ffmpeg) {
            std::printf("[   NOTE   ] %s not checked: ffmpeg is not installed (apt-get install ffmpeg)\n",
                        sample.name);
            continue;
        }
        const std::string path = MakeSample(sample, ++index);
        if (path.empty()) {
            std::printf("[   NOTE   ] %s not checked: this ffmpeg cannot write it\n", sample.name);
            continue;
        }
        FileCheck whole = CheckWholeFile(path);
        EXPECT_EQ(whole.state, FileState::Whole) << whole.why;

        // The same bytes shortened one byte at a time: every length but the
        // whole is refused. Files are kept small so that each length is tried.
        const std::string bytes = Slurp(path);
        const std::string cut = Folder() + "/cut." + sample.ext;
        Spill(cut, bytes);
        std::vector<size_t> passed;
        for (size_t length = bytes.size() - 1; length > 0; --length) {
            ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(length)), 0);
            const FileCheck check = CheckWholeFile(cut);
            if (check.state != FileState::Broken || check.why.empty()) passed.push_back(length);
        }
        EXPECT_TRUE(passed.empty()) << passed.size() << " of " << bytes.size() - 1
                                    << " cut lengths taken as whole, the first " << passed.front();
    }
}

TEST(WholeFile, ACutFileSaysWhereItEnds) {
    const std::string path = MakeSample(kSamples[0], 100);
    const std::string bytes = Slurp(path);
    Spill(path, bytes.substr(0, bytes.size() / 2));
    const FileCheck check = CheckWholeFile(path);
    EXPECT_EQ(check.state, FileState::Broken);
    EXPECT_EQ(check.why, "ends inside its IDAT chunk");
}

TEST(WholeFile, WhatIsThereButIsNoFinishedFileIsToldApart) {
    const std::string dir = Folder() + "/things";
    ::mkdir(dir.c_str(), 0755);
    const std::string png = MakeSample(kSamples[0], 200);
    Spill(dir + "/empty.png", "");
    Spill(dir + "/text.png", "not a picture at all");
    Spill(dir + "/png.mp4", Slurp(png));
    Spill(dir + "/png.exr", Slurp(png));
    Spill(dir + "/notes.txt", "kept: no format to check");
    Spill(dir + "/LOUD.PNG", Slurp(png).substr(0, 100));
    ::symlink("nowhere.png", (dir + "/dangling.png").c_str());
    ::symlink(png.c_str(), (dir + "/linked.png").c_str());
    ::mkdir((dir + "/folder.png").c_str(), 0755);
    ::symlink("folder.png", (dir + "/to_folder.png").c_str());
    ::mkfifo((dir + "/fifo.png").c_str(), 0644);  // opening it must not wait for a writer
    struct Case {
        const char* name;
        FileState state;
        const char* why;
    };
    const Case kCases[] = {
        {"missing.png", FileState::Missing, ""},
        {"empty.png", FileState::Broken, "is empty"},
        {"text.png", FileState::Broken, "is not a PNG file"},
        {"png.mp4", FileState::Broken, "is not an MP4 or QuickTime file"},
        {"png.exr", FileState::Broken, "is not an OpenEXR file"},
        {"notes.txt", FileState::Whole, ""},
        {"LOUD.PNG", FileState::Broken, "ends inside its IDAT chunk"},
        {"dangling.png", FileState::Broken, "is a symbolic link that leads nowhere"},
        {"linked.png", FileState::Whole, ""},
        {"folder.png", FileState::NotAFile, "is a folder"},
        {"to_folder.png", FileState::NotAFile, "is a folder"},
        {"fifo.png", FileState::NotAFile, "is a FIFO"},
        {"missing_folder/f.png", FileState::Missing, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t open = skyfork::test::OpenDescriptors();
        const FileCheck check = CheckWholeFile(dir + "/" + c.name);
        EXPECT_EQ(check.state, c.state);
        EXPECT_THAT(check.why, HasSubstr(c.why));
        EXPECT_EQ(skyfork::test::OpenDescriptors(), open) << "the file was left open";
    }
}

}  // namespace
}  // namespace skyfork::standalone
