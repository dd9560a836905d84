// One effect instance driven through FilterMain.
#include <cstring>

#include "catalogue.h"
#include "registry.h"
#include "session_scope.h"
#include "skyfork/standalone/effect_facts.h"
#include "skyfork/standalone/faults.h"
#include "skyfork/standalone/host.h"
#include "skyfork/standalone/services.h"

namespace skyfork::standalone {
namespace {

// The view is copied, not the pixels it points at, so the image must outlive the record. An empty
// RasterView gives a layer without pixels. The id, the name and the flags stay zero.
HxParamDef LayerDef(const RasterView& image) {
    HxParamDef def{};
    def.kind = HxParamLayer;
    def.u.layer.image = image;
    return def;
}

// The kind decides which member of the union u is read, so an unlisted value must not reach the
// effect. HxParamLayer is missing on purpose of the check: CheckValues starts at entry 1, and the
// sole layer these senders build is entry 0.
bool KnownValueKind(int32_t kind) {
    switch (kind) {
        case HxParamIntSlider:
        case HxParamFixedSlider:
        case HxParamCheckbox:
        case HxParamColor:
        case HxParamPoint:
        case HxParamPopup:
        case HxParamGroupStart:
        case HxParamGroupEnd:
            return true;
        default:
            return false;
    }
}

}  // namespace

Session::Session(const Plugin& plugin) : Session(plugin, Faults{}) {}

// The faults are copied, so the caller's object may go away afterwards. displayed_ gets its full
// size here, which lets displayed() index it before anything was declared. No command is sent yet:
// GlobalSetup is a separate call.
Session::Session(const Plugin& plugin, const Faults& faults)
    : plugin_(plugin), faults_(std::make_unique<Faults>(faults)), counts_(std::make_unique<ServiceCounts>()) {
    in_.utils = &UtilityCallbacks();
    in_.suites = &SuiteBroker();
    in_.effect = effectRef();
    in_.downsampleX = {1, 1};
    in_.downsampleY = {1, 1};
    displayed_.resize(kParamCount);
}

Session::~Session() {
    // An exception that left a destructor would end the program, so whatever the teardown throws
    // is dropped. ReleaseAll comes last because the effect may still use its registered resources
    // while it handles the teardown command.
    try {
        if (isSetUp()) GlobalTeardown();
    } catch (...) {}
    registry::ReleaseAll(this);
}

void Session::LoadCatalogue(const std::string& path) {
    // Reading and parsing finish before catalogue_ changes, so a file that fails with an exception
    // leaves the earlier catalogue in use. Retranslate gets a bare pointer, and the member keeps
    // the object behind it alive.
    auto catalogue = std::make_shared<const Catalogue>(ReadCatalogue(path));
    catalogue_ = catalogue;
    registry::Retranslate(this, catalogue_.get());
}

void Session::LoadCatalogueText(const std::string& json, const std::string& nameForErrors) {
    auto catalogue = std::make_shared<const Catalogue>(ParseCatalogue(json, nameForErrors));
    catalogue_ = catalogue;
    registry::Retranslate(this, catalogue_.get());
}

// Clears the flags and results of the previous command. globalData is put back at once because it
// belongs to the effect and has to last from one command to the next.
void Session::ResetOut() {
    out_ = HxOutData{};
    out_.globalData = globalData_;
}

// The single way into FilterMain in this class. It sets up the state that callbacks read during
// the command, makes the call, takes over what the effect returned and then withdraws the
// per-command state. Callers fill in_'s size and downsample, and for a render the three render
// members, beforehand.
HxErr Session::Send(int32_t command, HxParamList params, RasterView* output) {
    CurrentSessionScope scope(this);
    command_ = command;
    addParamCalls_ = 0;
    pollCalls_ = 0;
    // Entry 0 stands for the input layer, so the parameters declared next start at index 1.
    // Assigning instead of appending means that a second ParamsSetup starts over rather than
    // doubling the list.
    if (command == CmdParamsSetup) declarations_.assign(1, LayerDef(RasterView{}));
    in_.utils = &UtilityCallbacks();
    in_.suites = faults_->noSuiteBroker ? nullptr : &SuiteBroker();
    in_.effect = effectRef();
    in_.globalData = globalData_;
    out_.globalData = globalData_;
    const HxErr result = plugin_.filterMain()(command, &in_, &out_, params, output, nullptr);
    // Taken back whatever the result code is: the effect may have set, replaced or cleared its
    // data, and the next command must pass on that state.
    globalData_ = out_.globalData;
    // Set here but not cleared, so a redraw request outlasts the later commands that do not ask
    // for one.
    if ((out_.flags & HxOutFlagRefreshUI) != 0) redrawRequested_ = true;
    if (command == CmdParamsSetup) ResetDisplayed();
    // From here on no command is running. The two render pointers refer to locals of the calling
    // method, which die when it returns, so they must not survive this call.
    command_ = -1;
    renderLayer_ = nullptr;
    renderObstacle_ = RasterView{};
    renderOutput_ = nullptr;
    return result;
}

// The pointers lead into the vector itself. It must stay alive, and must not grow or shrink, for
// as long as the array is in use.
std::vector<HxParamDef*> Session::ParamArray(std::vector<HxParamDef>& values) {
    std::vector<HxParamDef*> array;
    array.reserve(values.size());
    for (HxParamDef& def : values)
        array.push_back(&def);
    return array;
}

namespace {

// Records for the commands that take no values: 31 zeroed entries, so an
// effect that reads the array anyway stays inside it.
struct EmptyParams {
    std::vector<HxParamDef> defs = std::vector<HxParamDef>(kParamCount);
    std::vector<HxParamDef*> array;
    // defs already has its full size when this body runs, so the addresses stay good. A copy of
    // the struct would still point into the defs of the original, which is why Command takes just
    // defs and builds a new array.
    EmptyParams() {
        for (size_t i = 0; i < defs.size(); ++i) {
            defs[i].id = static_cast<int32_t>(i);
            array.push_back(&defs[i]);
        }
    }
};

}  // namespace

// Sends a command of the caller's choice with a transparent 1x1 layer and output, so that an
// effect which looks at its images finds valid ones. The values are the declared defaults once all
// the declarations are there, and zeroed records before that.
HxErr Session::Command(int32_t command) {
    std::vector<HxParamDef> defs =
        declarations_.size() == static_cast<size_t>(kParamCount) ? Defaults() : EmptyParams().defs;
    Image layer = Image::Transparent(1, 1);
    Image output = Image::Transparent(1, 1);
    defs[0] = LayerDef(layer.view());
    std::vector<HxParamDef*> array = ParamArray(defs);
    RasterView outView = output.view();
    in_.downsampleX = {1, 1};
    in_.downsampleY = {1, 1};
    in_.width = 1;
    in_.height = 1;
    // These point at the same layer record and output view that go out as arguments. Both are
    // locals of this method, and Send drops the pointers before they go out of scope.
    renderLayer_ = &defs[0];
    renderOutput_ = &outView;
    return Send(command, array.data(), &outView);
}

namespace {
// The downsample is a fraction with n below the line, while width and height are those of the
// full-resolution frame. For a 1920x1080 frame at n = 2 the effect is told 1/2 and 1920x1080,
// although its layer is 960x540.
void PrepareIn(HxInData& in, int32_t n, int32_t width, int32_t height) {
    in.downsampleX = {1, static_cast<uint32_t>(n)};
    in.downsampleY = {1, static_cast<uint32_t>(n)};
    in.width = width;
    in.height = height;
}
}  // namespace

// The commands that carry no parameter values and no output image.
HxErr Session::SendBare(int32_t command) {
    ResetOut();
    PrepareIn(in_, 1, 0, 0);
    EmptyParams params;
    return Send(command, params.array.data(), nullptr);
}

HxErr Session::GlobalSetup() {
    return SendBare(CmdGlobalSetup);
}
HxErr Session::GlobalTeardown() {
    return SendBare(CmdGlobalTeardown);
}
HxErr Session::About() {
    return SendBare(CmdAbout);
}
// Must run before Defaults, which throws until the declarations are complete. It also resets the
// displayed names and flags, through Send.
HxErr Session::ParamsSetup() {
    return SendBare(CmdParamsSetup);
}

// Runs before a command is sent, so bad values throw while the session's state is still untouched.
// Entry 0 is not looked at, because the senders overwrite it with a layer of their own.
void Session::CheckValues(const ParamValues& values) const {
    if (values.size() != static_cast<size_t>(kParamCount)) {
        throw HostError("parameter values must have " + std::to_string(kParamCount) +
                        " entries (the input layer and 30 parameters), not " + std::to_string(values.size()));
    }
    // Until the plug-in has declared its full list there is nothing to compare with, and any known
    // kind passes. Afterwards each kind must match its declaration: a checkbox record where a
    // slider was declared would make the effect read the wrong union member.
    const bool declared = declarations_.size() == static_cast<size_t>(kParamCount);
    for (size_t i = 1; i < values.size(); ++i) {
        const HxParamDef& v = values[i];
        if (!KnownValueKind(v.kind)) {
            throw HostError("parameter " + std::to_string(i) + " has unknown kind " + std::to_string(v.kind));
        }
        if (declared && v.kind != declarations_[i].kind) {
            throw HostError("parameter " + std::to_string(i) + " has kind " + std::to_string(v.kind) +
                            " but was declared with kind " + std::to_string(declarations_[i].kind));
        }
        // A name that fills all HX_PARAM_NAME_SIZE bytes without a zero would let a reader of the
        // C string run past the field.
        if (std::memchr(v.name, '\0', HX_PARAM_NAME_SIZE) == nullptr) {
            throw HostError("parameter " + std::to_string(i) + " has an unterminated name");
        }
    }
}

HxErr Session::ParamChanged(const ParamValues& values, int32_t changedIndex) {
    if (changedIndex < 0 || changedIndex >= kParamCount) {
        throw HostError("changed parameter index " + std::to_string(changedIndex) + " is outside 0.." +
                        std::to_string(kParamCount - 1));
    }
    return SendValues(CmdParamChanged, values);
}

HxErr Session::UpdateParamsUI(const ParamValues& values) {
    return SendValues(CmdUpdateParamsUI, values);
}

// The commands that carry the values but no image: the layer entry is empty.
HxErr Session::SendValues(int32_t command, const ParamValues& values) {
    CheckValues(values);
    // The effect is handed writable records, so it works on a copy; what it writes there does not
    // reach the caller's values.
    std::vector<HxParamDef> defs = values;
    defs[0] = LayerDef(RasterView{});
    std::vector<HxParamDef*> array = ParamArray(defs);
    ResetOut();
    PrepareIn(in_, 1, 0, 0);
    return Send(command, array.data(), nullptr);
}

void Session::OfferThreads(ThreadPool* pool, int perRender) {
    // Keeps the two members in step: pool_ is null exactly when threadsPerRender_ is 1. Offering 4
    // threads with a null pool, or a pool with 1 thread, both end as null and 1.
    pool_ = perRender > 1 ? pool : nullptr;
    threadsPerRender_ = pool_ != nullptr ? perRender : 1;
}

namespace {

// The checks every render from images makes: the downsample, the
// full-resolution size and an obstacle of that size.
void CheckFrame(int downsample, int32_t width, int32_t height, const Image* obstacle) {
    // Checked first because the factor is later used as a divisor.
    if (downsample < 1 || downsample > kMaxHostDownsample) {
        throw HostError("downsample factor " + std::to_string(downsample) + " is outside 1.." +
                        std::to_string(kMaxHostDownsample));
    }
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        throw HostError("input layer size " + std::to_string(width) + "x" + std::to_string(height) +
                        " is outside 1.." + std::to_string(kMaxImageSide) + " per side");
    }
    // The byte count is checked as well as the sides, since the view made of the obstacle trusts
    // the sides alone. A 1920x1080 obstacle must hold 8,294,400 bytes.
    if (obstacle != nullptr &&
        (obstacle->width != width || obstacle->height != height ||
         obstacle->argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4))
        throw HostError("the obstacle is " + std::to_string(obstacle->width) + "x" +
                        std::to_string(obstacle->height) + " but the layer " + std::to_string(width) + "x" +
                        std::to_string(height));
}

}  // namespace

