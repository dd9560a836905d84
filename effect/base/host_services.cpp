/*
 * Forwards the effect's requests to the host's callback tables, testing each callback for null
 * first. The fallbacks differ by what the caller can do without: set-up and image operations
 * report an error, while abort polling, square roots and the thread count carry on with a usable
 * answer. The suite wrappers take the table that AcquireSuite yielded and do not check the suite
 * pointer itself.
 */
#include "base/host_services.h"

#include <cmath>

namespace skyfork {

// A host may leave a callback out of its table; each wrapper then answers as
// the operation does when it cannot serve (an error code, no text, no handle).

HxErr OpenStringTable(const HxInData* in, void** slot) {
    if (in->utils->openStringTable == nullptr) return HxErrMissingRecord;
    return in->utils->openStringTable(slot, kStringTableOpenCode);
}

const char* GetString(const HxInData* in, void* table, int32_t index) {
    if (in->utils->getString == nullptr) return nullptr;
    return in->utils->getString(table, index, 0, 0);
}

void CloseStringTable(const HxInData* in, void** slot) {
    if (in->utils->closeStringTable != nullptr) in->utils->closeStringTable(slot);
}

HxHandle NewHandle(const HxInData* in, uint64_t size) {
    // Null covers both a missing callback and a host that returned no handle, so one test by the
    // caller is enough.
    if (in->utils->newHandle == nullptr) return nullptr;
    return in->utils->newHandle(size);
}

void DisposeHandle(const HxInData* in, HxHandle handle) {
    if (in->utils->disposeHandle != nullptr) in->utils->disposeHandle(handle);
}

HxErr AddParam(const HxInData* in, const HxParamDef* def) {
    if (in->utils->addParam == nullptr) return HxErrMissingRecord;
    return in->utils->addParam(in->effect, -1, def);
}

HxErr CopyImage(const HxInData* in, const HxParamDef* source, RasterView* destination) {
    if (in->utils->copyImage == nullptr) return HxErrMissingRecord;
    return in->utils->copyImage(in->effect, source, destination, nullptr, nullptr);
}

HxErr FillImage(const HxInData* in, RasterView* destination) {
    if (in->utils->fillImage == nullptr) return HxErrMissingRecord;
    return in->utils->fillImage(in->effect, nullptr, nullptr, destination);
}

HxErr PollAbort(const HxInData* in) {
    // A host that cannot be polled counts as one that has not aborted, so rendering goes on.
    if (in->utils->pollAbort == nullptr) return HxErrNone;
    return in->utils->pollAbort(in->effect);
}

HxPixel SampleLayerPixel(const HxInData* in, HxFixed x, HxFixed y, const HxSampleRequest* request) {
    // Zeroed first, so the caller gets a defined pixel even when the callback is missing or writes
    // nothing.
    HxPixel pixel{0, 0, 0, 0};
    if (in->utils->sampleLayerPixel != nullptr)
        in->utils->sampleLayerPixel(in->effect, x, y, request, &pixel);
    return pixel;
}

double HostSqrt(const HxInData* in, double value) {
    if (in->utils->hostSqrt == nullptr) return std::sqrt(value);
    return in->utils->hostSqrt(value);
}

void PrintMessage(const HxInData* in, char* buffer, const char* format, int32_t argCount,
                  const int64_t* args) {
    // On this early return the buffer is left untouched, so its earlier content remains.
    if (in->utils->printMessage == nullptr || format == nullptr) return;
    in->utils->printMessage(buffer, format, argCount, args);
}

void CopyMessage(const HxInData* in, char* destination, size_t destinationSize, const char* text) {
    if (in->utils->copyMessage == nullptr) return;
    // A null text is replaced before the call, whereas PrintMessage skips the call for a null
    // format.
    in->utils->copyMessage(destination, destinationSize, text != nullptr ? text : "");
}

bool AcquireSuite(const HxInData* in, const char* name, int32_t version, const void** suite) {
    if (in->suites == nullptr || in->suites->acquireSuite == nullptr) return false;
    // True means only that the broker was asked. The caller should set *suite to null beforehand
    // and test it afterwards.
    in->suites->acquireSuite(name, version, suite);  // the broker's own result is not examined
    return true;
}

bool ReleaseSuite(const HxInData* in, const char* name, int32_t version) {
    if (in->suites == nullptr || in->suites->releaseSuite == nullptr) return false;
    in->suites->releaseSuite(name, version);
    return true;
}

int32_t ThreadCount(const HxInData* in, const HxThreadsSuite1* suite) {
    if (suite->threadCount == nullptr) return 1;
    const int32_t n = suite->threadCount(in->effect);
    // Zero and negative counts become 1, so a caller can divide work by the result.
    return n < 1 ? 1 : n;
}

HxErr RunJobs(const HxInData* in, const HxThreadsSuite1* suite, HxJobFn job, void* context, int32_t count) {
    // No job has run when this error is returned, so the caller may still do the work itself.
    if (suite->runJobs == nullptr) return HxErrSuiteMissing;
    return suite->runJobs(in->effect, job, context, count);
}

void UpdateParamUI(const HxInData* in, const HxParamUtilsSuite3* suite, int32_t index,
                   const HxParamDef* def) {
    if (suite->updateParamUI != nullptr) suite->updateParamUI(in->effect, index, def);
}

}  // namespace skyfork
