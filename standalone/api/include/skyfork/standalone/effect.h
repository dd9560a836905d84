// The front-end API of the standalone host: the one way every front-end (the
// skyfork command, the frei0r adapter, the preview page, the OpenFX plug-in,
// the Python module) hosts the effect. Load the plug-in once as an Effect,
// keep values in a ValueSet, open an Instance per rendering thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/thread_lender.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

class Plugin;
class Session;
class Instance;
class ThreadPool;
struct Faults;

// Thrown by Effect::Load; stage() says which step failed, so that a
// front-end can tell a bad catalogue (the user's file) from a bad plug-in.
class LoadError : public HostError {
public:
    enum class Stage { Library, Catalogue, SetUp };
    LoadError(Stage stage, const std::string& message) : HostError(message), stage_(stage) {}
    Stage stage() const { return stage_; }

private:
    Stage stage_;
};

// What a render returned: the effect's result code (0: done) and, when the
// effect reported one, its message. cancelled: Cancel() was in force.
struct RenderResult {
    HxErr code = 0;
    std::string message;
    bool cancelled = false;
    bool ok() const { return code == 0; }
    // "the effect failed with code N: message", for the user.
    std::string Describe() const;
};

// How an Effect's renders use threads: each render spreads one frame over
// perRender threads (its own included; 1: single-threaded), for up to
// `renders` Instances rendering at the same time. The pixels are the same for
// every setting.
struct RenderThreads {
    int perRender = 1;
    int renders = 1;

    // The CPUs this process may use (UsableCpus, cpus.h) shared among
    // `renders` renders: perRender is CPUs / renders, at least 1, so that
    // renders x perRender stays within them.
    static RenderThreads ForCores(int renders);
};

// The plug-in, loaded once and set up: its declarations and labels. Const and
// shareable across threads (hold it in the shared_ptr Load gives); the
// Plugin stays loaded as long as any ValueSet or Instance uses it.
class Effect : public EffectModel, public std::enable_shared_from_this<Effect> {
public:
    // Loads the library, checks its registration, reads the catalogue (a
    // JSON object of string keys to texts; "" for none) and sets the effect
    // up once to learn its declarations. Throws LoadError.
    // threads: see RenderThreads; perRender from 1 to 256 and renders from 1
    // to 1024 (HostError otherwise). The Effect keeps
    // renders x (perRender - 1) threads for its Instances to lend their renders.
    static std::shared_ptr<const Effect> Load(const std::string& pluginPath,
                                              const std::string& catalogue = "", RenderThreads threads = {});
    // The same for a plug-in linked into the program, for builds that cannot
    // load libraries (WebAssembly): its two entry points; name stands in for
    // the path in messages and path(). No catalogue: the effect's own texts.
    static std::shared_ptr<const Effect> LoadLinked(const std::string& name, HxFilterMainFn filterMain,
                                                    HxPluginDataEntryFn dataEntry,
                                                    RenderThreads threads = {});

    // Where to look for libskyfork.so, best first: explicitPath alone if
    // given, else $SKYFORK_PLUGIN alone if set, else beside `folder` (the
    // front-end's own), in its ../lib and in the installed module folder.
    static std::vector<std::string> PluginCandidates(const std::string& explicitPath,
                                                     const std::string& folder);
    // Loads the first of PluginCandidates(explicitPath, folder) that loads
    // and sets up: the one policy of every front-end. A catalogue it cannot
    // read ends the search (LoadError Catalogue: it is the user's file, not
    // the copy's); any other refusal moves on to the next place. When none
    // loads, LoadError Library names every place and why it was refused.
    static std::shared_ptr<const Effect> Locate(const std::string& explicitPath, const std::string& folder,
                                                const std::string& catalogue = "",
                                                RenderThreads threads = {});
    // The folder of the running executable ("" if unknown).
    static std::string ExecutableFolder();
    // The folder of the executable or shared object this library is linked
    // into: a plug-in's or module's own folder ("" if unknown).
    static std::string ModuleFolder();

    ~Effect() override;

