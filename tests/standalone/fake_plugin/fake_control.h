// The test-only plug-in's control block: tests steer what it does and read
// what it saw through the exported symbol FakeControlBlock. Plain C so the
// plug-in and the tests agree on its layout.
#pragma once

#include <stdint.h>

#include "skyfork/host_api.h"

#define FAKE_MAX_SAMPLES 16

// Ways ParamsSetup spoils the declaration at mutateAt (1-based).
enum FakeMutation {
    FakeMutateNone = 0,
    FakeMutateId,            // id one too high
    FakeMutateKind,          // kind code 3, which is no kind
    FakeMutateName,          // 32 name bytes without a zero
    FakeMutatePopupItems,    // a popup without its item list
    FakeMutatePopupCount,    // a popup with 0 items
    FakeMutatePopupDefault,  // a popup whose default is past its items
    FakeMutateIndex,         // AddParam index 7 instead of -1
    FakeMutateNullDef        // AddParam with no definition
};

// Ways GlobalSetup spoils its string-table descriptor.
enum FakeDescriptor {
    FakeDescriptorGood = 0,
    FakeDescriptorNullSlot,   // OpenStringTable(null, ...)
    FakeDescriptorNoEntries,  // entries pointer null
    FakeDescriptorNoClosing,  // the last entry has a text
    FakeDescriptorNullText,   // a null text before the closing entry
    FakeDescriptorZeroCount
};

typedef struct FakeSample {
    HxFixed x, y;
    HxPixel pixel;
    HxErr result;
} FakeSample;

typedef struct FakeControl {
    // steering
    int32_t mutateAt;
    int32_t mutation;    // FakeMutation
    int32_t descriptor;  // FakeDescriptor
    int32_t polls;       // PollAbort calls per render; the render stops at a non-zero answer
    int32_t sampleCount;
    FakeSample samples[FAKE_MAX_SAMPLES];
    int32_t relabelIndex;  // UpdateParamUI index (default 3 when 0)
    int32_t skipRelease;   // ParamChanged acquires but never releases
    int32_t leakHandle;    // GlobalTeardown does not dispose its handle
    int32_t leakTable;     // GlobalTeardown does not close its table

    // what the last render saw
    int32_t renders;
    HxInData in;       // copied at entry
    RasterView layer;  // params[0]
    RasterView output;
    int32_t pollsMade;
    HxErr pollResult;
    HxErr prepareResult;  // CopyImage or FillImage
    double sqrtOf2;

    // strings as GetString gave them at the last ParamsSetup
    char name1[64];
    char items1[128];

    // results of the hostile calls of command 99
    HxErr hostile[32];
    const char* hostileTexts[8];
    int32_t hostileCount;
} FakeControl;

#ifdef __cplusplus
extern "C" {
#endif
typedef FakeControl* (*FakeControlFn)(void);
#ifdef __cplusplus
}
#endif

#define FAKE_CONTROL_SYMBOL "FakeControlBlock"
#define FAKE_HOSTILE_COMMAND 99
