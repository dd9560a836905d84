#include "params/ui_updates.h"

#include <array>

#include "host/globals.h"
#include "host/host_services.h"
#include "host/string_table.h"
#include "params/param_ids.h"

namespace skyfork {
namespace {

struct RelabelRow {
    int32_t lightningType;
    int32_t labelString;
    int32_t uiFlags;
};

// Types not listed (the separator 5, anything outside 1 to 9) keep the
// definition as the host holds it.
constexpr std::array<RelabelRow, 8> kRelabelTable = {{
    {LightningDirection, StrLabelDirection, 0},
    {LightningStrike, StrLabelDirection, 0},
    {LightningBreaking, StrLabelDirection, 0},
    {LightningBouncey, StrLabelDirection, 0},
    {LightningTwoWayStrike, StrLabelDirection, 0},
    {LightningOmni, StrLabelOuterRadius, 0},
    {LightningAnywhere, StrLabelOuterRadius, 0},
    {LightningVertical, StrLabelNotInUse, HxParamUiFlagDisabled},
}};

const RelabelRow* FindRelabel(int32_t lightningType) {
    for (const RelabelRow& row : kRelabelTable)
        if (row.lightningType == lightningType) return &row;
    return nullptr;
}

void Report(HxInData* in, HxOutData* out, const char* message) {
    out->flags |= HxOutFlagDisplayErrorMessage;
    PrintMessage(in, out->message, message, 0, nullptr);
}

void Relabel(HxInData* in, const HxParamUtilsSuite3* suite, HxParamList params) {
    // A parameter array without the entries we read cannot be relabelled.
    if (params == nullptr || params[ParamLightningType] == nullptr || params[ParamControl] == nullptr) return;
    const int32_t lightningType = params[ParamLightningType]->u.popup.value;
    HxParamDef copy = *params[ParamControl];
    if (const RelabelRow* row = FindRelabel(lightningType)) {
        copy.uiFlags = row->uiFlags;
        // Without a text the old name stays rather than becoming empty.
        if (const char* label = TableString(in, row->labelString))
            CopyMessage(in, copy.name, sizeof copy.name, label);
    }
    UpdateParamUI(in, suite, ParamControl, &copy);
}

}  // namespace

HxErr AcquireSuiteOrReport(HxInData* in, HxOutData* out, const char* name, int32_t version,
                           const char* message, const void** suite) {
    if (AcquireSuite(in, name, version, suite) && *suite != nullptr) return HxErrNone;
    Report(in, out, message != nullptr ? message : kAcquireFallbackMessage);
    return HxErrSuiteMissing;
}

HxErr ReleaseSuiteOrReport(HxInData* in, HxOutData* out, const char* name, int32_t version,
                           const char* message) {
    if (ReleaseSuite(in, name, version)) return HxErrNone;
    Report(in, out, message != nullptr ? message : kReleaseFallbackMessage);
    return HxErrSuiteMissing;
}

HxErr UpdateParamLabels(HxInData* in, HxOutData* out, HxParamList params) {
    const void* suite = nullptr;
    const char* acquireMessage = TableString(in, StrSuiteAcquireFailed);
    if (AcquireSuiteOrReport(in, out, HX_PARAM_UTILS_SUITE, HX_PARAM_UTILS_SUITE_VERSION, acquireMessage,
                             &suite) == HxErrNone &&
        suite != nullptr)
        Relabel(in, static_cast<const HxParamUtilsSuite3*>(suite), params);

    const char* releaseMessage = TableString(in, StrSuiteReleaseFailed);
    ReleaseSuiteOrReport(in, out, HX_PARAM_UTILS_SUITE, HX_PARAM_UTILS_SUITE_VERSION, releaseMessage);
    out->flags |= HxOutFlagRefreshUI;
    return HxErrNone;
}

}  // namespace skyfork
