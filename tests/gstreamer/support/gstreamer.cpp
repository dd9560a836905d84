/*
 * Prepares inputs for GStreamer programs, runs them and compares the frames they leave. RunGst
 * takes its environment from GstEnv, so runs given the same dir share one registry file there.
 * ExpectSameFrames only reads numbered PNGs, so both the reference and the host sequence must
 * already be in dir.
 */
#include "support/gstreamer.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"

namespace skyfork::test {

EnvList GstEnv(const std::string& dir) {
    // GStreamer's frei0r elements look only in FREI0R_PATH when it is set:
    // here, in a folder of no plug-ins.
    return {
        {"GST_PLUGIN_PATH", SKYFORK_GST_DIR}, {"GST_REGISTRY", dir + "/registry.bin"}, {"FREI0R_PATH", dir}};
}

std::string MissingGstPrograms(const std::vector<std::string>& programs) {
    std::string missing;
    for (const std::string& p : programs) {
        if (!OnPath(p)) missing += (missing.empty() ? "" : ", ") + p;
    }
    if (missing.empty()) return "";
    return missing +
           " missing: apt-get install gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good "
           "gstreamer1.0-libav ges1.0-tools ffmpeg binutils";
}

void MakePlate(const std::string& path, int width, int height, bool opaque) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // geq works pixel by pixel: colour passes through unchanged while alpha falls with X, so at
    // X=160 of 320 it is 255 - 107.5 = 147.5.
    const std::string alpha = opaque ? "" : ",geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255-215*X/W'";
    RunResult r =
        RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=" + size + ":rate=25,format=rgba" + alpha, "-frames:v", "1", path});
    // A fatal assertion returns from this function only; the caller carries on unless it checks
    // for the failure itself.
    ASSERT_EQ(r.exitCode, 0) << "ffmpeg could not make the plate:\n" << r.err;
}

std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    // Unsigned, so bytes from 0x80 up are valid for isalnum and print as two hex digits; a space
    // becomes %20.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string("/-._~").find(static_cast<char>(c)) != std::string::npos) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

RunResult RunGst(const std::string& dir, const std::vector<std::string>& argv, std::string* out) {
    if (out == nullptr) return RunProgram(argv, GstEnv(dir));
    // The program's own output, through a shell that puts it in a file.
    const std::string file = dir + "/stdout.txt";
    // The program's name becomes $0 and its arguments $@, so none needs quoting; exec makes the
    // exit code the program's own.
    std::vector<std::string> shell = {"sh", "-c", "exec \"$0\" \"$@\" >\"$SKYFORK_STDOUT\""};
    shell.insert(shell.end(), argv.begin(), argv.end());
    EnvList env = GstEnv(dir);
    env.push_back({"SKYFORK_STDOUT", file});
    RunResult r = RunProgram(shell, env);
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return r;
}

void ExpectSameFrames(const std::string& dir, const std::string& host, int last) {
    for (int n = 0; n <= last; ++n) {
        // Not fatal, so later frames are still compared after one differs.
        EXPECT_TRUE(SameImage(standalone::ReadPng(FramePath(dir + "/ref_%02d.png", n)),
                              standalone::ReadPng(FramePath(dir + "/" + host + "_%02d.png", n)),
                              FramePath(dir + "/diff_%02d.png", n)))
            << host << " frame " << n;
    }
}

}  // namespace skyfork::test
