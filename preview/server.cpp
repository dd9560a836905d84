/*
 * Answers the preview page: its files, value checks, pictures, presets, sound and renders into the
 * output folder. Connections hands over each request whole, Handling runs it through httplib's
 * routing on a stream in memory, and the response goes back as a string. The pre-routing handler
 * checks where a request comes from before a route sees it; the API handlers other than the
 * session's then look up their page, and the field readers throw what the exception handler turns
 * into a status. Bind has to come before Run, since it sets the address that check compares with.
 * State shared between requests, such as made_ and sound_, is used under its own lock.
 */
#include "server.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "assets.h"
#include "connections.h"
#include "request_guard.h"
#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/sound.h"

namespace skyfork::preview {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A request the page should never send: a bug or someone else's client.
struct BadRequest {
    // The type has no base class, so the exception handler needs a clause of its own for it;
    // otherwise it would end in the catch-all and this text would be lost.
    std::string message;
};

// no-store because the answers depend on the server's present state; a cached one could show an
// old render status.
void SendJson(httplib::Response& res, int status, const ordered_json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
    SendJson(res, status, {{"error", message}});
}

json ParseBody(const httplib::Request& req) {
    // With the last argument false a syntax error gives a discarded value instead of an exception.
    // Arrays, bare numbers and an empty body are refused too, so callers can use find() on the
    // result at once.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw BadRequest{"the body must be a JSON object"};
    return body;
}

// An absent field gives the fallback as it is, without the range check, so a caller can pass a
// value outside lo to hi to recognise absence.
int IntField(const json& body, const char* name, int lo, int hi, int fallback) {
    auto it = body.find(name);
    if (it == body.end()) return fallback;
    // A number written with a fraction, such as 3.0, is refused as well as a text.
    if (!it->is_number_integer()) throw BadRequest{std::string(name) + " must be a whole number"};
    // Read wide and narrowed after the check: 4294967297 turned into an int first would become 1
    // and pass.
    long long v = it->get<long long>();
    if (v < lo || v > hi)
        throw BadRequest{std::string(name) + " " + std::to_string(v) + " is out of range: use " +
                         std::to_string(lo) + " to " + std::to_string(hi)};
    return static_cast<int>(v);
}

PageValues ValuesField(const json& body) {
    PageValues values;
    auto it = body.find("values");
    if (it == body.end()) return values;
    if (!it->is_object()) throw BadRequest{"values must be an object of parameter indices to texts"};
    for (auto v = it->begin(); v != it->end(); ++v) {
        const std::string& key = v.key();
        // Three digits keep the index at 999 or less, so stoi below cannot overflow. "7" and "007"
        // name the same index, and the later one in the object's order replaces the other. The
        // message quotes at most 16 bytes of the key.
        if (key.empty() || key.size() > 3 || key.find_first_not_of("0123456789") != std::string::npos)
            throw BadRequest{"values: \"" + key.substr(0, 16) + "\" is not a parameter index"};
        // is_string has to come first, as get_ref throws for another type. The limit is of bytes,
        // so a text outside ASCII may hold fewer characters.
        if (!v->is_string() || v->get_ref<const std::string&>().size() > kMaxValueText)
            throw BadRequest{"values: the value of " + key + " must be a text of at most 256 bytes"};
        values[std::stoi(key)] = v->get<std::string>();
    }
    return values;
}

std::vector<PageKey> KeysField(const json& body, int first, int last) {
    std::vector<PageKey> keys;
    auto it = body.find("keys");
    if (it == body.end()) return keys;
    // The count is checked before the loop, so an oversized list is refused without building its
    // keys.
    if (!it->is_array() || it->size() > kMaxKeys)
        throw BadRequest{"keys must be an array of at most 4096 keys"};
    for (const json& k : *it) {
        if (!k.is_object()) throw BadRequest{"a key must be an object {index, frame, value}"};
        PageKey key;
        key.index = IntField(k, "index", 1, 999, 0);
        // Keys must lie on the preview's timeline; one without a frame goes to the first frame.
        key.frame = IntField(k, "frame", first, last, first);
        auto v = k.find("value");
        if (v == k.end() || !v->is_string() || v->get_ref<const std::string&>().size() > kMaxValueText)
            throw BadRequest{"a key's value must be a text of at most 256 bytes"};
        key.text = v->get<std::string>();
        keys.push_back(key);
    }
    return keys;
}

// The values and keys of a request, as the page sent them and as parsed.
struct PageLook {
    // The texts are kept beside the parsed look because the render line is built from them, while
    // pictures and presets use the look.
    PageValues values;
    std::vector<PageKey> keys;
    std::vector<Refusal> refusals;
    Look look;
};

// Malformed fields throw, but values the effect does not accept are collected. Each handler
// decides what they mean: /api/look reports them beside its answer, the handlers for pictures,
// presets and renders stop with 422.
PageLook ReadLook(const EffectBridge& bridge, const json& body, int first, int last) {
    PageValues values = ValuesField(body);
    std::vector<PageKey> keys = KeysField(body, first, last);
    std::vector<Refusal> refusals;
    Look look = bridge.Parse(values, keys, refusals);
    return PageLook{std::move(values), std::move(keys), std::move(refusals), std::move(look)};
}

ordered_json RefusalsJson(const std::vector<Refusal>& refusals) {
    ordered_json list = ordered_json::array();
    for (const Refusal& r : refusals)
        list.push_back({{"index", r.index}, {"message", r.message}});
    return list;
}

ordered_json StatesJson(const std::vector<standalone::ParamState>& states) {
    ordered_json list = ordered_json::array();
    // Starts at 1 because parameters are numbered from 1 in the page's requests; entry 0 is not
    // sent.
    for (size_t i = 1; i < states.size(); ++i)
        list.push_back(
            {{"index", static_cast<int>(i)}, {"label", states[i].label}, {"enabled", states[i].enabled}});
    return list;
}

ordered_json TextsJson(const PageValues& values) {
    ordered_json o = ordered_json::object();
    // JSON object keys are texts, so index 3 goes out as "3", the form ValuesField reads back.
    for (const auto& [index, text] : values)
        o[std::to_string(index)] = text;
    return o;
}

ordered_json KeysJson(const std::vector<PageKey>& keys) {
    ordered_json list = ordered_json::array();
    for (const PageKey& k : keys)
        list.push_back({{"index", k.index}, {"frame", k.frame}, {"value", k.text}});
    return list;
}

ordered_json CrawlJson(const std::optional<double>& crawl) {
    // null stands for no crawl, and CrawlField takes null back with the same meaning.
    return crawl ? ordered_json(*crawl) : ordered_json(nullptr);
}

// The page's crawl rate, when it crawls: a number of states per second.
std::optional<double> CrawlField(const json& body) {
    auto it = body.find("crawl");
    if (it == body.end() || it->is_null()) return std::nullopt;
    // The limit is of the absolute value, so negative rates pass too. The type is tested first, as
    // get<double> would throw on a text.
    if (!it->is_number() || !std::isfinite(it->get<double>()) ||
        std::fabs(it->get<double>()) > standalone::kMaxCrawlRate)
        throw BadRequest{"crawl must be a number of states per second"};
    return it->get<double>();
}

void SendRgba(httplib::Response& res, const RgbaFrame& frame, double ms) {
    // The body is bare pixels with no header of its own, so the size travels in response headers;
    // without the width the page could not tell where a row ends.
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Width", std::to_string(frame.width));
    res.set_header("X-Frame-Height", std::to_string(frame.height));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", ms);
    res.set_header("X-Render-Ms", buffer);
    res.set_content(reinterpret_cast<const char*>(frame.rgba.data()), frame.rgba.size(),
                    "application/octet-stream");
}

// Output names the page may choose: a plain word, so that it cannot leave
// the output folder or hide among dot files.
bool IsPlainName(const std::string& name) {
    // One letter or digit and up to 63 more characters make the limit of 64, and regex_match
    // requires the whole name to fit. A percent sign is excluded as well, which matters because
    // the name becomes part of a printf pattern in ExistingFile. The expression is built once, on
    // first use.
    static const std::regex kPlain("[A-Za-z0-9][A-Za-z0-9_-]{0,63}");
    return std::regex_match(name, kPlain);
}

struct FormatRow {
    const char* format;
    const char* suffix;  // of the file in the output folder
    bool sound;          // the container holds the input's sound
};
// The formats offered to the page, those listed as holding sound and the check of a chosen one are
// all drawn from this table, in this order.
constexpr FormatRow kFormats[] = {
    {"png", "_%04d.png", false}, {"mp4", ".mp4", true},  {"webm", ".webm", true},
    {"mov", ".mov", true},       {"gif", ".gif", false},
};

const FormatRow* FindFormat(const std::string& format) {
    // A std::string compares by content here. The pointer returned leads into the table, so it
    // stays valid for the whole run.
    for (const FormatRow& row : kFormats)
        if (format == row.format) return &row;
    return nullptr;
}

ordered_json SoundFormats() {
    ordered_json list = ordered_json::array();
    for (const FormatRow& row : kFormats)
        if (row.sound) list.push_back(row.format);
    return list;
}

bool BoolField(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end()) return false;
    // Truth is not guessed from other types: 1 and "true" are refused.
    if (!it->is_boolean()) throw BadRequest{std::string(name) + " must be true or false"};
    return it->get<bool>();
}

