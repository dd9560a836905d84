/*
 * Builds shell command lines for ffmpeg and ffprobe, runs them through Shell and reads the results
 * back as bytes or text. DecodeRgba and ProbeField share one path: the tool writes a scratch file
 * beside the input, which is read whole, removed and then parsed. Paths are put between single
 * quotes, so they must not contain one themselves.
 */
#include "footage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_cli.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/output.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/png.h"

namespace skyfork::testing {

std::string MissingFfmpeg() {
    if (standalone::FindProgram("ffmpeg").empty() || standalone::FindProgram("ffprobe").empty())
        return "ffmpeg and ffprobe are needed (apt-get install ffmpeg)";
    return {};
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool Ffmpeg(const std::string& arguments) {
    return Shell("ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments);
}

std::vector<std::vector<uint8_t>> DecodeRgba(const std::string& path, int width, int height,
                                             const std::string& extraInput) {
    std::string raw = path + ".rgba";
    // extraInput stands before -i, where ffmpeg applies it to the input and not to the raw output.
    if (!Ffmpeg(extraInput + " -i '" + path + "' -f rawvideo -pix_fmt rgba '" + raw + "'")) return {};
    std::string bytes = ReadFile(raw);
    std::remove(raw.c_str());
    // Raw video has no headers, so only this size finds the frame borders: 64x36 gives 9216 bytes.
    // Both dimensions must be above zero and match the decoded picture.
    const size_t frame = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame)
        frames.emplace_back(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(at + frame));
    // A remainder means the cuts above fell at wrong offsets, so the result is emptied and reads
    // as a failure.
    if (bytes.size() % frame != 0) frames.clear();
    return frames;
}

std::vector<uint8_t> PngRgba(const std::string& path) {
    return standalone::ArgbToRgbaBytes(standalone::ReadPng(path));
}

std::string TestDir(const std::string& base) {
    return FreshDir(base + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void ExpectRefused(const CliResult& result, const std::string& message) {
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_THAT(result.err, ::testing::HasSubstr(message));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

std::string ProbeField(const std::string& path, const std::string& field) {
    std::string text = path + ".probe";
    if (!Shell("ffprobe -v error -select_streams v:0 -show_entries stream=" + field + " -of csv=p=0 '" +
               path + "' > '" + text + "'"))
        return {};
    std::string value = ReadFile(text);
    std::remove(text.c_str());
    while (!value.empty() && (value.back() == '\n' || value.back() == ','))
        value.pop_back();
    return value;
}

}  // namespace skyfork::testing