HxErr Session::Render(const ParamValues& values, const Image& input, int downsample, Image& output,
                      const Image* obstacle) {
    CheckFrame(downsample, input.width, input.height, obstacle);
    if (input.argb.size() != static_cast<size_t>(input.width) * static_cast<size_t>(input.height) * 4) {
        throw HostError("input layer holds " + std::to_string(input.argb.size()) +
                        " bytes, not width x height x 4");
    }
    CheckValues(values);
    // output may be input itself: everything needed of input is taken first.
    // At full resolution a separate input is the layer itself, without a
    // copy: the effect only reads its layer, and a 2160p copy costs 32 MiB.
    Image copy;
    // Comparing addresses finds the in-place case. RenderLayer then replaces the storage of
    // output, which would leave a layer view into input dangling. The full size is handed on by
    // value for the same reason.
    const bool copied = downsample != 1 || &output == &input;
    if (copied) copy = Downsample(input, downsample);
    const Image& layer = copied ? copy : input;
    return RenderLayer(
        values,
        RasterView{layer.width, layer.height, layer.width * 4, const_cast<uint8_t*>(layer.argb.data())},
        input.width, input.height, downsample, output, obstacle, &output == &input);
}

// The layer's sides are rounded up, so a partly covered last column or row still gets a pixel:
// 1921 wide at downsample 2 gives (1921 + 1) / 2 = 961. RenderLayer sizes the output to match.
HxErr Session::RenderOnTransparent(const ParamValues& values, int32_t width, int32_t height, int downsample,
                                   Image& output, const Image* obstacle) {
    CheckFrame(downsample, width, height, obstacle);
    CheckValues(values);
    // No pixels: the services clear for a copy of it and sample it as transparent.
    const RasterView layer{(width + downsample - 1) / downsample, (height + downsample - 1) / downsample, 0,
                           nullptr};
    return RenderLayer(values, layer, width, height, downsample, output, obstacle, false);
}