// What the Render fields ask for: the range, the file in the output folder,
// and whether it replaces one there and carries the sound.
struct FileRequest {
    int first = 0, last = 0;
    std::string name;  // in the output folder; a printf pattern for a sequence
    bool sequence = false;
    bool replace = false;
    bool sound = false;
};

FileRequest ReadFileRequest(const json& body, const ServerOptions& options_, bool hasSound) {
    FileRequest file;
    file.first = IntField(body, "first", options_.first, options_.last, options_.first);
    // The chosen first frame is the lower bound, so the range holds at least one frame. On a
    // timeline of 0 to 99, first 20 without a last gives 20 to 99.
    file.last = IntField(body, "last", file.first, options_.last, options_.last);
    auto name = body.find("name");
    auto format = body.find("format");
    // Thrown as ValueError and so answered with 422 rather than 400: this is something the user
    // typed and can put right.
    if (name == body.end() || !name->is_string() || !IsPlainName(name->get<std::string>()))
        throw standalone::ValueError("name the file with letters, digits, - and _ (up to 64)");
    const FormatRow* row =
        format != body.end() && format->is_string() ? FindFormat(format->get<std::string>()) : nullptr;
    if (!row) throw standalone::ValueError("pick one of the formats offered");
    file.replace = BoolField(body, "replace");
    file.sound = BoolField(body, "sound");
    if (file.sound && !hasSound) throw standalone::ValueError("the input has no sound to render with");
    if (file.sound && !row->sound)
        throw standalone::ValueError(std::string("a ") + row->format +
                                     " holds no sound: pick mp4, webm or mov, or leave out the sound");
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. For the name "sky" as png, frames 5 to 9 give sky_%04d.png, so sky_0005.png
    // first, while frame 5 alone gives sky.png and is no sequence.
    file.sequence = file.first != file.last && row->format == std::string("png");
    file.name = name->get<std::string>() +
                (file.first == file.last && row->format == std::string("png") ? ".png" : row->suffix);
    return file;
}

