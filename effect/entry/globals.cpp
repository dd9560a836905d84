#include "entry/globals.h"

#include "base/host_services.h"
#include "entry/string_table.h"

namespace skyfork {
namespace {

HxErr FailSetup(HxInData* in, HxOutData* out, void** slot, HxErr error) {
    // Whatever the host left in the slot is its to close, even our descriptor
    // untouched: a host may use the descriptor's address as its table handle.
    if (*slot != nullptr) CloseStringTable(in, slot);
    out->flags |= HxOutFlagDisplayErrorMessage;
    CopyMessage(in, out->message, sizeof out->message, kSetupFailedMessage);
    return error;
}

}  // namespace

HxErr GlobalSetup(HxInData* in, HxOutData* out) {
    void* slot = StringTable();
    HxErr error = OpenStringTable(in, &slot);
    if (error != HxErrNone) return FailSetup(in, out, &slot, error);

    HxHandle handle = NewHandle(in, kGlobalsHandleSize);
    if (handle == nullptr) return FailSetup(in, out, &slot, HxErrOutOfMemory);
    EffectGlobals* globals = GlobalsBlock(handle);
    if (globals == nullptr) {
        // A handle without a block holds nothing; give it back.
        DisposeHandle(in, handle);
        return FailSetup(in, out, &slot, HxErrOutOfMemory);
    }

    globals->stringTable = slot;
    out->globalData = handle;
    in->globalData = handle;
    out->flags2 |= HxOutFlag2Bit27;
    out->version = kEffectVersionWord;
    return HxErrNone;
}

HxErr GlobalTeardown(HxInData* in, HxOutData* out) {
    if (EffectGlobals* globals = GlobalsBlock(in->globalData)) {
        void* slot = globals->stringTable;
        if (slot != nullptr) CloseStringTable(in, &slot);
    }
    if (EffectGlobals* globals = GlobalsBlock(out->globalData)) globals->stringTable = nullptr;
    if (in->globalData != nullptr) DisposeHandle(in, in->globalData);
    out->globalData = nullptr;
    in->globalData = nullptr;
    return HxErrNone;
}

HxErr About(HxInData* in, HxOutData* out) {
    const char* format = TableString(in, StrAbout);
    if (format == nullptr) return HxErrNone;
    const int64_t version[2] = {1, 1};
    PrintMessage(in, out->message, format, 2, version);
    return HxErrNone;
}

}  // namespace skyfork
