/*
 * Loads the effect's plug-in, keeps one set-up session of it as a probe that answers questions
 * about parameters, and opens further sessions that render. Load and LoadLinked differ in how they
 * make the Plugin; both end in SetUpLoaded, which learns the declarations from the probe, and
 * OpenSession compares each new session with those declarations before wrapping it in an Instance.
 * A render turns its ValueSet into host words with HostWords, passes them to the session with the
 * pixels, and reads the answer back through ResultOf. The probe is shared by const methods, so
 * States and About hold probeLock_ until they have copied what they need.
 */
#include "skyfork/standalone/effect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include <dlfcn.h>
#include <unistd.h>

#include "skyfork/standalone/cpus.h"
#include "skyfork/standalone/host.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/testing.h"
#include "skyfork/standalone/text.h"
#include "skyfork/standalone/thread_pool.h"

#ifndef SKYFORK_MODULE_DIR
#define SKYFORK_MODULE_DIR ""
#endif

namespace skyfork::standalone {
namespace {

// The effect's answer to a command, its message read only when it flagged one.
RenderResult ResultOf(const Session& session, HxErr code) {
    RenderResult result;
    result.code = code;
    // Taken from the session whatever the code is, so a result can be ok() and cancelled at once.
    result.cancelled = session.cancelRequested();
    const HxOutData& out = session.out();
    if (code != 0 && (out.flags & HxOutFlagDisplayErrorMessage) != 0)
        result.message.assign(out.message, strnlen(out.message, sizeof out.message));
    return result;
}

// A non-zero code from either command ends the set-up with the effect's own message in the error.
// SetUpLoaded lets the LoadError through; OpenSession turns it into a plain HostError.
void SetUp(Session& session) {
    if (HxErr err = session.GlobalSetup())
        throw LoadError(LoadError::Stage::SetUp, "global set-up: " + ResultOf(session, err).Describe());
    if (HxErr err = session.ParamsSetup())
        throw LoadError(LoadError::Stage::SetUp, "parameter set-up: " + ResultOf(session, err).Describe());
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string RenderResult::Describe() const {
    std::string text = "the effect failed with code " + std::to_string(code);
    if (!message.empty()) text += ": " + message;
    return text;
}

// The division rounds down: 8 CPUs for 3 renders give 2 threads each, 6 in all. Raising renders to
// at least 1 first also keeps the division from meeting a zero.
RenderThreads RenderThreads::ForCores(int renders) {
    const int r = std::max(1, renders);
    return RenderThreads{std::max(1, UsableCpus() / r), r};
}

namespace {

// The upper bounds also keep the pool size worked out in SetUpLoaded small: at most 1024 x 255 =
// 261120, far inside an int.
void CheckThreads(const RenderThreads& threads) {
    if (threads.perRender < 1 || threads.perRender > 256 || threads.renders < 1 || threads.renders > 1024) {
        throw HostError("threads per render " + std::to_string(threads.perRender) + " and renders at once " +
                        std::to_string(threads.renders) + " must lie within 1..256 and 1..1024");
    }
}

}  // namespace

std::shared_ptr<const Effect> Effect::Load(const std::string& pluginPath, const std::string& catalogue,
                                           RenderThreads threads) {
    // Runs before the library is touched and outside the try, so bad thread counts leave as a
    // plain HostError. Locate catches only LoadError, so they end its search at once instead of
    // counting against one copy.
    CheckThreads(threads);
    // The constructor is private, out of reach of make_shared. The Effect must live in a
    // shared_ptr from the start, because OpenSession calls shared_from_this().
    std::shared_ptr<Effect> effect(new Effect());
    effect->path_ = pluginPath;
    effect->threads_ = threads;
    try {
        effect->plugin_ = std::make_unique<Plugin>(pluginPath);
    } catch (const HostError& e) {
        throw LoadError(LoadError::Stage::Library, e.what());
    }
    return SetUpLoaded(std::move(effect), catalogue);
}

std::shared_ptr<const Effect> Effect::LoadLinked(const std::string& name, HxFilterMainFn filterMain,
                                                 HxPluginDataEntryFn dataEntry, RenderThreads threads) {
    CheckThreads(threads);
    std::shared_ptr<Effect> effect(new Effect());
    effect->path_ = name;
    effect->threads_ = threads;
    try {
        effect->plugin_ = std::make_unique<Plugin>(name, filterMain, dataEntry);
    } catch (const HostError& e) {
        throw LoadError(LoadError::Stage::Library, e.what());
    }
    return SetUpLoaded(std::move(effect), "");
}

// Steps shared by both ways of loading. The catalogue goes in before the set-up commands, the
// order OpenSession repeats for each later session, and each step's failure gets its own stage.
std::shared_ptr<const Effect> Effect::SetUpLoaded(std::shared_ptr<Effect> effect,
                                                  const std::string& catalogue) {
    const RenderThreads threads = effect->threads_;
    effect->probe_ = std::make_unique<Session>(*effect->plugin_);
    // Kept so that OpenSession can load the same catalogue into every session it makes.
    effect->catalogueName_ = catalogue;
    if (!catalogue.empty()) {
        try {
            effect->probe_->LoadCatalogue(catalogue);
        } catch (const HostError& e) {
            throw LoadError(LoadError::Stage::Catalogue, e.what());
        }
    }
    SetUp(*effect->probe_);
    try {
        effect->Declare(effect->probe_->Defaults());
    } catch (const std::runtime_error& e) {
        throw LoadError(LoadError::Stage::SetUp, e.what());
    }
    effect->LearnLabels(effect);
    // The rendering thread does a share of its own frame, so the pool needs one thread fewer per
    // render: 4 renders of 3 threads make 4 x 2 = 8. With perRender 1 there is no pool, and
    // sessions are offered null.
    if (threads.perRender > 1)
        effect->pool_ = std::make_unique<ThreadPool>(threads.renders * (threads.perRender - 1));
    return effect;
}

std::shared_ptr<const Effect> Effect::Locate(const std::string& explicitPath, const std::string& folder,
                                             const std::string& catalogue, RenderThreads threads) {
    const std::vector<std::string> candidates = PluginCandidates(explicitPath, folder);
    // A lone candidate, such as an explicit path, is loaded outside the search, so its LoadError
    // reaches the caller with its own stage and message rather than folded into the list of places
    // tried.
    if (candidates.size() == 1) return Load(candidates.front(), catalogue, threads);
    std::string tried;
    for (const std::string& path : candidates) {
        // A missing copy is only worth a mention when no other one loads.
        if (::access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path + " (missing)";
            continue;
        }
        try {
            return Load(path, catalogue, threads);
        } catch (const LoadError& e) {
            if (e.stage() == LoadError::Stage::Catalogue) throw;
            tried += (tried.empty() ? "" : ", ") + path + " (" + e.what() + ")";
        }
    }
    throw LoadError(LoadError::Stage::Library,
                    candidates.empty() ? std::string("there is no place to look for libskyfork.so")
                                       : "no usable libskyfork.so: tried " + tried);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
// Members go in reverse order of declaration: the pool, then the probe session, and plugin_ after
// both. Keep plugin_ declared ahead of probe_, or the session would outlive its plug-in.
Effect::~Effect() = default;

std::vector<std::string> Effect::PluginCandidates(const std::string& explicitPath,
                                                  const std::string& folder) {
    // An explicit choice is never silently replaced by another copy.
    if (!explicitPath.empty()) return {explicitPath};
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("SKYFORK_PLUGIN"); env != nullptr && *env != '\0') return {env};
    std::vector<std::string> list;
    // A folder that could not be found arrives empty and adds nothing; Join would otherwise make
    // names relative to the working directory. Paths are not normalised: "/opt/x/bin" gives
    // "/opt/x/bin/../lib/libskyfork.so" as its second candidate.
    if (!folder.empty()) {
        // Beside the front-end; the build tree (bin/ or frei0r-1/ beside
        // lib/); an installed module folder beside lib/frei0r-1 or bin/; a
        // library one level up; and from libexec/skyfork (the preview's
        // program) the module folder under lib/.
        for (const char* place :
             {"", "../lib/", "../skyfork/", "../lib/skyfork/", "../", "../../lib/skyfork/"})
            list.push_back(Join(folder, std::string(place) + "libskyfork.so"));
    }
    if (*SKYFORK_MODULE_DIR != '\0') list.push_back(Join(SKYFORK_MODULE_DIR, "libskyfork.so"));
    return list;
}

std::string Effect::ExecutableFolder() {
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating null, so the length comes from its return value.
    std::string exe(buffer.data(), static_cast<size_t>(n));
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string Effect::ModuleFolder() {
    // This library is linked into each front-end: its own code lies in the
    // front-end's binary.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&Effect::ModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A file directly under the root gives "/", since an empty string would tell the caller that
    // the folder is unknown.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<ParamState> Effect::States(const ValueSet& values) const {
    // No frame is at hand here, so the words are made for a nominal 1000 x 1000 one. This happens
    // before the lock, so values of another effect are refused without holding up other threads.
    std::vector<HxParamDef> words = HostWords(values, 1000, 1000, 1);
    // Held across the reset, the update and the reading: another thread's call in between would
    // mix the answers for two sets of values.
    std::lock_guard<std::mutex> lock(probeLock_);
    probe_->ResetDisplayed();
    if (HxErr err = probe_->UpdateParamsUI(words))
        throw HostError("the effect's UI update: " + ResultOf(*probe_, err).Describe());
    const std::vector<ParamInfo>& known = params();
    std::vector<ParamState> states(known.size());
    // Entry 0 keeps its default state, so the result still matches params() index for index.
    for (size_t i = 1; i < known.size(); ++i) {
        const DisplayedParam& shown = probe_->displayed(static_cast<int32_t>(i));
        // A parameter for which the session holds no displayed name falls back to the declared
        // one.
        states[i].label = shown.name.empty() ? known[i].displayName : shown.name;
        states[i].enabled = (shown.uiFlags & HxParamUiFlagDisabled) == 0;
    }
    return states;
}

std::string Effect::About() const {
    std::lock_guard<std::mutex> lock(probeLock_);
    if (HxErr err = probe_->About()) throw HostError("about: " + ResultOf(*probe_, err).Describe());
    // A reference into the probe, so the text is copied out while the lock is still held. strnlen
    // bounds the copy for a message that fills its array without a terminator.
    const HxOutData& out = probe_->out();
    return std::string(out.message, strnlen(out.message, sizeof out.message));
}

std::string Effect::AboutShown() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 124 stands for 2024. About() takes probeLock_ itself; holding
    // it here as well would deadlock, as std::mutex is not recursive.
    return ExpandAboutMarkers(About(), 1900 + local.tm_year);
}

std::unique_ptr<Instance> Effect::Open() const {
    return OpenSession(nullptr);
}

// Each call builds a separate session and leaves the probe alone, so no lock is taken. faults is
// null for an ordinary Open().
std::unique_ptr<Instance> Effect::OpenSession(const Faults* faults) const {
    auto session = faults != nullptr ? std::make_unique<Session>(*plugin_, *faults)
                                     : std::make_unique<Session>(*plugin_);
    if (!catalogueName_.empty()) session->LoadCatalogue(catalogueName_);
    try {
        SetUp(*session);
    } catch (const LoadError& e) {
        // Rethrown as the base type, so that a caller handling LoadError does not mistake a failed
        // session for a plug-in that would not load.
        throw HostError(e.what());
    }
    // Values are converted against params(): a session that declares
    // otherwise cannot be driven with them.
    const std::vector<HxParamDef>& declared = session->declarations();
    const std::vector<ParamInfo>& known = params();
    // Comparing the sizes first keeps the index valid for both lists. The loop then stops at the
    // first parameter whose kind or display name differs; entry 0 is not compared.
    bool same = declared.size() == known.size();
    for (size_t i = 1; same && i < declared.size(); ++i)
        same = KindOf(declared[i].kind) == known[i].kind && DisplayName(declared[i]) == known[i].displayName;
    if (!same) throw HostError("the effect declared its parameters differently from its first session");
    session->OfferThreads(pool_.get(), threads_.perRender);
    // The Instance holds a shared_ptr to this Effect, which keeps the Plugin and the pool alive
    // for as long as its session may use them.
    return std::unique_ptr<Instance>(new Instance(shared_from_this(), std::move(session)));
}

std::vector<HxParamDef> Effect::HostWords(const ValueSet& values, int32_t width, int32_t height,
                                          int n) const {
    // Compared by address: two Effects loaded from the same path are still different, and values
    // made for one are refused by the other.
    if (&values.effect() != this) throw ValueError("the values were made for another effect");
    return ToHostValues(declarations(), values.values(), width, height, n);
}

std::shared_ptr<const Effect> EffectOf(const std::shared_ptr<const EffectModel>& model) {
    // The cast gives null both for a model of another type and for a null pointer, so either ends
    // in the ValueError.
    std::shared_ptr<const Effect> effect = std::dynamic_pointer_cast<const Effect>(model);
    if (effect == nullptr)
        throw ValueError("the values were made for a model of the effect, not a loaded one");
    return effect;
}

std::shared_ptr<const Effect> EffectOf(const ValueSet& values) {
    return EffectOf(values.sharedEffect());
}

Instance::Instance(std::shared_ptr<const Effect> effect, std::unique_ptr<Session> session)
    : effect_(std::move(effect)), session_(std::move(session)) {}

// session_ is declared after effect_ and so is destroyed first, while the plug-in is still loaded.
Instance::~Instance() = default;

RenderResult Instance::Render(const ValueSet& values, const Image& layer, int downsample, Image& out,
                              const Image* obstacle) {
    std::vector<HxParamDef> words = effect_->HostWords(values, layer.width, layer.height, downsample);
    // The session goes in by reference and the render runs as an argument, so ResultOf reads the
    // message and the cancel state after the render has finished.
    return ResultOf(*session_, session_->Render(words, layer, downsample, out, obstacle));
}

RenderResult Instance::RenderOnTransparent(const ValueSet& values, int32_t width, int32_t height,
                                           int downsample, Image& out, const Image* obstacle) {
    std::vector<HxParamDef> words = effect_->HostWords(values, width, height, downsample);
    return ResultOf(*session_,
                    session_->RenderOnTransparent(words, width, height, downsample, out, obstacle));
}

RenderResult Instance::Render(const ValueSet& values, const ConstRgbaView& layer, int downsample,
                              RgbaImage& out) {
    RgbaToArgb(layer, argbIn_);
    RenderResult result = Render(values, argbIn_, downsample, argbOut_);
    // The size is known only once the render has set argbOut_. out is resized and filled whatever
    // the result code, so its pixels mean something only when the result is ok().
    out.Resize(argbOut_.width, argbOut_.height);
    ArgbToRgba(argbOut_, out.view());
    return result;
}

RenderResult Instance::Render(const ValueSet& values, const ConstRgbaView& layer, int downsample,
                              const RgbaView& out) {
    if (downsample == 1 && layer.order == PixelOrder::Argb && out.order == PixelOrder::Argb)
        return RenderArgb(values, layer, out);
    RgbaToArgb(layer, argbIn_);
    RenderResult result = Render(values, argbIn_, downsample, argbOut_);
    // The layer was copied into argbIn_ and the caller's pixels are touched last, and only on
    // success. That is what lets out be the layer's own memory and keeps it unchanged after a
    // failure.
    if (result.ok()) ArgbToRgba(argbOut_, out);
    return result;
}

RenderResult Instance::RenderArgb(const ValueSet& values, const ConstRgbaView& layer, const RgbaView& out) {
    // A read-only view of the output, so that CheckView and the raster lambda below serve both
    // images.
    const ConstRgbaView outPixels{out.data, out.width, out.height, out.stride, out.order};
    CheckView(layer, "the layer");
    CheckView(outPixels, "the output");
    if (layer.width != out.width || layer.height != out.height)
        throw HostError("the output is " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                        " but the frame " + std::to_string(layer.width) + "x" + std::to_string(layer.height));
    // A row distance beyond int32_t is refused rather than cut short by the cast. The const_cast
    // is there because one RasterView type, with a writable pointer, describes both layer and
    // output. It runs while the arguments of Render are built, so a refusal comes before the
    // effect starts.
    const auto raster = [](const ConstRgbaView& v) {
        if (v.stride > std::numeric_limits<int32_t>::max())
            throw HostError("rows " + std::to_string(v.stride) +
                            " bytes apart are more than the effect takes");
        return RasterView{v.width, v.height, static_cast<int32_t>(v.stride), const_cast<uint8_t*>(v.data)};
    };
    const std::vector<HxParamDef> words = effect_->HostWords(values, layer.width, layer.height, 1);
    // The effect copies its layer into the output before it paints, so a
    // layer that shares bytes with the output is read from a copy.
    const uint8_t* layerEnd = layer.data + (layer.height - 1) * layer.stride + layer.width * 4;
    // One past the last pixel's byte: the last row counts only its pixels, not its full stride. A
    // 10 x 4 image with a stride of 64 spans 3 x 64 + 40 = 232 bytes.
    const uint8_t* outEnd = out.data + (out.height - 1) * out.stride + out.width * 4;
    // Each range must start before the other ends: with the layer at bytes 0 to 232, an output
    // starting at 232 does not overlap and one at 231 does. Two halves side by side in one buffer
    // also count as overlapping, though they share no pixel; that costs a copy and leaves the
    // result the same.
    if (layer.data < outEnd && out.data < layerEnd) {
        // Only the layer is copied; the effect still paints straight into the caller's output.
        RgbaToArgb(layer, argbIn_);
        return ResultOf(*session_, session_->Render(words, argbIn_.view(), raster(outPixels)));
    }
    return ResultOf(*session_, session_->Render(words, raster(layer), raster(outPixels)));
}

// Callable from a signal handler during a render, so nothing that locks or allocates may be added
// here or in ClearCancel.
void Instance::Cancel() {
    session_->RequestCancel();
}

// Unlike Cancel, this belongs to the thread using the Instance, between renders.
void Instance::LendThreads(ThreadLender* lender) {
    session_->LendThreads(lender);
}

void Instance::ClearCancel() {
    session_->ClearCancel();
}

}  // namespace skyfork::standalone
