// skyfork track: the options as a tracking request, the point followed by
// the host library, and what it found printed.
#include <cstdio>

#include <unistd.h>

#include "commands.h"
#include "progress.h"
#include "skyfork/standalone/tracking.h"

namespace skyfork::cli {
namespace {

// A raw string: quotes, percent signs and line breaks reach the terminal as typed here.
constexpr const char* kTrackHelp = R"(Follows the patch of the picture around a point through a clip, forwards
and backwards from the frame the point is given on, and writes where it is on
every frame: a JSON track that "skyfork render --track" keys a point from.
Each position comes with a confidence (0 to 1); frames where the patch was not
found (hidden, out of the frame, blurred) are listed as lost and hold the
last position found. The point may be given on any frame of a shot of any
length: the way back reads the clip again in runs of at most 512 MiB of
frames, so memory stays bounded.

Pick a point on a detail that moves with what the bolt should follow (a
corner, a mark, an edge), and a patch (--size) about as large as that detail
with a little around it.

Exit codes: 0 done, 1 ffmpeg or the disk failed, 2 bad input (nothing
written), 130 interrupted.

Examples:
  skyfork track --input shot.mp4 --point 640,360@0 --out hand.json
  skyfork track --input shot.mp4 --point 50%,40%@120 --frames 0-239 --size 41,41 --out hand.json
  skyfork render --input shot.mp4 --track "Origin=hand.json" --out lit.mov)";

// Parsing fills request_ and quiet_ through the bindings made in Add, and Run then reads them, so
// one object has to serve both calls.
class Track : public Subcommand {
public:
    CLI::App* Add(CLI::App& app) override {
        CLI::App* command = app.add_subcommand(
            "track", "follow a point through a clip and write its track, for render --track");
        command->footer(kTrackHelp);
        // Options this subcommand does not know are passed up to the parent app, so global options
        // may also follow the word "track".
        command->fallthrough();
        command
            ->add_option("--input,-i", request_.input,
                         "the clip: a video, or a numbered sequence such as in_%04d.png")
            ->required();
        command
            ->add_option("--point", request_.point,
                         "X,Y@FRAME: the point to follow and the frame it is on, in full-resolution pixels\n"
                         "or X%,Y% of the frame (without @FRAME the first tracked frame)")
            ->required();
        command->add_option("--frames", request_.frames,
                            "frames to track, FIRST-LAST (default: the whole clip)");
        command->add_option("--size", request_.patch,
                            "W,H: the patch followed, 5 to 255 pixels a side (default 31,31)");
        command->add_option("--out,-o", request_.out, "the track file, JSON")->required();
        command->add_flag("-y,--overwrite", request_.overwrite, "overwrite an existing track file");
        command->add_flag("--quiet,-q", quiet_, "no progress bar or summary");
        return command;
    }
    bool stopsOnSignal() const override { return true; }
    void Run(const GlobalArgs& global) override;

private:
    standalone::TrackRequest request_;
    // Silences the bar and the closing summary, but not the warning about lost frames.
    bool quiet_ = false;
};

// Plans first, then tracks under a progress bar, then reports on standard error. Lost frames are a
// warning, not a failure: Run still returns normally.
void Track::Run(const GlobalArgs&) {
    const standalone::TrackPlan plan = standalone::PlanTrack(request_);
    // The bar needs the plan's frame count, so it comes after planning, and an exception from
    // PlanTrack leaves before any bar exists. It is enabled only for more than one frame on a
    // terminal, which keeps it out of redirected logs.
    ProgressBar progress(stderr, plan.frames.count(),
                         !quiet_ && plan.frames.count() > 1 && ::isatty(STDERR_FILENO));
    standalone::TrackEvents events;
    // The bar follows the number of positions done, not the frame number: tracking runs both ways
    // from the point's frame, so frame numbers would not rise steadily. The callback holds
    // progress by reference, which must therefore outlive the tracking run.
    events.positionFound = [&](int, const standalone::TrackedPosition&, int done, int) {
        progress.Update(done);
    };
    standalone::PointTrack track;
    try {
        track = standalone::RunTrack(plan, events);
    } catch (...) {
        // Ends the bar on failure and interruption too, before the exception goes on to the
        // caller, so that later messages do not run into an unfinished bar.
        progress.Finish();
        throw;
    }
    progress.Finish();
    const std::vector<int> lost = track.LostFrames();
    // One lost frame reads "on frame" and its number, three read "on 3 frames," and the list. The
    // temporary strings behind both c_str() calls live until the fprintf call is complete.
    if (!lost.empty())
        std::fprintf(
            stderr,
            "skyfork: warning: lost the point on %s %s; there the track holds the last position found\n",
            lost.size() == 1 ? "frame" : (std::to_string(lost.size()) + " frames,").c_str(),
            standalone::FramesText(lost).c_str());
    if (!quiet_)
        std::fprintf(stderr, "skyfork: wrote %s (frames %d-%d from %g,%g on frame %d)\n", plan.out.c_str(),
                     plan.frames.first, plan.frames.last, plan.x, plan.y, plan.frame);
}

}  // namespace

// Track is local to this file, so other code can create the command only through here.
std::unique_ptr<Subcommand> TrackCommand() {
    return std::make_unique<Track>();
}

}  // namespace skyfork::cli
