// The translation catalogue on hostile input, through the real plug-in: the
// catalogue is parsed (raw JSON text, or texts from the fuzzer's bytes put
// under the effect's own keys so that they reach it), then a whole lifecycle
// runs with it: set-up, parameter set-up, about, both UI updates, tear-down.
// Refusing the catalogue with a HostError is fine; every command must return
// 0, every declared name must stay terminated, and nothing may stay open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "skyfork/standalone/host.h"

namespace {

namespace standalone = skyfork::standalone;

constexpr int kStringCount = 38;

[[noreturn]] void Fail(const char* what, long value) {
    std::fprintf(stderr, "catalogue fuzz: %s (%ld)\n", what, value);
    std::abort();
}

const standalone::Plugin& ThePlugin() {
    static const standalone::Plugin* plugin = [] {
        const char* path = std::getenv("SKYFORK_PLUGIN");
        return new standalone::Plugin(path != nullptr && *path != '\0' ? path : SKYFORK_PLUGIN_PATH);
    }();
    return *plugin;
}

// A text of characters of one to four bytes in UTF-8, so that every cut a
// fixed buffer makes can fall inside one.
std::string MultiByteText(FuzzedDataProvider& data) {
    std::string text;
    const size_t count = data.ConsumeIntegralInRange<size_t>(0, 120);
    for (size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
        uint32_t c = data.ConsumeIntegralInRange<uint32_t>(0x20, 0x10FFFF);
        if (c >= 0xD800 && c <= 0xDFFF) c = 0x3042;  // surrogates are no characters
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12)), text += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// Texts from the fuzzer under the effect's keys: bytes (valid UTF-8 or not),
// or characters of several bytes each.
std::string KeyedCatalogue(FuzzedDataProvider& data) {
    nlohmann::json object = nlohmann::json::object();
    while (data.remaining_bytes() > 0) {
        char key[32];
        std::snprintf(key, sizeof key, "$$$/HX/Skyfork/LStr/%04d",
                      data.ConsumeIntegralInRange<int>(0, kStringCount));
        object[key] = data.ConsumeBool() ? MultiByteText(data) : data.ConsumeRandomLengthString(400);
    }
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A catalogue's texts are valid UTF-8 (the parser refuses the rest), so
// whatever the host's buffers keep of them must be too.
void CheckWhole(const std::string& text, const char* what) {
    try {
        (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        Fail(what, static_cast<long>(text.size()));
    }
}

void Lifecycle(const std::string& json) {
    standalone::Session session(ThePlugin());
    try {
        session.LoadCatalogueText(json, "fuzz.json");
    } catch (const standalone::HostError&) {
        return;
    }
    if (HxErr err = session.GlobalSetup()) Fail("global set-up failed", err);
    if (HxErr err = session.About()) Fail("about failed", err);
    if (std::memchr(session.out().message, '\0', sizeof session.out().message) == nullptr)
        Fail("an unterminated about text", 0);
    CheckWhole(std::string(session.out().message), "an about text cut inside a character");
    if (HxErr err = session.ParamsSetup()) Fail("parameter set-up failed", err);
    for (const HxParamDef& def : session.declarations())
        CheckWhole(std::string(def.name, strnlen(def.name, sizeof def.name)),
                   "a name cut inside a character");
    standalone::ParamValues values = session.Defaults();
    for (int32_t type = 1; type <= 9; ++type) {
        values[1].u.popup.value = type;
        if (HxErr err = session.UpdateParamsUI(values)) Fail("UpdateParamsUI failed", err);
        if (HxErr err = session.ParamChanged(values, 1)) Fail("ParamChanged failed", err);
        if (session.displayed(3).name.size() >= HX_PARAM_NAME_SIZE)
            Fail("a relabel longer than the name field", type);
        CheckWhole(session.displayed(3).name, "a relabel cut inside a character");
    }
    if (HxErr err = session.GlobalTeardown()) Fail("tear-down failed", err);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ThePlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > 16384) return 0;
    const int64_t handles = standalone::Session::LiveHandles(),
                  tables = standalone::Session::OpenStringTables();
    if (bytes[0] & 1) {
        Lifecycle(std::string(reinterpret_cast<const char*>(bytes) + 1, size - 1));
    } else {
        FuzzedDataProvider data(bytes + 1, size - 1);
        Lifecycle(KeyedCatalogue(data));
    }
    if (standalone::Session::LiveHandles() != handles || standalone::Session::OpenStringTables() != tables)
        Fail("handles or tables left open", static_cast<long>(standalone::Session::LiveHandles() - handles));
    return 0;
}
