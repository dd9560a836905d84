// skyfork preview: the command's side of the preview server. Declares the
// options; the preview program (preview_program.h) serves with them.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands.h"
#include "preview_program.h"
#include "skyfork/standalone/errors.h"

namespace skyfork::cli {
namespace {

// Parses the preview options, then takes one of two roads chosen by this pointer. In the ordinary
// command it stays null, so Run replaces the process with the preview program and hands over the
// original words, not the parsed values. That program calls ServePreviewWith before RunApp, parses
// the same words through the same Add and finds the pointer set, so its Run calls the server in
// place. The pointer must be set before Run reads it.
PreviewServer gServer = nullptr;

// Cuts at the last slash: "/usr/bin/skyfork" gives "/usr/bin", "/skyfork" gives "/" rather than an
// empty string, and a name with no slash, the empty one included, gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Becomes the preview program with this command's words, the first naming
// this command (the page's render line names it). The program lies beside
// this command in the build tree and in libexec/skyfork once installed.
[[noreturn]] void StartPreviewProgram(const GlobalArgs& global) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero and returns the length, so the string below is built
    // from n; a failure returns -1 and leaves self empty.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    const std::string here = FolderOf(self);
    const std::vector<std::string> places = {here, here + "/../libexec/skyfork", SKYFORK_PREVIEW_DIR};
    std::vector<std::string> words = global.words;
    // Keeps words[0] below in bounds and gives the new program an argv[0].
    if (words.empty()) words.push_back("skyfork");
    // After the exec, /proc/self/exe names the preview program, so ServePreview learns the
    // command's own path from this word. If readlink failed, the word stays as it was typed.
    if (!self.empty()) words[0] = self;
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must therefore stay unchanged until
    // execv; the null at the end is how execv finds the end of the list.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string tried;
    for (const std::string& place : places) {
        const std::string program = place + "/" + kPreviewProgram;
        tried += (tried.empty() ? "" : ", ") + program;
        // A place without an executable file is passed over, but stays in tried for the final
        // message.
        if (::access(program.c_str(), X_OK) != 0) continue;
        // exec discards whatever stdio still holds in its buffers, so both streams are written out
        // first.
        std::fflush(stdout);
        std::fflush(stderr);
        ::execv(program.c_str(), argv.data());
        // execv returns only when it fails. The first executable found is thus the last one tried:
        // its failure is reported, and later places are not.
        throw standalone::HostError("cannot start the preview's server " + program + ": " +
                                    std::strerror(errno));
    }
    throw standalone::HostError("the preview's server program is missing (looked for " + tried +
                                "); reinstall skyfork");
}

constexpr const char* kPreviewHelp = R"(Serves a page on this machine that is the effect's panel and viewer:
every parameter, the points dragged on the frame, a timeline with keys, and
"Copy command" for the skyfork render line that makes what the page shows.

The page never names files: the input and the --out folder are fixed here.
It listens on 127.0.0.1 unless --listen says otherwise.

Examples:
  skyfork preview --open
  skyfork preview --input plate.png --preset storm.json --out renders \
      --open
  skyfork preview --input shot_%04d.png --fps 24 --out renders)";

// Serves the preview page until SIGINT or SIGTERM.
class Preview : public Subcommand {
public:
    // Binds each option to a field of args_, which the parser fills before Run. Range checks and
    // clashes, such as --size beside --input, are left to ServePreview.
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand(
            "preview", "tune the effect live in the browser: a page on a local web server");
        command->footer(kPreviewHelp);
        // Lets options that belong to the parent app, the global ones, be written after the word
        // preview too.
        command->fallthrough();
        command->add_option("--input,-i", args_.input,
                            "input layer: an image, a numbered sequence such as in_%04d.png, or a video");
        command->add_option("--size", args_.size,
                            "size of a transparent input layer, WxH (default 1920x1080)");
        command->add_option("--preset", args_.preset,
                            "JSON object of parameter names to values to start from");
        command->add_option("--set", args_.sets,
                            "\"Name=value\" to start from, after the preset; repeatable");
        command->add_option("--key", args_.keys, "\"Name@frame=value\" keyframe to start from; repeatable");
        command->add_option(
            "--frames", args_.frames,
            "the timeline, FIRST-LAST (default: the whole input sequence or video, else 0-99)");
        command->add_option("--fps", args_.fps,
                            "frame rate of playback and of rendered videos (default: the input's, else 25)");
        command->add_option("--out,-o", args_.out,
                            "folder the page's Render writes into (default: Render is off)");
        command->add_option("--port", args_.port, "port to listen on (default 8190; 0 picks a free one)");
        command->add_option("--listen", args_.listen,
                            "address to listen on (default 127.0.0.1); others can then reach the page");
        command->add_option(
            "--matte", args_.matte,
            "where the bolts may go, as skyfork render --matte: a still, sequence or video\n"
            "whose alpha steers \"Alpha Obstacle\" on every frame the page shows and renders");
        command->add_option(
            "--matte-channel", args_.matteChannel,
            "alpha, luma, or auto (default: alpha where the matte has transparency, else luma)");
        command->add_option("--motion-blur", args_.motionBlur,
                            "N[:SHUTTER]: every frame the average of N renders over SHUTTER of the frame\n"
                            "interval (default 0.5), as skyfork render --motion-blur");
        command->add_flag("--open", args_.open, "open the page in the browser");
        command->add_option(
            "--threads", args_.threads,
            "threads each frame is rendered on, 1 to 256 (default 0: one per CPU this process may use)");
        return command;
    }
    void Run(const GlobalArgs& global) override {
        // Without this test the preview program would exec itself again instead of serving.
        if (gServer != nullptr)
            gServer(args_, global);
        else
            StartPreviewProgram(global);
    }

private:
    // Read only where gServer is set; the other road parses into it and passes on global.words
    // instead.
    PreviewArgs args_;
};

}  // namespace

// A plain store without a lock, so it belongs in main before RunApp, as the preview program does
// it.
void ServePreviewWith(PreviewServer serve) {
    gServer = serve;
}

std::unique_ptr<Subcommand> PreviewCommand() {
    return std::make_unique<Preview>();
}

}  // namespace skyfork::cli