HxErr Session::RenderLayer(const ParamValues& values, const RasterView& layer, int32_t fullWidth,
                           int32_t fullHeight, int downsample, Image& output, const Image* obstacle,
                           bool outputIsInput) {
    // At downsample N the obstacle is sampled on the render's grid, as the layer is.
    Image obstacleCopy;
    // The reduced obstacle lives in this frame because obstacleView points into it until
    // SendRender returns. Without an obstacle, sampled stays null.
    if (obstacle != nullptr && downsample != 1) obstacleCopy = Downsample(*obstacle, downsample);
    const Image* sampled = obstacle == nullptr || downsample == 1 ? obstacle : &obstacleCopy;
    // The effect prepares every pixel of its output first (a copy of the layer
    // or a clear), so an output of the right size keeps its storage and is
    // not cleared here as well: at 2160p that is 32 MiB written once less.
    if (output.width != layer.width || output.height != layer.height ||
        output.argb.size() != static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height) * 4 ||
        outputIsInput) {
        // When output is also the input, Render has already taken the pixels into its copy, so
        // replacing them here loses nothing.
        output = Image::Transparent(layer.width, layer.height);
    }
    RasterView obstacleView{};
    if (sampled != nullptr)
        obstacleView = RasterView{sampled->width, sampled->height, sampled->width * 4,
                                  const_cast<uint8_t*>(sampled->argb.data())};
    // The output view is taken after the possible replacement above; one taken earlier could point
    // at freed storage.
    return SendRender(values, layer, output.view(), downsample, fullWidth, fullHeight,
                      sampled != nullptr ? &obstacleView : nullptr);
}

