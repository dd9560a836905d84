// Clips made by ffmpeg and frames decoded by it, for the tests of footage in
// and out of the renderer. Every helper needs ffmpeg on PATH.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_cli.h"

namespace skyfork::testing {

// "" when ffmpeg and ffprobe are both on PATH, else why the test skips.
std::string MissingFfmpeg();

// Runs a shell command; true when it exits 0.
bool Shell(const std::string& command);

// ffmpeg -y with the given arguments (quoted by the caller), quiet. True on success.
bool Ffmpeg(const std::string& arguments);

// Every frame of a file as straight RGBA bytes, decoded by ffmpeg; empty when it fails.
std::vector<std::vector<uint8_t>> DecodeRgba(const std::string& path, int width, int height,
                                             const std::string& extraInput = "");

// A PNG's pixels as straight RGBA bytes.
std::vector<uint8_t> PngRgba(const std::string& path);

// A fresh folder named after base and the running test.
std::string TestDir(const std::string& base);

// Expects a refusal of bad input: exit 2 and one line on stderr saying message.
void ExpectRefused(const CliResult& result, const std::string& message);

// One ffprobe field of the first video stream ("r_frame_rate", "codec_name", "pix_fmt").
std::string ProbeField(const std::string& path, const std::string& field);

}  // namespace skyfork::testing
