// Test hooks of the plug-in's sessions: faults their services can be told to
// produce and counts of the calls the effect made. Only the host library and
// tests include this.
#pragma once

#include "skyfork/host_api.h"
#include "skyfork/standalone/host.h"

namespace skyfork::standalone {

// Faults a test can make the host services produce. Zero values mean none.
struct Faults {
    HxErr openStringTable = 0;        // OpenStringTable returns this code
    bool newHandleFails = false;      // NewHandle returns null
    int refuseParamAt = 0;            // the k-th AddParam (1-based) of a command is refused...
    HxErr refuseParamCode = 0;        // ...with this code (0: kHostErrParamRefused)
    bool noSuiteBroker = false;       // the input record carries no broker
    bool suiteYieldsNoTable = false;  // AcquireSuite succeeds but leaves the slot empty
    HxErr acquireSuiteCode = 0;       // AcquireSuite fails with this code
    HxErr copyImage = 0;              // CopyImage returns this code
    HxErr fillImage = 0;              // FillImage returns this code
    int cancelAtPoll = 0;             // the k-th PollAbort of a render (1-based) and later cancel...
    HxErr cancelCode = 0;             // ...with this code (0: Session::kCancelCode)
};

// Counts of every call the effect made through the services, for tests.
struct ServiceCounts {
    int openStringTable = 0, getString = 0, closeStringTable = 0;
    int newHandle = 0, disposeHandle = 0;
    int addParam = 0, copyImage = 0, fillImage = 0, pollAbort = 0;
    int sampleLayerPixel = 0, hostSqrt = 0, printMessage = 0, copyMessage = 0;
    int acquireSuite = 0, releaseSuite = 0, updateParamUI = 0;
};

}  // namespace skyfork::standalone