std::vector<std::string> RenderLine(const EffectBridge& bridge_, const ServerOptions& options_,
                                    const PageLook& asked, const FileRequest& file) {
    // /api/command works without an output folder; the line then names the file alone, relative to
    // where the shell stands.
    const std::string out = options_.outFolder.empty() ? file.name : options_.outFolder + "/" + file.name;
    std::vector<std::string> args =
        RenderArguments(bridge_, options_.renderInput, asked.values, asked.keys, file.first, file.last, out);
    if (file.sound) args.push_back("--audio");
    // Replacing is the page's choice, made for a file it wrote.
    if (file.replace) args.push_back("--overwrite");
    return args;
}

// The job Render runs: the render line's own request, as the command
// parses it, so that the file is what the line makes.
standalone::JobRequest RenderRequest(const EffectBridge& bridge_, const ServerOptions& options_,
                                     const PageLook& asked, const FileRequest& file) {
    const RenderInput& in = options_.renderInput;
    const LookTexts texts = TextsOfLook(bridge_, in, asked.values, asked.keys, file.first, file.last);
    standalone::JobRequest request;
    request.input = in.input;
    if (in.input.empty()) request.size = in.size;
    request.matte = in.matte;
    request.matteChannel = in.matteChannel;
    request.motionBlur = in.motionBlur;
    request.sets = texts.sets;
    request.keys = texts.keys;
    request.frames = texts.frames;
    request.fps = texts.fps;
    // Needs an output folder, or the path would begin at the root. The render handler checks this
    // before it calls.
    request.out = options_.outFolder + "/" + file.name;
    request.encode.audio = file.sound;
    request.overwrite = file.replace;
    return request;
}

std::string ExistingFile(const ServerOptions& options_, const FileRequest& file) {
    const auto exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
    // F_OK asks for existence alone, so a file that cannot be read also counts as being there.
    if (!file.sequence) return exists(options_.outFolder + "/" + file.name) ? file.name : "";
    // Each frame's file is looked for, because a single old one is enough to stop the render. If
    // only frame 7 of sky_%04d.png exists, the result is sky_0007.png, which the message can name.
    for (int frame = file.first; frame <= file.last; ++frame) {
        char name[160];
        // The name itself holds no percent sign (IsPlainName), so the suffix's frame number is the
        // single conversion. With 64 characters at most for the name, the buffer has ample room.
        std::snprintf(name, sizeof name, file.name.c_str(), frame);
        if (exists(options_.outFolder + "/" + name)) return name;
    }
    return "";
}

