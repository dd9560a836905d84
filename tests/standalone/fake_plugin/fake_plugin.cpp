// A test-only plug-in that drives every host service the way the effect does,
// plus a command of hostile calls, so the standalone host can be tested before
// and apart from the real effect. FAKE_VARIANT picks what it registers.
#include <cstring>

#include "fake_control.h"

#ifndef FAKE_VARIANT
#define FAKE_VARIANT 0
#endif
#define FAKE_GOOD 0
#define FAKE_BAD_KIND 1
#define FAKE_BAD_MATCH 2
#define FAKE_BAD_ENTRY 3
#define FAKE_NO_REGISTRATION 4
#define FAKE_NO_FILTER_MAIN 5
#define FAKE_REFUSES 6

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeControl control;

StringTableEntry entries[] = {
    {"$$$/Fake/0000=Fake, v%ld.%ld#{cr}#{cr}about", {0, 0, 0}},
    {"$$$/Fake/0001=Lightning Type", {0, 0, 0}},
    {"$$$/Fake/0002=One|Two|Three", {0, 0, 0}},
    {"$$$/Fake/0003=", {0, 0, 0}},
    {"$$$/Fake/0004=a=b", {0, 0, 0}},
    {"$$$/Fake/0005=Relabelled", {0, 0, 0}},
    {nullptr, {~static_cast<uint64_t>(0), ~static_cast<uint64_t>(0), 0}},
};
constexpr uint64_t kEntryCount = sizeof entries / sizeof entries[0];
StringTableDescriptor descriptor = {"Fake_Table", kEntryCount, entries};

struct Row {
    int32_t kind;
    const char* name;
};
// The same kinds, in the same order, as the real effect declares.
constexpr Row kRows[30] = {
    {HxParamPopup, "Lightning Type"},
    {HxParamPoint, "Origin"},
    {HxParamPoint, "Contextual Control"},
    {HxParamFixedSlider, "Conductivity State"},
    {HxParamGroupStart, "Core Settings"},
    {HxParamFixedSlider, "Core Radius"},
    {HxParamFixedSlider, "Core Opacity"},
    {HxParamColor, "Core Color"},
    {HxParamGroupEnd, "Core Color"},
    {HxParamGroupStart, "Glow Settings"},
    {HxParamFixedSlider, "Glow Radius"},
    {HxParamFixedSlider, "Glow Opacity"},
    {HxParamColor, "Glow Color"},
    {HxParamGroupEnd, "Glow Color"},
    {HxParamFixedSlider, "Alpha Obstacle"},
    {HxParamFixedSlider, "Turbulence"},
    {HxParamFixedSlider, "Forking"},
    {HxParamFixedSlider, "Decay"},
    {HxParamCheckbox, ""},
    {HxParamCheckbox, ""},
    {HxParamGroupStart, "Expert Settings"},
    {HxParamIntSlider, "Complexity"},
    {HxParamIntSlider, "Min. Forkdistance"},
    {HxParamFixedSlider, "Termination Threshold"},
    {HxParamCheckbox, ""},
    {HxParamPopup, "Fractal Type"},
    {HxParamFixedSlider, "Core Drain"},
    {HxParamFixedSlider, "Fork Strength"},
    {HxParamFixedSlider, "Fork Variation"},
    {HxParamGroupEnd, "Fork Variation"},
};

void* TableOf(const HxInData* in) {
    if (in->globalData == nullptr || *in->globalData == nullptr) return nullptr;
    return *static_cast<void**>(*in->globalData);
}

HxErr GlobalSetup(HxInData* in, HxOutData* out) {
    StringTableEntry spoiled[3] = {
        {"$$$/Fake/0000=x", {0, 0, 0}}, {nullptr, {0, 0, 0}}, {nullptr, {0, 0, 0}}};
    StringTableDescriptor other = {"Fake_Table", 2, spoiled};
    void* slot = &descriptor;
    void** slotAddress = &slot;
    switch (control.descriptor) {
        case FakeDescriptorNullSlot:
            slotAddress = nullptr;
            break;
        case FakeDescriptorNoEntries:
            other.entries = nullptr;
            slot = &other;
            break;
        case FakeDescriptorNoClosing:
            spoiled[1].text = "$$$/Fake/0001=y";
            slot = &other;
            break;
        case FakeDescriptorNullText:
            other.count = 3;
            slot = &other;
            break;
        case FakeDescriptorZeroCount:
            other.count = 0;
            slot = &other;
            break;
        default:
            break;
    }
    HxErr err = in->utils->openStringTable(slotAddress, 0x104F);
    if (err == 0) {
        HxHandle handle = in->utils->newHandle(8);
        if (handle != nullptr) {
            *static_cast<void**>(*handle) = slot;
            out->globalData = handle;
            in->globalData = handle;
            out->flags2 |= HxOutFlag2Bit27;
            out->version = 0x00088600;
            return 0;
        }
        err = HxErrOutOfMemory;
    }
    if (slot != nullptr) in->utils->closeStringTable(&slot);
    out->flags |= HxOutFlagDisplayErrorMessage;
    in->utils->copyMessage(out->message, HX_MESSAGE_SIZE, "Fake could not be initialized.");
    return err;
}

