// The low level of our own host of the effect: loads the plug-in, offers
// every host service for real, and drives FilterMain command by command.
// Front-ends do not see it (the build keeps it from them): they host the
// effect through effect.h, which is built on it; the library itself, the
// plug-in's tests and the benchmarks use it.
//
// Threads: a Plugin may be shared; a Session belongs to one thread at a time,
// except RequestCancel(), which any thread may call. Sessions on different
// threads may render at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "skyfork/host_api.h"
#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_words.h"

namespace skyfork::standalone {

// Test hooks (skyfork/standalone/faults.h).
struct Faults;
struct ServiceCounts;
class ThreadPool;
class ThreadLender;

// Codes the host's own services answer with (besides those a Faults asks for).
enum HostCode : HxErr {
    kHostErrBadArgument = 1001,    // a null, foreign or malformed argument
    kHostErrParamRefused = 1002,   // AddParam: a definition the store does not accept
    kHostErrImageMismatch = 1003,  // CopyImage/FillImage: sizes or areas that do not fit
    kHostErrUnknownSuite = 1004,   // AcquireSuite/ReleaseSuite: no such suite or version
    kHostErrOutOfMemory = 1005,    // the host itself could not allocate
    kHostErrNotNow = 1006          // a service asked for outside the command it belongs to
};

// Limits the host checks its inputs against (and kMaxHostDownsample, image.h).
constexpr uint64_t kMaxHandleSize = static_cast<uint64_t>(1) << 30;

// What the plug-in offered through its registration callback.
struct Registration {
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    int32_t kindCode = 0;
    int32_t number1 = 0;
    int32_t number2 = 0;
    int32_t reserved = 0;
};

// A loaded plug-in library. Loading resolves both exports, calls
// PluginDataEntryFunction once and checks what it registered (kind code, match
// name, entry point); anything else is refused with a HostError that says why.
class Plugin {
public:
    explicit Plugin(const std::string& path);
    // A plug-in linked into the program itself, for builds that cannot load
    // libraries (WebAssembly): the same checks of what it registers; name
    // stands in for the path in messages.
    Plugin(const std::string& name, HxFilterMainFn filterMain, HxPluginDataEntryFn dataEntry);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }
    const Registration& registration() const { return registration_; }
    HxFilterMainFn filterMain() const { return filterMain_; }
    HxPluginDataEntryFn dataEntry() const { return dataEntry_; }

    // Calls PluginDataEntryFunction again with a callback that answers
    // `answer`; returns the entry's result and every registration it offered.
    HxErr Reregister(HxErr answer, std::vector<Registration>* offered) const;

private:
    void CheckRegistration();

    std::string path_;
    void* library_ = nullptr;
    HxFilterMainFn filterMain_ = nullptr;
    HxPluginDataEntryFn dataEntry_ = nullptr;
    Registration registration_;
};

// What the host displays for one parameter after UpdateParamUI.
struct DisplayedParam {
    std::string name;
    int32_t uiFlags = 0;
    int updates = 0;  // number of UpdateParamUI calls for this index
};

// One effect instance: its global data, declared parameters and display state.
// The Plugin must outlive every Session made from it.
class Session {
public:
    explicit Session(const Plugin& plugin);
    // With services that fail as faults asks (tests only).
    Session(const Plugin& plugin, const Faults& faults);
    // Tears down if still set up; never throws.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A JSON object of string-table keys to texts; replaces any earlier one.
    // Throws HostError for an unreadable file or one that is not such an object.
    void LoadCatalogue(const std::string& path);
    // The same from JSON text; nameForErrors names its source in messages.
    void LoadCatalogueText(const std::string& json, const std::string& nameForErrors);

    Faults& faults() { return *faults_; }

    // Sends any command number with empty records except for what the host
    // always fills (callbacks, broker, effect reference, global data). The
    // parameter array holds 31 entries (the declarations, or zeroed ones before
    // ParamsSetup) and the output a 1 x 1 image, so that any command is safe to
    // send. Unlike the named commands, out() is sent as it stands, so a test can
    // fill it beforehand and see what the effect changed. Every named command
    // below starts from a fresh output record.
    HxErr Command(int32_t command);

    HxErr GlobalSetup();
    HxErr GlobalTeardown();
    HxErr About();  // the formatted text is in out().message
    HxErr ParamsSetup();
    // Both relabel the second point from the values' lightning type.
    HxErr ParamChanged(const ParamValues& values, int32_t changedIndex);
    HxErr UpdateParamsUI(const ParamValues& values);

