/*
 * Forwards the effect's requests to the callback tables in the host's input record, adding the
 * effect reference and fixed arguments where a callback takes them. No state is kept between
 * calls. The utils table is used without a test, so callers need a record in which it is filled
 * in; the suite broker is optional and is tested on each use.
 */
#include "host/host_services.h"

namespace skyfork {

// The slot works both ways: on entry it holds the address of the descriptor from StringTable(),
// afterwards the table handle that GetString expects.
HxErr OpenStringTable(const HxInData* in, void** slot) {
    return in->utils->openStringTable(slot, kStringTableOpenCode);
}

const char* GetString(const HxInData* in, void* table, int32_t index) {
    return in->utils->getString(table, index, 0, 0);
}

// Takes the address of the slot, as opening does, while GetString takes the handle itself.
void CloseStringTable(const HxInData* in, void** slot) { in->utils->closeStringTable(slot); }

HxHandle NewHandle(const HxInData* in, uint64_t size) { return in->utils->newHandle(size); }

void DisposeHandle(const HxInData* in, HxHandle handle) { in->utils->disposeHandle(handle); }

HxErr AddParam(const HxInData* in, const HxParamDef* def) {
    return in->utils->addParam(in->effect, -1, def);
}

HxErr CopyImage(const HxInData* in, const HxParamDef* source, RasterView* destination) {
    return in->utils->copyImage(in->effect, source, destination, nullptr, nullptr);
}

HxErr FillImage(const HxInData* in, RasterView* destination) {
    return in->utils->fillImage(in->effect, nullptr, nullptr, destination);
}

HxErr PollAbort(const HxInData* in) { return in->utils->pollAbort(in->effect); }

// The pixel starts at zero, so the caller gets four zero channels if the host writes nothing.
HxPixel SampleLayerPixel(const HxInData* in, HxFixed x, HxFixed y, const HxSampleRequest* request) {
    HxPixel pixel{0, 0, 0, 0};
    in->utils->sampleLayerPixel(in->effect, x, y, request, &pixel);
    return pixel;
}

double HostSqrt(const HxInData* in, double value) { return in->utils->hostSqrt(value); }

// No buffer size is passed, so the caller must provide room for the whole expanded text;
// CopyMessage, by contrast, passes a limit.
void PrintMessage(const HxInData* in, char* buffer, const char* format, int32_t argCount,
                  const int64_t* args) {
    in->utils->printMessage(buffer, format, argCount, args);
}

void CopyMessage(const HxInData* in, char* destination, size_t destinationSize, const char* text) {
    in->utils->copyMessage(destination, destinationSize, text);
}

// True means only that the broker was called. On false *suite is left untouched, so a caller
// should set it to null first and test the pointer before using it.
bool AcquireSuite(const HxInData* in, const char* name, int32_t version, const void** suite) {
    if (in->suites == nullptr || in->suites->acquireSuite == nullptr) return false;
    in->suites->acquireSuite(name, version, suite);  // the broker's own result is not examined
    return true;
}

bool ReleaseSuite(const HxInData* in, const char* name, int32_t version) {
    if (in->suites == nullptr || in->suites->releaseSuite == nullptr) return false;
    in->suites->releaseSuite(name, version);
    return true;
}

// The suite is dereferenced at once, so it must be a non-null pointer obtained beforehand.
void UpdateParamUI(const HxInData* in, const HxParamUtilsSuite3* suite, int32_t index,
                   const HxParamDef* def) {
    suite->updateParamUI(in->effect, index, def);
}

}  // namespace skyfork