HxErr GlobalTeardown(HxInData* in, HxOutData* out) {
    if (in->globalData == nullptr) return 0;
    void* slot = TableOf(in);
    if (!control.leakTable) in->utils->closeStringTable(&slot);
    *static_cast<void**>(*in->globalData) = nullptr;
    if (!control.leakHandle) in->utils->disposeHandle(in->globalData);
    out->globalData = nullptr;
    in->globalData = nullptr;
    return 0;
}

HxErr About(HxInData* in, HxOutData* out) {
    const int64_t args[2] = {1, 1};
    in->utils->printMessage(out->message, in->utils->getString(TableOf(in), 0, 0, 0), 2, args);
    return 0;
}

HxErr ParamsSetup(HxInData* in, HxOutData* out) {
    void* table = TableOf(in);
    std::strncpy(control.name1, in->utils->getString(table, 1, 0, 0), sizeof control.name1 - 1);
    std::strncpy(control.items1, in->utils->getString(table, 2, 0, 0), sizeof control.items1 - 1);
    for (int32_t i = 0; i < 30; ++i) {
        HxParamDef def;
        std::memset(&def, 0, sizeof def);
        def.id = i + 1;
        def.kind = kRows[i].kind;
        in->utils->copyMessage(def.name, sizeof def.name, kRows[i].name);
        switch (def.kind) {
            case HxParamPopup:
                def.u.popup.items = in->utils->getString(table, 2, 0, 0);
                def.u.popup.itemCount = 3;
                def.u.popup.dflt = 2;
                def.u.popup.value = 2;
                break;
            case HxParamCheckbox:
                def.u.checkbox.label = in->utils->getString(table, 1, 0, 0);
                def.u.checkbox.dflt = 1;
                break;
            case HxParamFixedSlider:
                def.u.fixedSlider.dflt = (i + 1) << 16;
                def.u.fixedSlider.validMax = 100 << 16;
                break;
            case HxParamIntSlider:
                def.u.intSlider.dflt = i + 1;
                def.u.intSlider.validMax = 1000;
                break;
            case HxParamPoint:
                def.u.point.xDefault = 50 << 16;
                def.u.point.yDefault = 25 << 16;
                break;
            case HxParamColor:
                def.u.color.dflt = HxPixel{255, 10, 20, 30};
                break;
            default:
                break;
        }
        int32_t index = -1;
        const HxParamDef* passed = &def;
        if (control.mutateAt == i + 1) {
            switch (control.mutation) {
                case FakeMutateId:
                    def.id += 1;
                    break;
                case FakeMutateKind:
                    def.kind = 3;
                    break;
                case FakeMutateName:
                    std::memset(def.name, 'N', sizeof def.name);
                    break;
                case FakeMutatePopupItems:
                    def.kind = HxParamPopup;
                    def.u.popup.itemCount = 3;
                    def.u.popup.dflt = 1;
                    def.u.popup.items = nullptr;
                    break;
                case FakeMutatePopupCount:
                    def.kind = HxParamPopup;
                    def.u.popup.items = "A|B";
                    def.u.popup.itemCount = 0;
                    def.u.popup.dflt = 1;
                    break;
                case FakeMutatePopupDefault:
                    def.kind = HxParamPopup;
                    def.u.popup.items = "A|B";
                    def.u.popup.itemCount = 2;
                    def.u.popup.dflt = 3;
                    break;
                case FakeMutateIndex:
                    index = 7;
                    break;
                case FakeMutateNullDef:
                    passed = nullptr;
                    break;
                default:
                    break;
            }
        }
        HxErr err = in->utils->addParam(in->effect, index, passed);
        if (err != 0) return err;
    }
    out->paramCount = 31;
    return 0;
}