    // Renders one frame. input is the full-resolution layer (W x H); at
    // downsample N the layer the effect sees and the output are
    // ceil(W/N) x ceil(H/N), layer pixel (x, y) being input pixel (x*N, y*N);
    // the input record carries W and H. output is resized to fit.
    // obstacle, when given, is a W x H image whose alpha the effect samples
    // in place of the layer's (a matte: where the bolts may go), while it
    // copies and paints over input as ever. HostError for another size.
    HxErr Render(const ParamValues& values, const Image& input, int downsample, Image& output,
                 const Image* obstacle = nullptr);
    // The same onto an input transparent everywhere, width x height, that
    // has no pixels: none are cleared for it nor read (at 2160p a layer is
    // 32 MiB written and read for nothing, at 8192 x 8192 256 MiB). The
    // effect's copy of it clears, its samples of it are transparent.
    HxErr RenderOnTransparent(const ParamValues& values, int32_t width, int32_t height, int downsample,
                              Image& output, const Image* obstacle = nullptr);
    // The same at full resolution on pixels the caller holds, without a copy:
    // the effect reads layer and writes output, which must be of one size and
    // must not overlap (HostError otherwise).
    HxErr Render(const ParamValues& values, const RasterView& layer, const RasterView& output);

    // Copies of the declarations made by ParamsSetup, index 0 the input layer,
    // each value set to its declared default (points keep their default
    // percentages in x and y: converting them needs the layer size). Popup item
    // lists and checkbox labels point at texts this session owns.
    ParamValues Defaults() const;
    // The definitions as declared, index 0 the input layer; empty before ParamsSetup.
    const std::vector<HxParamDef>& declarations() const { return declarations_; }
    // Throws HostError for an index outside 0..30.
    const DisplayedParam& displayed(int32_t index) const;

    const HxOutData& out() const { return out_; }
    HxOutData& out() { return out_; }
    const HxInData& in() const { return in_; }
    // The global data the host keeps for the effect: what the last command left
    // in the output record's global-data field.
    bool isSetUp() const { return globalData_ != nullptr; }
    HxHandle globalData() const { return globalData_; }

    // Set when a command ended with the redraw bit (0x20000) in the output flags.
    bool redrawRequested() const { return redrawRequested_; }
    void ClearRedraw() { redrawRequested_ = false; }

    // Every parameter shown as declared again, as before any UI update.
    void ResetDisplayed();

    // Thread-safe: every PollAbort from now on answers kCancelCode, until ClearCancel().
    void RequestCancel();
    void ClearCancel();
    bool cancelRequested() const { return cancelled_.load(); }
    static constexpr HxErr kCancelCode = 1;

    // Offers the effect the threads suite during renders: perRender threads
    // (the rendering one included) from pool, which must outlive the session.
    // perRender 1 or a null pool offer no suite, as before.
    void OfferThreads(ThreadPool* pool, int perRender);
    // Offers the threads suite on lender's threads instead (null: none lent).
    void LendThreads(ThreadLender* lender) { lender_ = lender; }

    // Calls made on the rendering thread; the effect's jobs on other threads
    // are not counted.
    const ServiceCounts& counts() const { return *counts_; }
    void ResetCounts();

    // Handles allocated through NewHandle and string tables opened, minus
    // those released: non-zero after tear-down means a leak. Process-wide, as
    // the callbacks carry no effect reference. A Session frees what it still
    // owns when it is destroyed.
    static int64_t LiveHandles();
    static int64_t OpenStringTables();

    struct Services;  // the callbacks; defined with them

private:
    friend struct Services;
    HxErr Send(int32_t command, HxParamList params, RasterView* output);
    HxErr SendBare(int32_t command);
    HxErr SendValues(int32_t command, const ParamValues& values);
    HxErr SendRender(const ParamValues& values, const RasterView& layer, RasterView output, int downsample,
                     int32_t fullWidth, int32_t fullHeight, const RasterView* obstacle = nullptr);
    // The images' renders once their layer is settled: the output sized, the
    // obstacle sampled on the render's grid.
    HxErr RenderLayer(const ParamValues& values, const RasterView& layer, int32_t fullWidth,
                      int32_t fullHeight, int downsample, Image& output, const Image* obstacle,
                      bool outputIsInput);
    void ResetOut();
    std::vector<HxParamDef*> ParamArray(std::vector<HxParamDef>& values);
    void CheckValues(const ParamValues& values) const;
    HxEffectRef effectRef() { return reinterpret_cast<HxEffectRef>(this); }

    const Plugin& plugin_;
    std::unique_ptr<Faults> faults_;
    HxInData in_{};
    HxOutData out_{};
    HxHandle globalData_ = nullptr;
    std::vector<HxParamDef> declarations_;
    std::deque<std::string> declaredTexts_;  // item lists and labels AddParam copied
    std::vector<DisplayedParam> displayed_;
    std::shared_ptr<const struct Catalogue> catalogue_;
    std::unique_ptr<ServiceCounts> counts_;
    int32_t command_ = -1;  // the command in progress, -1 between commands
    int addParamCalls_ = 0;
    int pollCalls_ = 0;
    int suitesHeld_ = 0;  // acquired and not yet released
    ThreadPool* pool_ = nullptr;
    int threadsPerRender_ = 1;
    ThreadLender* lender_ = nullptr;  // in place of pool_ when set
    std::atomic<bool> cancelled_{false};
    const HxParamDef* renderLayer_ = nullptr;  // index 0 of the render in progress
    RasterView renderObstacle_{};              // what SampleLayerPixel reads in its place, when set
    RasterView* renderOutput_ = nullptr;       // output of the command in progress
    bool redrawRequested_ = false;
};

}  // namespace skyfork::standalone
