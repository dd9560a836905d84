// The WebAssembly module's exports: the effect linked in and hosted by the
// front-end API, driven from JavaScript (web/src/skyfork.js) through a few
// C functions. Requests and answers other than pixels are JSON texts; every
// exception is caught here and becomes the error text sf_error returns, so
// none reaches JavaScript. The module has one thread: nothing here locks.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/host_api.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/page_model.h"
#include "skyfork/standalone/pixels.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/render_line.h"
#include "skyfork/standalone/values.h"

extern "C" HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect);
extern "C" HxErr FilterMain(int32_t command, HxInData* in, HxOutData* out, HxParamList params,
                            RasterView* output, void* extra);

namespace skyfork::web {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using namespace standalone;

// The largest frame the module takes: 8K UHD. Its layer and picture, with
// the effect's own copies of both, stay within the module's memory limit.
constexpr int64_t kMaxFramePixels = int64_t{7680} * 4320;
// The longest request text (a preset is at most 1 MiB, and the page's looks
// are far smaller).
constexpr size_t kMaxRequestBytes = size_t{2} << 20;
// Frames are numbered as the command line numbers them.
constexpr int kMaxFrame = 10'000'000;

// One effect with its values and keys, for one JavaScript object.
struct WebEffect {
    std::shared_ptr<const Effect> effect;
    std::unique_ptr<Instance> instance;
    ValueSet values;
    std::vector<Track> tracks;
    RgbaImage picture;
    std::string answer;  // the last JSON answer, valid until the next call
};

std::string& LastError() {
    static std::string text;
    return text;
}

// Reads a request's fields with messages that say what was wrong.
const json& Field(const json& request, const char* name) {
    if (!request.is_object() || !request.contains(name))
        throw ValueError(std::string("the request has no \"") + name + "\"");
    return request.at(name);
}

std::string Text(const json& request, const char* name) {
    const json& v = Field(request, name);
    if (!v.is_string()) throw ValueError(std::string("\"") + name + "\" must be a string");
    return v.get<std::string>();
}

int Whole(const json& request, const char* name, int lowest, int highest) {
    const json& v = Field(request, name);
    if (!v.is_number_integer() || v.get<int64_t>() < lowest || v.get<int64_t>() > highest) {
        throw ValueError(std::string("\"") + name + "\" must be a whole number from " +
                         std::to_string(lowest) + " to " + std::to_string(highest));
    }
    return static_cast<int>(v.get<int64_t>());
}

double Real(const json& request, const char* name) {
    const json& v = Field(request, name);
    if (!v.is_number()) throw ValueError(std::string("\"") + name + "\" must be a number");
    return v.get<double>();
}

PointUnit Units(const json& request) {
    if (!request.contains("units")) return PointUnit::Pixels;
    const std::string units = Text(request, "units");
    if (units == "pixels") return PointUnit::Pixels;
    if (units == "percent") return PointUnit::Percent;
    throw ValueError("\"units\" must be \"pixels\" or \"percent\", not \"" + units + "\"");
}

// The frame a request names: points are converted for it.
void FrameSize(const json& request, int32_t& width, int32_t& height) {
    width = Whole(request, "width", 1, kMaxImageSide);
    height = Whole(request, "height", 1, kMaxImageSide);
}

// The page's values and keys, as the preview's page sends them.
PageValues PageValuesOf(const json& request) {
    PageValues values;
    const json& list = Field(request, "values");
    if (!list.is_object()) throw ValueError("\"values\" must be an object of parameter index to text");
    for (const auto& [index, text] : list.items()) {
        char* end = nullptr;
        const long i = std::strtol(index.c_str(), &end, 10);
        if (index.empty() || *end != '\0' || i < 0 || i > 1000 || !text.is_string())
            throw ValueError("\"values\" must map parameter indices to texts, not \"" + index + "\"");
        values[static_cast<int32_t>(i)] = text.get<std::string>();
    }
    return values;
}

std::vector<PageKey> PageKeysOf(const json& request) {
    std::vector<PageKey> keys;
    if (!request.contains("keys")) return keys;
    const json& list = Field(request, "keys");
    if (!list.is_array()) throw ValueError("\"keys\" must be a list of {index, frame, value}");
    for (const json& k : list)
        keys.push_back({Whole(k, "index", 1, 1000), Whole(k, "frame", 0, kMaxFrame), Text(k, "value")});
    return keys;
}

ordered_json TextsJson(const PageValues& texts) {
    ordered_json o = ordered_json::object();
    for (const auto& [index, text] : texts)
        o[std::to_string(index)] = text;
    return o;
}

ordered_json StatesJson(const Effect& effect, const std::vector<ParamState>& states) {
    ordered_json list = ordered_json::array();
    for (size_t i = 1; i < states.size(); ++i) {
        list.push_back({{"index", static_cast<int32_t>(i)},
                        {"name", effect.params()[i].displayName},
                        {"label", states[i].label},
                        {"enabled", states[i].enabled}});
    }
    return list;
}

// The frame a look is shown at; the page's model of a width x height frame.
PageModel ModelFor(const WebEffect& w, const json& request) {
    int32_t width = 0, height = 0;
    FrameSize(request, width, height);
    return PageModel(w.effect, width, height);
}

void DropTrack(std::vector<Track>& tracks, int32_t index) {
    tracks.erase(
        std::remove_if(tracks.begin(), tracks.end(), [index](const Track& t) { return t.index == index; }),
        tracks.end());
}

using Method = std::function<ordered_json(WebEffect&, const json&)>;

// Every request the JavaScript side sends, by name.
const std::map<std::string, Method>& Methods() {
    static const std::map<std::string, Method> table = {
        // The declarations as a page's panel shows them for a frame.
        {"panel", [](WebEffect& w, const json& r) { return ModelFor(w, r).Panel(); }},
        {"set",
         [](WebEffect& w, const json& r) {
             const std::string name = Text(r, "name");
             const json& value = Field(r, "value");
             ValueSet changed = w.values;
             if (value.is_string())
                 changed.Set(name, value.get<std::string>(), "set");
             else
                 changed.SetJson(name, value, "set");
             w.values = std::move(changed);
             return ordered_json::object();
         }},
        {"get", [](WebEffect& w,
                   const json& r) { return ordered_json(w.values.Text(w.values.Find(Text(r, "name")))); }},
        {"values",
         [](WebEffect& w, const json&) {
             ordered_json o = ordered_json::object();
             for (const ParamInfo& p : w.effect->params())
                 if (p.holdsValue) o[p.displayName] = w.values.Text(p.index);
             return o;
         }},
        {"reset",
         [](WebEffect& w, const json& r) {
             const ValueSet defaults(w.effect);
             if (!r.contains("name")) {
                 w.values = defaults;
                 w.tracks.clear();
             } else {
                 const int32_t index = w.values.Find(Text(r, "name"));
                 w.values.Set(index, defaults.Get(index));
                 DropTrack(w.tracks, index);
             }
             return ordered_json::object();
         }},
        {"states",
         [](WebEffect& w, const json&) { return StatesJson(*w.effect, w.effect->States(w.values)); }},
        // A preset's entries over the current values, as --preset applies them.
        {"applyPreset",
         [](WebEffect& w, const json& r) {
             const std::string text = Text(r, "text");
             const Preset preset = ParsePreset(text, r.contains("source") ? Text(r, "source") : "preset");
             ValueSet changed = w.values;
             changed.Apply(preset.values);
             std::vector<Track> tracks = w.tracks;
             AddPresetKeys(changed, tracks, preset);
             w.values = std::move(changed);
             w.tracks = std::move(tracks);
             // The crawl needs the frames it runs over: the caller lays it.
             ordered_json answer = ordered_json::object();
             if (preset.crawl) answer["crawl"] = *preset.crawl;
             return answer;
         }},
        {"preset",
         [](WebEffect& w, const json& r) {
             int32_t width = 0, height = 0;
             FrameSize(r, width, height);
             return ordered_json(PresetJson(w.values, Units(r), width, height, w.tracks));
         }},
        {"key",
         [](WebEffect& w, const json& r) {
             const std::string name = Text(r, "name");
             const int frame = Whole(r, "frame", 0, kMaxFrame);
             const json& value = Field(r, "value");
             std::string text;
             if (value.is_string())
                 text = value.get<std::string>();
             else
                 text = PresetValueText(name, value, "key");
             AddKeyText(w.values, w.tracks, name + "@" + std::to_string(frame) + "=" + text);
             return ordered_json::object();
         }},
        {"clearKeys",
         [](WebEffect& w, const json& r) {
             if (!r.contains("name")) {
                 w.tracks.clear();
             } else {
                 const int32_t index = w.values.Find(Text(r, "name"));
                 DropTrack(w.tracks, index);
             }
             return ordered_json::object();
         }},
        {"crawl",
         [](WebEffect& w, const json& r) {
             std::vector<Track> tracks = w.tracks;
             AddCrawl(w.values, tracks, Real(r, "rate"), Real(r, "fps"), Whole(r, "first", 0, kMaxFrame),
                      Whole(r, "last", 0, kMaxFrame));
             w.tracks = std::move(tracks);
             return ordered_json::object();
         }},
        // The page's look made the values and keys renders use: each value
        // and key checked as --set and --key check it, the refusals listed
        // (a refused one is left at its default or dropped); with the values
        // and states at the asked frame unless "picture" is true.
        {"usePage",
         [](WebEffect& w, const json& r) {
             const PageModel model = ModelFor(w, r);
             std::vector<Refusal> refusals;
             Look look = model.Parse(PageValuesOf(r), PageKeysOf(r), refusals);
             ordered_json list = ordered_json::array();
             for (const Refusal& x : refusals)
                 list.push_back({{"index", x.index}, {"message", x.message}});
             ordered_json answer = {{"refusals", list}};
             // A look only to render (a picture while a control moves)
             // needs no values or states back.
             if (!(r.contains("picture") && r.at("picture").is_boolean() && r.at("picture").get<bool>())) {
                 const ValueSet now = model.ValuesAt(look, Whole(r, "frame", 0, kMaxFrame));
                 answer["values"] = TextsJson(model.Texts(now));
                 answer["states"] = StatesJson(*w.effect, model.States(now));
             }
             if (refusals.empty()) {
                 w.values = std::move(look.values);
                 w.tracks = std::move(look.tracks);
             }
             return answer;
         }},
        // A preset's text as page values for a frame, over the defaults.
        {"pagePreset",
         [](WebEffect& w, const json& r) {
             const PageModel model = ModelFor(w, r);
             const std::string source = r.contains("source") ? Text(r, "source") : "preset";
             return TextsJson(model.Apply({ParsePreset(Text(r, "text"), source).values}));
         }},
        // The skyfork render line of the page's look at one frame.
        {"pageCommand",
         [](WebEffect& w, const json& r) {
             const PageModel model = ModelFor(w, r);
             std::vector<Refusal> refusals;
             const PageValues values = PageValuesOf(r);
             const std::vector<PageKey> keys = PageKeysOf(r);
             model.Parse(values, keys, refusals);
             if (!refusals.empty()) throw ValueError(refusals.front().message);
             RenderInput input;
             input.program = "skyfork";
             if (r.contains("input")) input.input = Text(r, "input");
             input.size = std::to_string(model.width()) + "x" + std::to_string(model.height());
             const int frame = Whole(r, "frame", 0, kMaxFrame);
             return ordered_json(ShellLine(
                 input.program, RenderArguments(model, input, values, keys, frame, frame, Text(r, "out"))));
         }},
    };
    return table;
}

template <typename Body>
auto Guarded(Body body, decltype(body()) failed) -> decltype(body()) {
    try {
        LastError().clear();
        return body();
    } catch (const std::bad_alloc&) {
        LastError() = "out of memory: the module could not allocate what this frame needs";
    } catch (const std::exception& e) {
        LastError() = e.what();
    } catch (...) {
        LastError() = "an unknown error";
    }
    return failed;
}

}  // namespace
}  // namespace skyfork::web