// Renders straight between the caller's own pixels at full resolution, without a copy and without
// an obstacle. Rows may carry padding, so rowBytes can be more than width x 4.
HxErr Session::Render(const ParamValues& values, const RasterView& layer, const RasterView& output) {
    // The side limits are tested before v.width * 4 is formed, so the product is computed for a
    // bounded width. Negative row strides fail the last test.
    const auto bad = [](const RasterView& v) {
        return v.data == nullptr || v.width < 1 || v.height < 1 || v.width > kMaxImageSide ||
               v.height > kMaxImageSide || v.rowBytes < v.width * 4;
    };
    if (bad(layer) || bad(output))
        throw HostError("a layer and an output of 1.." + std::to_string(kMaxImageSide) +
                        " pixels per side with rows of at least width x 4 bytes are needed, not " +
                        std::to_string(layer.width) + "x" + std::to_string(layer.height) + " and " +
                        std::to_string(output.width) + "x" + std::to_string(output.height));
    if (layer.width != output.width || layer.height != output.height)
        throw HostError("the output is " + std::to_string(output.width) + "x" +
                        std::to_string(output.height) + " but the layer " + std::to_string(layer.width) +
                        "x" + std::to_string(layer.height));
    // The effect copies its layer into the output before it paints: the two
    // must not share bytes.
    const uint8_t* layerEnd = layer.data + static_cast<ptrdiff_t>(layer.height - 1) * layer.rowBytes +
                              static_cast<ptrdiff_t>(layer.width) * 4;
    // The end is that of the last row's pixels, not of its padding, which need not exist. Two rows
    // of 10 pixels with rowBytes 64 end at 64 + 40 = 104, not 128.
    const uint8_t* outEnd = output.data + static_cast<ptrdiff_t>(output.height - 1) * output.rowBytes +
                            static_cast<ptrdiff_t>(output.width) * 4;
    // Both spans exclude their end, so buffers that merely touch are accepted. Two halves side by
    // side in one larger image are refused although they share no pixel, because their spans
    // interleave.
    if (layer.data < outEnd && output.data < layerEnd)
        throw HostError("the output overlaps the layer; render into other pixels");
    CheckValues(values);
    return SendRender(values, layer, output, 1, layer.width, layer.height);
}