HxErr Render(HxInData* in, HxParamList params, RasterView* output) {
    ++control.renders;
    control.in = *in;
    control.layer = params[0]->u.layer.image;
    control.output = output != nullptr ? *output : RasterView{0, 0, 0, nullptr};
    control.sqrtOf2 = in->utils->hostSqrt(2.0);
    if (params[20]->u.checkbox.value != 0) {
        control.prepareResult = in->utils->copyImage(in->effect, params[0], output, nullptr, nullptr);
    } else {
        control.prepareResult = in->utils->fillImage(in->effect, nullptr, nullptr, output);
    }
    if (control.prepareResult != 0) return control.prepareResult;
    HxSampleRequest request;
    std::memset(&request, 0, sizeof request);
    request.layer = params[0];
    for (int32_t i = 0; i < control.sampleCount && i < FAKE_MAX_SAMPLES; ++i) {
        FakeSample& s = control.samples[i];
        s.result = in->utils->sampleLayerPixel(in->effect, s.x, s.y, &request, &s.pixel);
    }
    control.pollsMade = 0;
    control.pollResult = 0;
    for (int32_t i = 0; i < control.polls; ++i) {
        ++control.pollsMade;
        control.pollResult = in->utils->pollAbort(in->effect);
        if (control.pollResult != 0) return control.pollResult;
    }
    return 0;
}

HxErr Relabel(HxInData* in, HxOutData* out, HxParamList params) {
    const void* suite = nullptr;
    if (in->suites != nullptr) {
        in->suites->acquireSuite(HX_PARAM_UTILS_SUITE, HX_PARAM_UTILS_SUITE_VERSION, &suite);
    }
    if (suite != nullptr) {
        HxParamDef copy = *params[3];
        copy.uiFlags = 32;
        in->utils->copyMessage(copy.name, sizeof copy.name, in->utils->getString(TableOf(in), 5, 0, 0));
        int32_t index = control.relabelIndex != 0 ? control.relabelIndex : 3;
        static_cast<const HxParamUtilsSuite3*>(suite)->updateParamUI(in->effect, index, &copy);
    } else {
        out->flags |= HxOutFlagDisplayErrorMessage;
    }
    if (in->suites != nullptr && !control.skipRelease) {
        in->suites->releaseSuite(HX_PARAM_UTILS_SUITE, HX_PARAM_UTILS_SUITE_VERSION);
    }
    out->flags |= HxOutFlagRefreshUI;
    return 0;
}

