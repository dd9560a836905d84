// A bare host of the tests' own that records every service call in order and
// keeps exactly what the effect passed (the string-table descriptor, each
// definition), for checks the standalone host does not expose. It drives the
// built plug-in's FilterMain directly. One RecordingHost at a time per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::test {

struct RecordingHost {
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // Sends a command with this host's records to the plug-in's FilterMain.
    HxErr Send(int32_t command, HxParamList params = nullptr, RasterView* output = nullptr);

    HxUtilityCallbacks utils{};
    HxSuiteBroker broker{};
    HxParamUtilsSuite3 suite{};
    HxInData in{};
    HxOutData out{};

    // Every service call by name, in order ("GetString 4", "AddParam 7", ...).
    std::vector<std::string> calls;

    // String service. The table handle handed out is &tableToken.
    const StringTableDescriptor* descriptor = nullptr;  // as found in the slot on open
    int32_t openCode = 0;
    HxErr openResult = 0;            // non-zero: refuse the open...
    bool openFillsSlot = false;      // ...and still leave the table handle in the slot
    bool openEmptiesSlot = false;    // ...and leave null in the slot
    bool descriptorIsTable = false;  // an accepted open leaves the descriptor as the table handle
    int tableToken = 0;
    std::vector<void*> closedSlots;       // slot contents at each close
    std::vector<void*> stringTables;      // table argument of each GetString
    std::vector<int32_t> stringReserved;  // both trailing arguments, OR-ed
    bool stringsMissing = false;          // GetString answers null

    // Memory handles.
    bool handleFails = false;         // NewHandle answers null
    bool handleWithoutBlock = false;  // NewHandle answers a handle whose block is null
    std::vector<uint64_t> handleSizes;
    std::vector<HxHandle> disposed;
    int liveHandles = 0;

    // Parameters.
    std::vector<HxParamDef> added;
    std::vector<int32_t> addIndices;
    int refuseAt = 0;  // 1-based
    HxErr refuseCode = 0;

    // Suites.
    bool brokerYieldsTable = true;
    std::vector<HxParamDef> updates;
    std::vector<int32_t> updateIndices;

    // Messages.
    std::vector<std::string> printFormats;
    std::vector<std::vector<int64_t>> printArgs;

private:
    struct Block;
    std::vector<std::unique_ptr<Block>> blocks_;
    friend struct RecordingServices;
};

}  // namespace skyfork::test
