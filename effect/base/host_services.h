// The host's services as the effect uses them. Every layer reaches the host
// only through these functions, never through the raw callback tables.
// Called on the host's calling thread, within one command; `in` and its
// callback table must not be null (DispatchCommand makes sure of it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

constexpr int32_t kStringTableOpenCode = 0x104F;  // 4175, passed as the host expects

HxErr OpenStringTable(const HxInData* in, void** slot);
// The display text of a table entry; may be null when the host has none.
const char* GetString(const HxInData* in, void* table, int32_t index);
void CloseStringTable(const HxInData* in, void** slot);

HxHandle NewHandle(const HxInData* in, uint64_t size);
void DisposeHandle(const HxInData* in, HxHandle handle);

HxErr AddParam(const HxInData* in, const HxParamDef* def);

// Copies the whole input layer into the output image.
HxErr CopyImage(const HxInData* in, const HxParamDef* source, RasterView* destination);
// Clears the whole output image to transparent.
HxErr FillImage(const HxInData* in, RasterView* destination);

HxErr PollAbort(const HxInData* in);

// x, y in 16.16 on the render's pixel grid; the result is not examined.
HxPixel SampleLayerPixel(const HxInData* in, HxFixed x, HxFixed y, const HxSampleRequest* request);

double HostSqrt(const HxInData* in, double value);

// Formats into a message buffer of HX_MESSAGE_SIZE bytes.
void PrintMessage(const HxInData* in, char* buffer, const char* format, int32_t argCount,
                  const int64_t* args);
void CopyMessage(const HxInData* in, char* destination, size_t destinationSize, const char* text);

// False when the host has no broker; suite is null when it yields no table.
bool AcquireSuite(const HxInData* in, const char* name, int32_t version, const void** suite);
bool ReleaseSuite(const HxInData* in, const char* name, int32_t version);

// The threads suite (host_api.h): 1 or more; 1 when the suite has no count.
int32_t ThreadCount(const HxInData* in, const HxThreadsSuite1* suite);
// 0 when the host ran every job; non-zero when it ran none.
HxErr RunJobs(const HxInData* in, const HxThreadsSuite1* suite, HxJobFn job, void* context, int32_t count);

void UpdateParamUI(const HxInData* in, const HxParamUtilsSuite3* suite, int32_t index, const HxParamDef* def);

}  // namespace skyfork
