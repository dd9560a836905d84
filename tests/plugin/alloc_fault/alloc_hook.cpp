// Linked only into a test build of the plug-in with -Wl,--wrap=malloc and
// -Wl,--wrap=_Znwm: every malloc and operator new the effect's code makes
// comes here first and is passed on, unless a test has armed a refusal. The
// control functions are found with dlsym; a test runs on one thread.
#include <atomic>
#include <cstddef>
#include <new>

// The linker's names: __real_X is the wrapped X itself; _Znwm is operator new(size_t).
extern "C" void* __real_malloc(size_t bytes);
extern "C" void* __real__Znwm(size_t bytes);

namespace {

constexpr int kLogSize = 64;

std::atomic<size_t> g_size{0};     // refuse allocations of this size, or of any when 0...
std::atomic<long> g_countdown{0};  // ...the nth of them from arming on; 0 disarmed
std::atomic<long> g_refused{0};
std::atomic<long> g_seen{0};
std::atomic<size_t> g_log[kLogSize];

bool Refuse(size_t bytes) {
    const long seen = g_seen.fetch_add(1);
    if (seen < kLogSize) g_log[seen].store(bytes);
    if (g_countdown.load() == 0) return false;
    const size_t size = g_size.load();
    if (size != 0 && size != bytes) return false;
    if (g_countdown.fetch_sub(1) != 1) return false;
    g_refused.fetch_add(1);
    return true;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t bytes) {
    return Refuse(bytes) ? nullptr : __real_malloc(bytes);
}

extern "C" void* __wrap__Znwm(size_t bytes) {
    if (Refuse(bytes)) throw std::bad_alloc();
    return __real__Znwm(bytes);
}

#define SKYFORK_TEST_EXPORT extern "C" __attribute__((visibility("default")))

// Refuses the nth allocation (1-based) of exactly bytes, or of any size when
// bytes is 0, counting from this call; nth 0 disarms. Clears the log.
SKYFORK_TEST_EXPORT void SkyforkTestRefuseAllocation(size_t bytes, long nth) {
    g_size.store(bytes);
    g_refused.store(0);
    g_seen.store(0);
    g_countdown.store(nth);
}

SKYFORK_TEST_EXPORT long SkyforkTestRefusedAllocations() {
    return g_refused.load();
}

// The sizes of the first allocations since arming, in order; returns how many
// were made in all (only the first 64 are kept).
SKYFORK_TEST_EXPORT long SkyforkTestAllocationLog(size_t* sizes, long room) {
    const long seen = g_seen.load();
    for (long i = 0; i < room && i < seen && i < kLogSize; ++i)
        sizes[i] = g_log[i].load();
    return seen;
}
