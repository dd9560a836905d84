#include "render/frame_bands.h"

#include <algorithm>
#include <vector>

#include "base/bolt_settings.h"
#include "base/host_services.h"
#include "bolt/path.h"
#include "render/paint.h"

namespace skyfork {

namespace {

// Bands per thread: more bands than threads keep them busy while stamps
// crowd into some rows.
constexpr int32_t kBandsPerThread = 4;

// One bolt of a wave: its seed, and what generating and recording it gave.
struct BoltWork {
    BoltSeed seed;
    BoltSeed forks[kQueueCapacity];  // in the order the generator queued them
    int32_t forkCount = 0;
    BoltStamps recorded;
    size_t paintCount = 0;  // stamps to blend: all of them, or those before a cancel
    bool outOfMemory = false;
};

// What one round of jobs works on: jobs 0 .. generate - 1 generate the
// bolts of `generating`, the rest paint one band each of `painting`.
struct Round {
    const BoltSettings* settings;
    std::vector<BoltWork>* generating;
    const std::vector<BoltWork>* painting;
    int32_t bandRows;
    int32_t height;
};

// Forks go to the bolt's own list: whether a fork later fits the pass's
// queue never changes the parent bolt, only whether the fork is painted.
void Generate(BoltWork& work, const BoltSettings& settings) {
    try {
        PathBlock block;
        if (block.empty()) {
            return;  // as in the single-threaded pass: no stamps, no forks
        }
        BoltQueue own{0, 0, work.forks};
        BoltSeed seed = work.seed;
        GenerateBolt(block.path(), seed, own, settings);
        work.forkCount = own.count;
        RecordStamps(block.path(), settings, work.recorded);
        work.paintCount = work.recorded.stamps.size();
    } catch (...) {
        work.outOfMemory = true;
    }
}

void PaintBand(const Round& round, int32_t band) {
    const int32_t first = band * round.bandRows;
    const int32_t last = std::min(round.height, first + round.bandRows) - 1;
    for (const BoltWork& work : *round.painting) {
        PaintStampRows(work.recorded, work.paintCount, *round.settings, first, last);
    }
}

void Job(void* context, int32_t index) {
    const Round& round = *static_cast<const Round*>(context);
    const int32_t generate = static_cast<int32_t>(round.generating->size());
    if (index < generate) {
        Generate((*round.generating)[static_cast<size_t>(index)], *round.settings);
    } else {
        PaintBand(round, index - generate);
    }
}

// One round on the host's threads, or on this one, in order, when the host
// could not run it.
void RunRound(const HostThreads& threads, Round& round, int32_t bands) {
    const int32_t paint = round.painting->empty() ? 0 : bands;
    const int32_t count = static_cast<int32_t>(round.generating->size()) + paint;
    if (count == 0) return;
    if (RunJobs(threads.in(), threads.suite(), &Job, &round, count) != HxErrNone) {
        for (int32_t i = 0; i < count; ++i)
            Job(&round, i);
    }
}

}  // namespace

HostThreads::HostThreads(const HxInData* in) : in_(in) {
    const void* suite = nullptr;
    if (!AcquireSuite(in, HX_THREADS_SUITE, HX_THREADS_SUITE_VERSION, &suite) || suite == nullptr) {
        return;
    }
    suite_ = static_cast<const HxThreadsSuite1*>(suite);
    count_ = ThreadCount(in, suite_);
}

HostThreads::~HostThreads() {
    if (suite_ != nullptr) ReleaseSuite(in_, HX_THREADS_SUITE, HX_THREADS_SUITE_VERSION);
}

HxErr RunPassOnThreads(const BoltSettings& settings, const BoltSeed& first, const HostThreads& threads) {
    const QueueBlock block;
    if (block.seeds() == nullptr) {
        return HxErrOutOfMemory;
    }
    BoltQueue queue{0, 1, block.seeds()};
    queue.seeds[0] = first;

    const int32_t height = settings.outputImage->height;
    const int32_t wanted = std::max(1, std::min(height, threads.count() * kBandsPerThread));
    const int32_t bandRows = std::max(1, (height + wanted - 1) / wanted);
    const int32_t bands = height > 0 ? (height + bandRows - 1) / bandRows : 0;

    std::vector<BoltWork> generating;
    std::vector<BoltWork> painting;
    int32_t next = 0;  // the first seed not generated yet
    for (;;) {
        generating.clear();
        generating.resize(static_cast<size_t>(queue.count - next));
        for (BoltWork& work : generating)
            work.seed = queue.seeds[next++];
        Round round{&settings, &generating, &painting, bandRows, height};
        RunRound(threads, round, bands);
        painting.clear();
        if (generating.empty()) {
            return HxErrNone;  // the queue is worked off and everything painted
        }

        // In queue order, as the single-threaded pass would meet them: the
        // bolt's forks join the queue, then its polls are asked.
        for (size_t b = 0; b < generating.size(); ++b) {
            BoltWork& work = generating[b];
            if (work.outOfMemory) return HxErrOutOfMemory;
            for (int32_t f = 0; f < work.forkCount && queue.count < kQueueCapacity; ++f) {
                queue.seeds[queue.count] = work.forks[f];
                queue.count = queue.count + 1;
            }
            for (const int32_t before : work.recorded.pollsBefore) {
                const HxErr r = PollAbort(settings.hostInput);
                if (r == HxErrNone) continue;
                // Cancelled: what the single-threaded pass had painted by now.
                work.paintCount = static_cast<size_t>(before);
                generating.resize(b + 1);
                std::vector<BoltWork> none;
                Round last{&settings, &none, &generating, bandRows, height};
                RunRound(threads, last, bands);
                return r;
            }
        }
        painting.swap(generating);
    }
}

}  // namespace skyfork
