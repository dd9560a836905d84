// Running GStreamer's own programs on the built element: gst-launch-1.0,
// gst-inspect-1.0 and ges-launch-1.0 with the build tree's plug-in folder in
// GST_PLUGIN_PATH and a registry of the test's own, and footage made by
// ffmpeg's lavfi.
#pragma once

#include <string>
#include <vector>

#include "frei0r/support/tools.h"

namespace skyfork::test {

// The variables that make GStreamer find the built element first, with a
// registry under dir (no other test's or user's).
EnvList GstEnv(const std::string& dir);

// Empty when the programs are there; else what is missing and how to get it.
std::string MissingGstPrograms(const std::vector<std::string>& programs);

// A still of lavfi's testsrc2 written as an RGBA PNG by ffmpeg; unless
// opaque, with its alpha falling from 255 on the left to 40 on the right,
// so that "Alpha Obstacle" and the channel order show.
void MakePlate(const std::string& path, int width, int height, bool opaque = false);

// The caps of the projects' video tracks: 320x180 at 25 frames a second,
// and a pixel aspect ratio, as editors give their projects (Pitivi does).
// Without one, GES's compositor settles on one after its first frames and
// renegotiates, and GStreamer 1.22's videorate in encodebin drops the frame
// it holds at a caps change and repeats the next to fill its place: under
// load, a render then had one frame twice and lost the one before it.
constexpr const char* kTrackRestrictions =
    "video/x-raw,width=320,height=180,framerate=25/1,pixel-aspect-ratio=1/1";

// A file's URI as GES stores it: file:// and the path, bytes other than
// unreserved ones escaped.
std::string FileUri(const std::string& path);

// Runs a program with GstEnv(dir); its standard output lands in *out when
// given.
RunResult RunGst(const std::string& dir, const std::vector<std::string>& argv, std::string* out = nullptr);

// The frames of a host (dir/<host>_%02d.png) against skyfork render's
// (dir/ref_%02d.png), 0 to last, a difference image for each that differs.
void ExpectSameFrames(const std::string& dir, const std::string& host, int last);

}  // namespace skyfork::test
