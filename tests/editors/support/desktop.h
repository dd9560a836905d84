// Running the editors as a user would, without a screen: an Xvfb display,
// the application in the background with its own home folder, its log
// watched for what it says, a screenshot of the display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "frei0r/support/tools.h"

namespace skyfork::test {

// A private X display, stopped when it goes out of scope.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return ok_; }
    std::string name() const { return name_; }
    // The whole screen as a PNG (through ffmpeg's x11grab).
    bool Screenshot(const std::string& path) const;
    // xdotool with these arguments on this display, as a user's hand.
    RunResult Do(const std::vector<std::string>& xdotoolArgs) const;

private:
    std::string name_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// A program in its own process group with stdout and stderr in logPath;
// the group is stopped when it goes out of scope.
class Background {
public:
    Background(const std::vector<std::string>& argv, const EnvList& env, const std::string& logPath);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool started() const { return pid_ > 0; }
    bool Running();
    // Waits until the log holds text, the program ends, or the time is up.
    bool WaitForLog(const std::string& text, std::chrono::seconds limit);
    // The first of texts the log holds, waiting for one as WaitForLog does;
    // empty when none came. For a program that says why it gave up.
    std::string WaitForLogOf(const std::vector<std::string>& texts, std::chrono::seconds limit);
    std::string Log() const;
    // Sends sig to the program's process group (SIGINT: close as a user would).
    void Signal(int sig);
    // Waits until the program has ended or the time is up; true if it ended.
    bool WaitForExit(std::chrono::seconds limit);
    void Stop();

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

// A fresh folder under /tmp with a short name (sockets' paths must stay
// short), removed with everything in it when the object goes.
class ShortTempDir {
public:
    ShortTempDir();
    ~ShortTempDir();
    ShortTempDir(const ShortTempDir&) = delete;
    ShortTempDir& operator=(const ShortTempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The variables that give an application a fresh home under dir, and its
// runtime and temporary folders in runtime, so that no user's settings take
// part and nothing of the test stays behind.
EnvList FreshHome(const std::string& dir, const ShortTempDir& runtime);

// The search list for MLT's frei0r module: the built adapter first, then the
// system's folder, which FREI0R_PATH would otherwise replace.
std::string Frei0rSearchPath();

// Everything a program prints is UTF-8 text; lines holding text, for messages.
std::string LinesWith(const std::string& log, const std::string& text);

// The build tree's share folder (kdenlive/effects, shotcut/qml/filters/skyfork).
std::string BuiltShareDir();

// One of the storm projects in data/ (what its editor saves: a second of a
// colour clip with Skyfork keyframed) rendered by melt, with projectArgs
// after the project, into dir: its 25 frames and no more, each against
// skyfork render given the same look as the user typed it.
void ExpectStormRendersAsSkyfork(const std::string& project, const std::string& dir,
                                 const std::vector<std::string>& projectArgs = {});
// A still clip (a lavfi testsrc2 frame) with the filter applied and the
// properties an editor gives it when the user adds it, rendered by melt:
// outside the bolt every pixel is the clip's, and the frame is skyfork
// render's over the same still.
using Properties = std::vector<std::pair<std::string, std::string>>;
void ExpectClipKeptOutsideTheBolt(const Properties& filter, const std::string& dir);
// The same still rendered by melt into dir/lit_00.png with the filter and
// into dir/plain_00.png with it switched off (the still is dir/clip.png).
void RenderClipWithFilter(const Properties& filter, const std::string& dir);

// Frames 0 to 24 already rendered from a storm project into dir/pattern,
// against skyfork render given the same look.
void ExpectStormFramesAsSkyfork(const std::string& dir, const std::string& pattern);

}  // namespace skyfork::test
