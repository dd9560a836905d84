/*
 * Routes one host command to its handler and returns the handler's result. Unanswered commands
 * succeed before any record is looked at; for the others the shared records are checked once,
 * ahead of all handlers.
 */
#include "entry/dispatch.h"

#include "entry/globals.h"
#include "params/declare.h"
#include "params/ui_updates.h"
#include "render/frame.h"

namespace skyfork {
namespace {

// A command added to the switch below must be listed here too, or it returns success without
// reaching its case.
constexpr bool IsAnsweredCommand(uint32_t number) {
    return number == CmdAbout || number == CmdGlobalSetup || number == CmdGlobalTeardown ||
           number == CmdParamsSetup || number == CmdRender || number == CmdParamChanged ||
           number == CmdUpdateParamsUI;
}

}  // namespace

HxErr DispatchCommand(int32_t command, HxInData* in, HxOutData* out, HxParamList params, RasterView* output,
                      void* /*extra*/) {
    // Unsigned, so that a negative command falls outside every case like a large one.
    const uint32_t number = static_cast<uint32_t>(command);
    if (!IsAnsweredCommand(number)) return HxErrNone;
    // Handlers may rely on these three pointers; params and output are passed on unchecked.
    if (in == nullptr || in->utils == nullptr || out == nullptr) return HxErrMissingRecord;

    switch (number) {
        case CmdAbout:
            return About(in, out);
        case CmdGlobalSetup:
            return GlobalSetup(in, out);
        case CmdGlobalTeardown:
            return GlobalTeardown(in, out);
        case CmdParamsSetup:
            return DeclareParams(in, out, params);
        case CmdRender:
            return RenderFrame(in, out, params, output);
        case CmdParamChanged:
        case CmdUpdateParamsUI:
            UpdateParamLabels(in, out, params);
            return HxErrNone;
        default:
            return HxErrNone;
    }
}

}  // namespace skyfork