// One request, already read whole off its connection (Connections), as
// httplib's handling reads it; the response goes to a string.
class RequestStream : public httplib::Stream {
public:
    // Holds references to the request, both peers and the response, so these have to outlive the
    // stream; Answer keeps them alive around the call.
    RequestStream(const std::string& request, const Peer& client, const Peer& server, std::string& response)
        : request_(request), client_(client), server_(server), response_(response) {}
    // Everything is in memory already, so there is nothing to wait for in either direction.
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        // At the end of the request n is 0, which tells httplib that no more will come.
        const size_t n = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        response_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = client_.address;
        port = client_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = server_.address;
        port = server_.port;
    }
    socket_t socket() const override { return 0; }  // no socket: nothing of httplib's waits on one

private:
    const std::string& request_;
    size_t at_ = 0;
    const Peer& client_;
    const Peer& server_;
    std::string& response_;
};

}  // namespace

// httplib's routing and responses, on requests Connections has read.
class Server::Handling : public httplib::Server {
public:
    std::string Answer(const std::string& request, const Peer& client, const Peer& server, bool last,
                       bool& close) {
        std::string response;
        RequestStream stream(request, client, server, response);
        bool closed = false;
        // process_request is protected in httplib, which is why Handling derives from its server.
        // last asks it to announce the close in the response, and closed carries back what httplib
        // decided itself.
        process_request(stream, last, closed, nullptr);
        // Either side can end the connection: httplib because of the request, Connections because
        // this was the last one it takes.
        close = closed || last;
        return response;
    }
};

Server::Server(EffectBridge& bridge, Plate& plate, ServerOptions options)
    : bridge_(bridge),
      plate_(plate),
      options_(std::move(options)),
      pages_(bridge, kMaxPages),
      http_(std::make_unique<Handling>()),
      connections_(std::make_unique<Connections>(
          [this](const std::string& request, const Peer& client, const Peer& server, bool last, bool& close) {
              // Runs when a request has been read, long after construction, so it can rely on
              // http_ and on the routes registered in the constructor's body.
              return http_->Answer(request, client, server, last, close);
          })) {
    Routes();
}

// Defined here because Handling is complete only in this file, and unique_ptr needs the complete
// type to delete it.
Server::~Server() = default;

int Server::Bind() {
    port_ = connections_->Listen(options_.listen, options_.port);
    if (port_ <= 0)
        throw standalone::ValueError(
            "cannot listen on " + options_.listen + " port " + std::to_string(options_.port) +
            ": the port is in use or the address is not this machine's; pick another --port");
    // Keeps the port really bound, not the one asked for. With port 0 the Host check would
    // otherwise compare against 0 and refuse the page.
    listening_ = Listening{options_.listen, port_};
    return port_;
}