// output is taken by value so that renderOutput_ and the argument to Send can point at a local
// that lives through the command. ResetOut and PrepareIn must come before Send, which does
// neither.
HxErr Session::SendRender(const ParamValues& values, const RasterView& layer, RasterView output,
                          int downsample, int32_t fullWidth, int32_t fullHeight, const RasterView* obstacle) {
    std::vector<HxParamDef> defs = values;
    defs[0] = LayerDef(layer);
    std::vector<HxParamDef*> array = ParamArray(defs);
    ResetOut();
    PrepareIn(in_, downsample, fullWidth, fullHeight);
    renderLayer_ = &defs[0];
    renderObstacle_ = obstacle != nullptr ? *obstacle : RasterView{};
    renderOutput_ = &output;
    return Send(CmdRender, array.data(), &output);
}

// Copies the declarations whole, so kinds and names match what CheckValues compares, and then sets
// each value from its default.
ParamValues Session::Defaults() const {
    if (declarations_.size() != static_cast<size_t>(kParamCount)) {
        // One is taken off for the layer at entry 0: a list of 13 entries is reported as 12
        // parameters.
        throw HostError("the plug-in declared " +
                        std::to_string(declarations_.empty() ? 0 : declarations_.size() - 1) +
                        " parameters, not " + std::to_string(kParamCount - 1) + " (run ParamsSetup first)");
    }
    ParamValues values = declarations_;
    for (HxParamDef& v : values) {
        switch (v.kind) {
            case HxParamIntSlider:
                v.u.intSlider.value = v.u.intSlider.dflt;
                break;
            case HxParamFixedSlider:
                v.u.fixedSlider.value = v.u.fixedSlider.dflt;
                break;
            case HxParamCheckbox:
                v.u.checkbox.value = v.u.checkbox.dflt;
                break;
            case HxParamColor:
                v.u.color.value = v.u.color.dflt;
                break;
            case HxParamPoint:
                v.u.point.x = v.u.point.xDefault;
                v.u.point.y = v.u.point.yDefault;
                break;
            case HxParamPopup:
                v.u.popup.value = v.u.popup.dflt;
                break;
            // The layer and the group markers have no value to set and stay as declared.
            default:
                break;
        }
    }
    return values;
}

// The reference leads into displayed_, so a later ParamsSetup changes what the caller sees through
// it.
const DisplayedParam& Session::displayed(int32_t index) const {
    if (index < 0 || index >= kParamCount) {
        throw HostError("parameter index " + std::to_string(index) + " is outside 0.." +
                        std::to_string(kParamCount - 1));
    }
    return displayed_[static_cast<size_t>(index)];
}

void Session::ResetCounts() {
    *counts_ = ServiceCounts{};
}

void Session::ResetDisplayed() {
    // Bounded by both lists, because a plug-in may declare fewer or more parameters than
    // displayed_ has room for. Entries without a declaration keep what they had.
    for (size_t i = 0; i < declarations_.size() && i < displayed_.size(); ++i) {
        displayed_[i].name = declarations_[i].name;
        displayed_[i].uiFlags = declarations_[i].uiFlags;
        displayed_[i].updates = 0;
    }
}

// The store is atomic, so another thread may ask while a render is running. No sender here clears
// the flag: it stays set for later commands until ClearCancel.
void Session::RequestCancel() {
    cancelled_.store(true);
}
void Session::ClearCancel() {
    cancelled_.store(false);
}

int64_t Session::LiveHandles() {
    return registry::LiveHandles();
}
int64_t Session::OpenStringTables() {
    return registry::OpenTables();
}

}  // namespace skyfork::standalone