// Every service with arguments a careless or hostile effect might pass.
HxErr Hostile(HxInData* in, HxOutData* out, HxParamList params, RasterView* output) {
    const HxUtilityCallbacks* u = in->utils;
    int n = 0;
    int bogus = 0;
    HxEffectRef foreign = reinterpret_cast<HxEffectRef>(&bogus);
    HxParamDef def;
    std::memset(&def, 0, sizeof def);
    def.id = 31;
    def.kind = HxParamFixedSlider;
    control.hostile[n++] = u->addParam(in->effect, -1, &def);  // 0: not in ParamsSetup
    control.hostile[n++] = u->addParam(foreign, -1, &def);     // 1: foreign effect
    RasterView other = {1, 1, 4, reinterpret_cast<uint8_t*>(&bogus)};
    control.hostile[n++] = u->copyImage(in->effect, params[0], &other, nullptr, nullptr);  // 2
    control.hostile[n++] = u->fillImage(in->effect, nullptr, nullptr, &other);             // 3
    HxRect outside = {0, 0, output->width + 1, output->height};
    control.hostile[n++] = u->fillImage(in->effect, nullptr, &outside, output);  // 4
    HxRect inverted = {1, 0, 0, 1};
    control.hostile[n++] = u->copyImage(in->effect, params[0], output, &inverted, nullptr);  // 5
    control.hostile[n++] = u->copyImage(in->effect, nullptr, output, nullptr, nullptr);      // 6
    control.hostile[n++] = u->sampleLayerPixel(in->effect, 0, 0, nullptr, nullptr);          // 7
    HxPixel pixel = {9, 9, 9, 9};
    control.hostile[n++] = u->sampleLayerPixel(in->effect, 0, 0, nullptr, &pixel);  // 8
    control.hostile[n++] = pixel.alpha;                                             // 9: zeroed
    control.hostile[n++] = u->pollAbort(foreign);                                   // 10
    control.hostile[n++] = u->openStringTable(nullptr, 0);                          // 11
    void* empty = nullptr;
    control.hostile[n++] = u->openStringTable(&empty, 0);  // 12
    void* junk = &bogus;
    u->closeStringTable(&junk);             // not ours
    control.hostile[n++] = junk == &bogus;  // 13: left alone
    u->closeStringTable(nullptr);
    u->disposeHandle(nullptr);
    u->disposeHandle(reinterpret_cast<HxHandle>(&junk));  // not ours
    HxHandle handle = u->newHandle(16);
    u->disposeHandle(handle);
    u->disposeHandle(handle);                                                      // twice
    control.hostile[n++] = u->newHandle(~static_cast<uint64_t>(0)) == nullptr;     // 14: too big
    control.hostile[n++] = in->suites->acquireSuite("No Such Suite", 1, nullptr);  // 15
    const void* suite = &bogus;
    control.hostile[n++] = in->suites->acquireSuite(HX_PARAM_UTILS_SUITE, 2, &suite);  // 16
    control.hostile[n++] = suite == nullptr;                                           // 17
    control.hostile[n++] = in->suites->releaseSuite(HX_PARAM_UTILS_SUITE, 3);          // 18: not held
    u->printMessage(nullptr, "x", 0, nullptr);
    u->printMessage(out->message, nullptr, 0, nullptr);
    control.hostile[n++] = out->message[0];  // 19: empty
    u->copyMessage(nullptr, 10, "x");
    u->copyMessage(out->message, 0, "x");
    u->copyMessage(out->message, HX_MESSAGE_SIZE, nullptr);
    control.hostile[n++] = out->message[0];  // 20: empty
    control.hostileCount = n;
    int t = 0;
    void* table = TableOf(in);
    control.hostileTexts[t++] = u->getString(table, -1, 0, 0);
    control.hostileTexts[t++] = u->getString(table, static_cast<int32_t>(kEntryCount - 1), 0, 0);
    control.hostileTexts[t++] = u->getString(table, 1000000, 0, 0);
    control.hostileTexts[t++] = u->getString(&bogus, 0, 0, 0);
    control.hostileTexts[t++] = u->getString(nullptr, 0, 0, 0);
    control.hostileTexts[t++] = u->getString(table, 3, 0, 0);  // empty default
    control.hostileTexts[t++] = u->getString(table, 4, 0, 0);  // "=" inside the default
    return 0;
}

}  // namespace

EXPORT FakeControl* FakeControlBlock() {
    return &control;
}

EXPORT HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect) {
    const char* match = FAKE_VARIANT == FAKE_BAD_MATCH ? "QRBL Skyfork 3" : "QRBL Skyfork 2";
    const char* entry = FAKE_VARIANT == FAKE_BAD_ENTRY ? "EffectMain" : "FilterMain";
    int32_t kind = FAKE_VARIANT == FAKE_BAD_KIND ? 0x65464B55 : 0x65464B54;
    if (FAKE_VARIANT == FAKE_NO_REGISTRATION) return 0;
    HxErr err = registerEffect(hostData, "$$$/HX/Effect/Name/Fake=Fake", match, "$$$/Fake/Category=Test",
                               entry, kind, 13, 26, 0);
    if (FAKE_VARIANT == FAKE_REFUSES) return 3;
    return err;
}

// The variant without the export keeps the function, hidden, under another name.
#if FAKE_VARIANT != FAKE_NO_FILTER_MAIN
EXPORT HxErr FilterMain(
#else
extern "C" HxErr HiddenFilterMain(
#endif
    int32_t command, HxInData* in, HxOutData* out, HxParamList params, RasterView* output, void* /*extra*/) {
    switch (command) {
        case CmdGlobalSetup:
            return GlobalSetup(in, out);
        case CmdGlobalTeardown:
            return GlobalTeardown(in, out);
        case CmdAbout:
            return About(in, out);
        case CmdParamsSetup:
            return ParamsSetup(in, out);
        case CmdRender:
            return Render(in, params, output);
        case CmdParamChanged:
        case CmdUpdateParamsUI:
            return Relabel(in, out, params);
        case FAKE_HOSTILE_COMMAND:
            return Hostile(in, out, params, output);
        default:
            return 0;
    }
}