std::string Server::Address() const {
    // On every interface, this machine's own browser goes through loopback.
    std::string host = IsWildcard(options_.listen) ? "127.0.0.1" : options_.listen;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

void Server::Run() {
    connections_->Run();
}

void Server::Stop() {
    // Renders in flight end at their next abort poll, so the workers finish.
    fileRender_.Cancel();
    pages_.StopAll();
    connections_->Stop();
}

void Server::Routes() {
    httplib::Server& http = *http_;
    // Connections has bounded and read every body; httplib's own check stays.
    http.set_payload_max_length(kMaxBodyBytes);
    // What its Keep-Alive header announces: Connections' own limits.
    http.set_keep_alive_timeout(kKeepAliveIdle.count());
    http.set_keep_alive_max_count(kMaxRequestsPerConnection);

    // httplib calls this before it looks for a route. Handled sends the response as it stands,
    // Unhandled goes on to the routes, so a refused request does not reach a handler.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::string reason =
            RefusalReason(listening_, req.get_header_value("Host"), req.get_header_value("Origin"),
                          req.get_header_value("Sec-Fetch-Site"));
        if (!reason.empty()) {
            SendError(res, 403, reason);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST") {
            // A cross-site form cannot send this type without asking first,
            // and this server never answers that question.
            if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
                SendError(res, 415, "send application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
        } else if (req.method != "GET") {
            // This also covers OPTIONS, the question a browser asks before some cross-origin
            // requests, so it gets no permission from here.
            SendError(res, 405, "only GET and POST are served");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Set before routing, so the handlers need not repeat them: browsers are not to guess
        // content types, show the page in a frame or send its address along as a referrer.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Referrer-Policy", "no-referrer");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The particular types stand before std::exception, which would otherwise catch bad_alloc and
    // lose its 503. A malformed request gives 400, a value the user can correct 422.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const BadRequest& e) {
            SendError(res, 400, e.message);
        } catch (const standalone::ValueError& e) {
            SendError(res, 422, e.what());
        } catch (const std::bad_alloc&) {
            SendError(res, 503, "out of memory");
        } catch (const std::exception& e) {
            SendError(res, 500, e.what());
        } catch (...) {
            SendError(res, 500, "unexpected failure");
        }
    });

    // Needs no page id, as these files load before a page has been opened. The pattern takes lower
    // case names directly under the root, so a path with a further slash does not match.
    http.Get(R"(/|/[a-z]+\.(html|css|js))", [](const httplib::Request& req, httplib::Response& res) {
        std::optional<Asset> asset = FindAsset(req.path);
        // SendError and SendJson return nothing, so returning their call answers and leaves the
        // handler in one step; the handlers below do the same.
        if (!asset) return SendError(res, 404, "no such file");
        // The page may load its own files only, with blob: and data: allowed for images besides.
        res.set_header(
            "Content-Security-Policy",
            "default-src 'self'; img-src 'self' blob: data:; style-src 'self'; frame-ancestors 'none'");
        // no-cache lets the browser keep a copy but makes it ask before using it, so a page from
        // an earlier program is not shown unasked.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(asset->bytes.data(), asset->bytes.size(), asset->contentType);
    });

    // Every API call but the first names its page; a page the server retired
    // (too many open) is told to reload.
    auto pageOf = [this](const httplib::Request& req, httplib::Response& res) -> std::shared_ptr<Page> {
        // The shared pointer keeps the page alive for a handler still working with it, even if the
        // server retires it meanwhile. On null the response is already filled in and the caller
        // just returns. The handlers capture this lambda by value, because it is local to Routes
        // and they outlive that call.
        std::shared_ptr<Page> page = pages_.Find(req.get_header_value("X-Skyfork-Page"));
        if (!page)
            SendJson(res, 401,
                     {{"error", "this page was closed by the server; reload it"}, {"reload", true}});
        return page;
    };

    http.Post("/api/session", [this](const httplib::Request&, httplib::Response& res) {
        std::vector<Refusal> refusals;
        Look look = bridge_.Parse(options_.initialValues, options_.initialKeys, refusals);
        ordered_json body;
        // Each call opens a new page, so a reload gets a new id, and the older page's may be
        // retired once too many are open.
        body["page"] = pages_.Open();
        body["params"] = bridge_.Panel();
        body["frame"] = {{"width", bridge_.width()}, {"height", bridge_.height()}};
        body["time"] = {{"first", options_.first}, {"last", options_.last}, {"fps", options_.fps}};
        body["plate"] = plate_.shown();
        // The values go through the parser and back to text, so the page shows them as the effect
        // writes them; the keys are sent as they were given.
        body["values"] = TextsJson(bridge_.Texts(look.values));
        body["keys"] = KeysJson(options_.initialKeys);
        body["crawl"] = CrawlJson(options_.initialCrawl);
        body["states"] = StatesJson(bridge_.States(look.values));
        ordered_json formats = ordered_json::array();
        for (const FormatRow& row : kFormats)
            formats.push_back(row.format);
#ifdef SKYFORK_WITH_TRACKING
        const bool trackable = plate_.source().perFrame();
#else
        const bool trackable = false;
#endif
        body["track"] = {{"enabled", trackable}};
        body["sound"] = plate_.hasSound();
        // The formats go out even when rendering is off, since /api/command uses them too. The
        // render handler tests the folder again and does not rely on the page's obeying this flag.
        body["render"] = {{"enabled", !options_.outFolder.empty()},
                          {"formats", formats},
                          {"sound", plate_.hasSound()},
                          {"soundFormats", SoundFormats()}};
        SendJson(res, 200, body);
    });

    // Values and keys checked as --set and --key check them; the labels and
    // enabled states the effect gives for them.
    http.Post("/api/look", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        json body = ParseBody(req);
        PageLook asked = ReadLook(bridge_, body, options_.first, options_.last);
        int frame = IntField(body, "frame", options_.first, options_.last, options_.first);
        // With keys, the values depend on the frame, so the states and texts are those of the
        // frame the page shows.
        standalone::ValueSet now = bridge_.ValuesAt(asked.look, frame);
        // Refusals come with status 200 here: reporting them is this call's purpose.
        SendJson(res, 200,
                 {{"refusals", RefusalsJson(asked.refusals)},
                  {"states", StatesJson(bridge_.States(now))},
                  {"values", TextsJson(bridge_.Texts(now))}});
    });

    http.Post("/api/frame", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<Page> page = pageOf(req, res);
        if (!page) return;
        json body = ParseBody(req);
        PageLook asked = ReadLook(bridge_, body, options_.first, options_.last);
        if (!asked.refusals.empty()) return SendJson(res, 422, {{"refusals", RefusalsJson(asked.refusals)}});
        int frame = IntField(body, "frame", options_.first, options_.last, options_.first);
        int downsample = IntField(body, "downsample", 1, standalone::kMaxDownsample, 1);
        // Both images are fetched before the clock starts, so the reported time is that of the
        // effect and not of reading the input. The shared pointers keep them alive while Render
        // uses the plain ones.
        std::shared_ptr<const standalone::Image> layer = plate_.Frame(frame);
        std::shared_ptr<const standalone::Image> obstacle = plate_.Obstacle(frame);
        auto start = std::chrono::steady_clock::now();
        // Over a transparent plate no layer is passed, so the size has to be given separately.
        std::optional<RgbaFrame> picture =
            page->Render(asked.look, frame, options_.shutter, plate_.transparent() ? nullptr : layer.get(),
                         standalone::Size{plate_.width(), plate_.height()}, obstacle.get(), downsample);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // No picture is not a failure: 409 with stale tells the page that this request has nothing
        // to show.
        if (!picture) return SendJson(res, 409, {{"stale", true}});
        SendRgba(res, *picture, ms);
    });

    http.Get("/api/plate", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        // A GET has no JSON body, so the query is put into an object and goes through IntField,
        // with the same ranges and messages as /api/frame.
        json query = json::object();
        for (const char* name : {"frame", "downsample"}) {
            if (!req.has_param(name)) continue;
            const std::string text = req.get_param_value(name);
            // Nine digits stay below the largest int, so stoi cannot overflow, and a sign or an
            // empty text is refused.
            if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
                throw BadRequest{std::string(name) + " must be a whole number"};
            query[name] = std::stoi(text);
        }
        int frame = IntField(query, "frame", options_.first, options_.last, options_.first);
        int downsample = IntField(query, "downsample", 1, standalone::kMaxDownsample, 1);
        std::shared_ptr<const standalone::Image> layer = plate_.Frame(frame);
        // At full size this copies the layer, which is shared and must stay unchanged.
        standalone::Image shown = downsample == 1 ? *layer : standalone::Downsample(*layer, downsample);
        RgbaFrame frameOut{shown.width, shown.height, standalone::ArgbToRgbaBytes(shown)};
        // The time is 0 because no effect ran.
        SendRgba(res, frameOut, 0);
    });

    http.Post("/api/preset/save", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        json body = ParseBody(req);
        PageLook asked = ReadLook(bridge_, body, options_.first, options_.last);
        if (!asked.refusals.empty()) return SendJson(res, 422, {{"refusals", RefusalsJson(asked.refusals)}});
        auto units = body.find("units");
        // Anything but the text "percent" means pixels, an absent field and other types included;
        // comparing them with a text is simply false.
        bool percent = units != body.end() && *units == "percent";
        SendJson(res, 200,
                 {{"preset",
                   bridge_.PresetJson(
                       asked.look, percent ? standalone::PointUnit::Percent : standalone::PointUnit::Pixels,
                       CrawlField(body))}});
    });

    // A preset file the user picked, read by the page: its text only.
    http.Post("/api/preset/load", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        json body = ParseBody(req);
        auto text = body.find("text");
        if (text == body.end() || !text->is_string()) throw BadRequest{"text must be the preset's JSON text"};
        std::string name = "the preset";
        // The name is taken only if it is plain. One with a dot, such as look.json, is not, and
        // the preset then goes by the general name.
        if (auto n = body.find("name");
            n != body.end() && n->is_string() && IsPlainName(n->get<std::string>()))
            name = n->get<std::string>();
        const standalone::Preset preset = standalone::ParsePreset(text->get<std::string>(), name);
        standalone::PageStart start =
            bridge_.Start(preset, {}, {}, options_.first, options_.last, options_.fps);
        // A preset of the first format holds values alone: the page keeps its keys.
        SendJson(res, 200,
                 {{"values", TextsJson(start.values)},
                  {"keys", KeysJson(start.keys)},
                  {"crawl", CrawlJson(start.crawl)},
                  {"animated", preset.version >= 2 || preset.animated()}});
    });

    // The line Render runs for the page's look and the Render fields (the
    // whole range, its file, its sound), to paste into a shell.
    http.Post("/api/command", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        json body = ParseBody(req);
        PageLook asked = ReadLook(bridge_, body, options_.first, options_.last);
        if (!asked.refusals.empty()) return SendJson(res, 422, {{"refusals", RefusalsJson(asked.refusals)}});
        // Read by the same function as for /api/render, so the line shown names the file that
        // Render would make. Nothing is written here, so existing files are not looked for.
        const FileRequest file = ReadFileRequest(body, options_, plate_.hasSound());
        std::vector<std::string> args = RenderLine(bridge_, options_, asked, file);
        SendJson(res, 200, {{"command", ShellLine(options_.renderInput.program, args)}});
    });

    http.Post("/api/render", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        // Comes first because ExistingFile and RenderRequest build their paths on the folder.
        if (options_.outFolder.empty())
            return SendError(res, 409, "rendering to a file is off: start skyfork preview with --out FOLDER");
        json body = ParseBody(req);
        PageLook asked = ReadLook(bridge_, body, options_.first, options_.last);
        if (!asked.refusals.empty()) return SendJson(res, 422, {{"refusals", RefusalsJson(asked.refusals)}});
        const FileRequest file = ReadFileRequest(body, options_, plate_.hasSound());
        // What is in the folder already stays unless the page made it and
        // the user asked to replace it.
        if (const std::string there = ExistingFile(options_, file); !there.empty()) {
            std::lock_guard<std::mutex> lock(madeLock_);
            // made_ holds the name as ReadFileRequest builds it, so a sequence is remembered by
            // its pattern and another range of it counts as the same file. The set belongs to the
            // server, so a reload of the page does not empty it.
            if (!made_.count(file.name))
                return SendError(res, 409,
                                 there +
                                     " is in the output folder and was not rendered by this page: pick "
                                     "another name, or move it away");
            // Even a file made here is replaced only when the request says so.
            if (!file.replace)
                return SendError(res, 409,
                                 there + " exists: tick Replace to render over it, or pick another name");
        }
        // Start returns false while another render runs. The count includes both ends: frames 10
        // to 19 are 10.
        if (!fileRender_.Start(RenderRequest(bridge_, options_, asked, file), options_.loadEffect,
                               file.last - file.first + 1, file.name))
            return SendError(res, 409, "a render is already running; wait for it or cancel it");
        {
            std::lock_guard<std::mutex> lock(madeLock_);
            // Noted after the start succeeded, so a refused render does not make someone's file
            // replaceable. It is noted before the end, so the leftovers of a cancelled render can
            // be replaced as well.
            made_.insert(file.name);
        }
        // 202 because the render has just begun; its progress is read with GET on the same path.
        SendJson(res, 202, {{"file", file.name}});
    });

    http.Get("/api/render", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        RenderStatus s = fileRender_.Status();
        SendJson(res, 200,
                 {{"state", StateName(s.state)},
                  {"done", s.done},
                  {"total", s.total},
                  {"file", s.file},
                  {"message", s.message},
                  {"warnings", s.warnings}});
    });