using skyfork::web::WebEffect;

extern "C" {

// The text of the last failure ("" after a call that succeeded).
EMSCRIPTEN_KEEPALIVE const char* sf_error() {
    return skyfork::web::LastError().c_str();
}

// The effect, set up with its defaults; null on failure (see sf_error).
EMSCRIPTEN_KEEPALIVE WebEffect* sf_open() {
    return skyfork::web::Guarded(
        []() -> WebEffect* {
            using namespace skyfork::standalone;
            auto effect = Effect::LoadLinked("the linked-in effect", &FilterMain, &PluginDataEntryFunction);
            auto* w = new WebEffect{effect, effect->Open(), ValueSet(effect), {}, {}, {}};
            return w;
        },
        nullptr);
}

EMSCRIPTEN_KEEPALIVE void sf_close(WebEffect* w) {
    skyfork::web::Guarded(
        [w]() {
            delete w;
            return 0;
        },
        0);
}

// Runs the named request (a JSON object) and returns its JSON answer, valid
// until the next call; null on failure (see sf_error).
EMSCRIPTEN_KEEPALIVE const char* sf_call(WebEffect* w, const char* method, const char* request) {
    return skyfork::web::Guarded(
        [&]() -> const char* {
            using namespace skyfork::web;
            if (w == nullptr || method == nullptr || request == nullptr)
                throw skyfork::standalone::ValueError("a call needs an effect, a method and a request");
            const auto& methods = Methods();
            const auto found = methods.find(method);
            if (found == methods.end())
                throw skyfork::standalone::ValueError(std::string("there is no request \"") + method + "\"");
            if (std::strlen(request) > kMaxRequestBytes)
                throw skyfork::standalone::ValueError("the request is longer than 2 MiB");
            const json parsed = json::parse(request, nullptr, false);
            if (parsed.is_discarded()) throw skyfork::standalone::ValueError("the request is not JSON");
            w->answer = found->second(*w, parsed).dump();
            return w->answer.c_str();
        },
        nullptr);
}

// Renders the frame of the current values and keys onto a width x height
// straight-alpha RGBA layer (rows stride bytes apart) at 1/downsample.
// Returns the picture's RGBA, ceil(width/downsample) x ceil(height/downsample)
// and packed, valid until the next render; null on failure (see sf_error).
EMSCRIPTEN_KEEPALIVE const uint8_t* sf_render(WebEffect* w, const uint8_t* layer, int32_t width,
                                              int32_t height, int32_t stride, int32_t frame,
                                              int32_t downsample) {
    return skyfork::web::Guarded(
        [&]() -> const uint8_t* {
            using namespace skyfork::standalone;
            if (w == nullptr) throw ValueError("render needs an effect");
            if (width < 1 || height < 1 ||
                static_cast<int64_t>(width) * height > skyfork::web::kMaxFramePixels) {
                throw ValueError("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels: the module renders frames of up to 7680 x 4320 pixels");
            }
            if (frame < 0 || frame > skyfork::web::kMaxFrame)
                throw ValueError("frame " + std::to_string(frame) + ": frames run from 0 to 10000000");
            if (downsample < 1 || downsample > kMaxDownsample)
                throw ValueError("downsample " + std::to_string(downsample) + ": use 1 to 8");
            const ConstRgbaView view{layer, width, height, stride};
            CheckView(view, "the layer");
            const ValueSet now = w->tracks.empty() ? w->values : ValuesAt(w->values, w->tracks, frame);
            const RenderResult result = w->instance->Render(now, view, downsample, w->picture);
            if (!result.ok()) throw HostError(result.Describe());
            return w->picture.rgba.data();
        },
        nullptr);
}

EMSCRIPTEN_KEEPALIVE int32_t sf_picture_width(const WebEffect* w) {
    return w != nullptr ? w->picture.width : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t sf_picture_height(const WebEffect* w) {
    return w != nullptr ? w->picture.height : 0;
}

}  // extern "C"
