/*
 * Renames the second point parameter by handing the host an altered copy of its definition.
 * UpdateParamLabels borrows the suite, lets Relabel choose and send the new text, gives the suite
 * back and asks for a refresh. Trouble with the suite ends up as a flag and a message in the
 * output record.
 */
#include "params/ui_updates.h"

#include "base/effect_globals.h"
#include "base/host_services.h"
#include "base/lightning_types.h"
#include "base/param_ids.h"
#include "base/string_ids.h"

namespace skyfork {
namespace {

// The flag is OR-ed in, so flags set earlier in the same command survive.
void Report(HxInData* in, HxOutData* out, const char* message) {
    out->flags |= HxOutFlagDisplayErrorMessage;
    PrintMessage(in, out->message, message, 0, nullptr);
}

void Relabel(HxInData* in, const HxParamUtilsSuite3* suite, HxParamList params) {
    // A parameter array without the entries we read cannot be relabelled.
    if (params == nullptr || params[ParamLightningType] == nullptr || params[ParamControl] == nullptr) return;
    const int32_t lightningType = params[ParamLightningType]->u.popup.value;
    // Edits go into a copy; the host's own definition is changed only through the suite call at
    // the end.
    HxParamDef copy = *params[ParamControl];
    // The separator and numbers that name no type keep the definition as the host holds it.
    const LightningTypeRow& type = LightningTypeOf(lightningType);
    // The lookup yields a row even for a number it does not know, so comparing the value tells a
    // real match from a substitute.
    if (type.value == lightningType && type.secondPointLabel != kKeepLabel) {
        // The flags change even if the label text turns out to be missing.
        copy.uiFlags = type.secondPointUiFlags;
        // Without a text the old name stays rather than becoming empty.
        if (const char* label = TableString(in, type.secondPointLabel))
            CopyMessage(in, copy.name, sizeof copy.name, label);
    }
    UpdateParamUI(in, suite, ParamControl, &copy);
}

}  // namespace

HxErr AcquireSuiteOrReport(HxInData* in, HxOutData* out, const char* name, int32_t version,
                           const char* message, const void** suite) {
    // Success alone is not enough: the table pointer must also be non-null before a caller may use
    // it.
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
    // May be null; the fixed fallback text is then shown.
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