#ifdef SKYFORK_WITH_TRACKING
    // Track: the point followed through the timeline's frames of the input,
    // from where it is now on the current frame.
    http.Post("/api/track", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        if (!plate_.source().perFrame())
            return SendError(
                res, 409,
                "Track follows a point through the input clip: start skyfork preview with --input "
                "CLIP (a video or a numbered sequence)");
        json body = ParseBody(req);
        // Entry 0 lies outside the numbering, so the highest index is one less than the size: 12
        // entries allow 1 to 11.
        const int index =
            IntField(body, "index", 1, static_cast<int>(bridge_.effect()->params().size()) - 1, 0);
        if (bridge_.effect()->params()[static_cast<size_t>(index)].kind != standalone::ParamKind::Point)
            throw BadRequest{"index must name a point parameter"};
        auto point = body.find("point");
        if (point == body.end() || !point->is_string() || point->get<std::string>().size() > kMaxValueText)
            throw BadRequest{"point must be the point's \"x,y\" text"};
        const int frame = IntField(body, "frame", options_.first, options_.last, options_.first);
        // Tested before anything starts, on the whole timeline, since that is what is tracked
        // whatever the current frame.
        if (options_.last - options_.first + 1 > kMaxTrackedFrames)
            return SendError(res, 422,
                             "the timeline holds " + std::to_string(options_.last - options_.first + 1) +
                                 " frames, more than the " + std::to_string(kMaxTrackedFrames) +
                                 " the page tracks at once: start the preview with --frames for a part, or "
                                 "use skyfork track and skyfork render --track");
        standalone::TrackRequest request;
        request.input = plate_.source().path;
        // Both fields are texts in the command line's form: the point 640,360 on frame 12 becomes
        // 640,360@12, a timeline of 0 to 99 becomes 0-99.
        request.point = point->get<std::string>() + "@" + std::to_string(frame);
        request.frames = std::to_string(options_.first) + "-" + std::to_string(options_.last);
        // The plan is made in this handler, so an error it throws is answered at once instead of
        // surfacing later in the status. The index goes along so that the status can say which
        // parameter the positions belong to.
        if (!tracking_.Start(standalone::PlanTrack(request), index))
            return SendError(res, 409, "a track is already running; wait for it or cancel it");
        SendJson(res, 202, {{"index", index}, {"total", options_.last - options_.first + 1}});
    });

    // How far Track got, where the point is now, and once done the point's
    // key on every frame.
    http.Get("/api/track", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        const TrackStatus s = tracking_.Status();
        ordered_json body = {{"state", StateName(s.state)},
                             {"index", s.index},
                             {"done", s.done},
                             {"total", s.total},
                             {"message", s.message}};
        // null until there is a frame to report, so the page can tell that from frame 0.
        body["frame"] = s.frame ? ordered_json(*s.frame) : ordered_json(nullptr);
        body["point"] = standalone::FormatReal(s.x) + "," + standalone::FormatReal(s.y);
        if (s.track) {
            ordered_json keys = ordered_json::array();
            // last() is included. The keys have the shape of those in /api/session, so the page
            // can send them back as its own.
            for (int f = s.track->first; f <= s.track->last(); ++f) {
                const standalone::TrackedPosition& p = s.track->at(f);
                keys.push_back({{"index", s.index},
                                {"frame", f},
                                {"value", standalone::FormatReal(p.x) + "," + standalone::FormatReal(p.y)}});
            }
            body["keys"] = std::move(keys);
            body["lost"] = s.track->LostFrames();
        }
        SendJson(res, 200, body);
    });

    http.Post("/api/track/cancel", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        // A request to stop, answered the same way when nothing is running; how the track ended is
        // read from its status.
        tracking_.Cancel();
        SendJson(res, 200, {{"cancelled", true}});
    });
