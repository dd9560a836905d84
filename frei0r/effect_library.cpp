/*
 * Loads the effect once per process and keeps either the effect or the reason it is absent. The
 * first call to Library() runs LoadEffectLibrary, which takes its thread count from
 * ThreadsForHost, and later calls return the same object. Failures become text in error, reported
 * once, rather than exceptions reaching the host.
 */
#include "effect_library.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "host_kind.h"
#include "report.h"
#include "skyfork/standalone/cpus.h"

namespace skyfork::frei0r {

namespace {

// Hosts hand the filter one frame at a time (ffmpeg) or a few at once (MLT),
// so each frame gets up to four threads; SKYFORK_THREADS (1 to 256) says
// otherwise.
constexpr int kDefaultThreads = 4;

standalone::RenderThreads ThreadsForHost() {
    int threads = std::min(kDefaultThreads, standalone::UsableCpus());
    if (const char* text = std::getenv("SKYFORK_THREADS"); text != nullptr && text[0] != '\0') {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // "8x" leaves end at the x and is refused; a number too big for long is clamped by strtol
        // and fails the range check.
        if (*end == '\0' && n >= 1 && n <= 256) {
            threads = static_cast<int>(n);
        } else {
            Report(std::string("SKYFORK_THREADS=") + text +
                   " is not a number of threads from 1 to 256; using " + std::to_string(threads));
        }
    }
    return standalone::RenderThreads{threads, 1};
}

}  // namespace

EffectLibrary LoadEffectLibrary(const std::string& folder) {
    EffectLibrary lib;
    // Built from no declarations first, so a failed load still leaves a parameter table.
    lib.params = BuildParamTable({});
    try {
        std::shared_ptr<const standalone::Effect> effect =
            standalone::Effect::Locate("", folder, "", ThreadsForHost());
        // The full table comes before effect is set: if building it throws, effect stays null and
        // the basic table stands.
        lib.params = BuildParamTable(effect->params(), OffersShownTwins(DetectedHost()));
        lib.effect = std::move(effect);
    } catch (const std::exception& e) {
        lib.error = std::string("cannot load the effect library libskyfork.so: ") + e.what() +
                    ". Set SKYFORK_PLUGIN to its path. Frames pass through unchanged";
    }
    return lib;
}

const EffectLibrary& Library() {
    // Threads arriving during the first load wait here until it ends, so none sees a half-filled
    // library.
    static std::once_flag once;
    static std::unique_ptr<EffectLibrary> library;
    std::call_once(once, [] {
        try {
            library = std::make_unique<EffectLibrary>(LoadEffectLibrary(standalone::Effect::ModuleFolder()));
        } catch (...) {
            // An exception leaving the lambda would make call_once run the load again on the next
            // call.
            library = std::make_unique<EffectLibrary>();
            library->error = "cannot load the effect library: out of memory";
        }
        if (!library->error.empty()) Report(library->error);
    });
    return *library;
}

}  // namespace skyfork::frei0r