    const std::string& path() const { return path_; }
    const RenderThreads& threads() const { return threads_; }
    // Each parameter's label and enabled state for these values, asked of the
    // effect through its UI updates. Thread-safe.
    std::vector<ParamState> States(const ValueSet& values) const override;
    // The about text as the effect formats it (line-break markers kept).
    std::string About() const;
    // The about text as a host shows it, for every front-end that shows it:
    // ExpandAboutMarkers (text.h) with this year.
    std::string AboutShown() const;

    // A new session on this effect: set up, its parameters declared (and
    // checked against params()). Throws HostError with the effect's message.
    std::unique_ptr<Instance> Open() const;

private:
    friend class Instance;
    friend struct TestAccess;
    Effect() = default;
    static std::shared_ptr<const Effect> SetUpLoaded(std::shared_ptr<Effect> effect,
                                                     const std::string& catalogue);
    std::unique_ptr<Instance> OpenSession(const Faults* faults) const;
    // The values as host words for a full-resolution width x height frame at
    // downsample n: the one place values become words.
    std::vector<HxParamDef> HostWords(const ValueSet& values, int32_t width, int32_t height, int n) const;

    std::string path_;
    std::string catalogueName_;
    std::unique_ptr<Plugin> plugin_;
    mutable std::mutex probeLock_;
    std::unique_ptr<Session> probe_;  // answers States(); guarded by probeLock_
    RenderThreads threads_;
    std::unique_ptr<ThreadPool> pool_;  // null when perRender is 1
};

// The Effect a set of values was made for: values.effect() when that is a
// loaded Effect. Throws ValueError for values of another model.
std::shared_ptr<const Effect> EffectOf(const ValueSet& values);
std::shared_ptr<const Effect> EffectOf(const std::shared_ptr<const EffectModel>& model);

// One session of the effect: used by one thread at a time, except Cancel()
// and ClearCancel(), which any thread may call (a signal handler too).
class Instance {
public:
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Renders one frame. layer is the full-resolution W x H frame; out
    // becomes ceil(W/n) x ceil(H/n) for downsample n (1 to 8). Values are
    // for that full-resolution frame (percent points are of W x H).
    // Throws ValueError for values or a layer it cannot take.
    RenderResult Render(const ValueSet& values, const ConstRgbaView& layer, int downsample, RgbaImage& out);
    // The same into the caller's pixels, which must be ceil(W/n) x ceil(H/n)
    // (HostError otherwise) and may be the layer's own; they are left as they
    // were when the render fails. Both in the effect's own order
    // (PixelOrder::Argb) at downsample 1, the effect reads the layer and
    // paints straight into out, without a copy of either; a failed render
    // then leaves out partly painted.
    RenderResult Render(const ValueSet& values, const ConstRgbaView& layer, int downsample,
                        const RgbaView& out);
    // The same in the effect's own ARGB (out may be layer itself). obstacle:
    // a W x H image whose alpha steers "Alpha Obstacle" in place of the
    // layer's (a matte, MatteObstacle); the layer is still what is copied
    // and painted on, so a matte never changes how the bolts blend.
    RenderResult Render(const ValueSet& values, const Image& layer, int downsample, Image& out,
                        const Image* obstacle = nullptr);
    // The same onto a layer transparent everywhere, width x height, that the
    // caller need not make: the frame equals a render onto a transparent
    // Image of that size, without writing and reading its pixels.
    RenderResult RenderOnTransparent(const ValueSet& values, int32_t width, int32_t height, int downsample,
                                     Image& out, const Image* obstacle = nullptr);

    void Cancel();
    void ClearCancel();
    const Effect& effect() const { return *effect_; }

    // Renders from now on spread over lender's threads (null: the Effect's
    // pool again). lender must outlive every render that uses it.
    void LendThreads(ThreadLender* lender);

private:
    friend class Effect;
    friend struct TestAccess;
    Instance(std::shared_ptr<const Effect> effect, std::unique_ptr<Session> session);
    RenderResult Finish(HxErr code) const;
    RenderResult RenderArgb(const ValueSet& values, const ConstRgbaView& layer, const RgbaView& out);

    std::shared_ptr<const Effect> effect_;
    std::unique_ptr<Session> session_;
    Image argbIn_, argbOut_;  // reused between RGBA renders
};

}  // namespace skyfork::standalone