#endif

    // The timeline's sound, for the waveform under it: the loudness of every
    // frame and the onsets, as --react and --strike-on-beats hear them.
    http.Get("/api/sound", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        if (!plate_.hasSound()) return SendError(res, 404, "the input has no sound");
        // Held through the analysis, so a second request that comes meanwhile waits and gets the
        // finished text instead of analysing the same sound again.
        std::lock_guard<std::mutex> lock(soundLock_);
        // The result is kept for the server's life, as the input and the range do not change. If
        // the analysis throws, nothing is stored and the next request tries again.
        if (sound_.empty()) {
            const standalone::InputSource& input = plate_.source();
            const standalone::SoundAnalysis sound =
                standalone::AnalyseInputSound(input, input.fps != 0 ? input.fps : options_.fps,
                                              {options_.first, options_.last}, "the page");
            ordered_json envelope = ordered_json::array();
            for (double v : sound.envelope[static_cast<size_t>(standalone::SoundBand::All)])
                envelope.push_back(std::round(v * 1000) / 1000);
            sound_ = ordered_json{{"first", options_.first},
                                  {"last", options_.last},
                                  {"envelope", std::move(envelope)},
                                  {"onsets", sound.onsets}}
                         .dump();
        }
        // The stored text is JSON already, and SendJson would need the object, so its status and
        // headers are set by hand.
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_content(sound_, "application/json");
    });

    http.Post("/api/render/cancel", [this, pageOf](const httplib::Request& req, httplib::Response& res) {
        if (!pageOf(req, res)) return;
        // Answers at once without waiting for the render to end; GET /api/render tells when it
        // has.
        fileRender_.Cancel();
        SendJson(res, 200, {{"cancelled", true}});
    });
}

}  // namespace skyfork::preview
