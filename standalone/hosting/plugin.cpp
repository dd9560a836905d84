// Loading a plug-in and checking what it registers.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "skyfork/standalone/effect_facts.h"
#include "skyfork/standalone/host.h"

namespace skyfork::standalone {
namespace {

// A longer text is cut at this many characters without an error.
constexpr size_t kMaxRegistrationText = 4096;

// Travels through the plug-in as hostData: Reregister fills it in and RecordRegistration gets it
// back with each registration.
struct Recorder {
    HxErr answer = 0;
    std::vector<Registration>* offered = nullptr;
};

std::string Bounded(const char* text) {
    if (text == nullptr) return {};
    return std::string(text, strnlen(text, kMaxRegistrationText));
}

// Called by the plug-in, so an exception is turned into an error code here. The texts are copied,
// which lets a Registration outlive the plug-in's own strings.
HxErr RecordRegistration(void* hostData, const char* name, const char* matchName, const char* category,
                         const char* entryPoint, int32_t kindCode, int32_t number1, int32_t number2,
                         int32_t reserved) {
    try {
        auto* recorder = static_cast<Recorder*>(hostData);
        if (recorder == nullptr || recorder->offered == nullptr) return kHostErrBadArgument;
        Registration r;
        r.name = Bounded(name);
        r.matchName = Bounded(matchName);
        r.category = Bounded(category);
        r.entryPoint = Bounded(entryPoint);
        r.kindCode = kindCode;
        r.number1 = number1;
        r.number2 = number2;
        r.reserved = reserved;
        recorder->offered->push_back(std::move(r));
        return recorder->answer;
    } catch (...) {
        return kHostErrOutOfMemory;
    }
}

// Going through unsigned keeps negative codes readable: -1 gives 0xFFFFFFFF, whose ten characters
// and terminator fit the buffer.
std::string Hex(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(value));
    return text;
}

}  // namespace

Plugin::Plugin(const std::string& path) : path_(path) {
    // Clears an error left by an earlier call, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call into the plug-in.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load plug-in " + path + ": " + (why ? why : "unknown error"));
    }
    // The destructor does not run when a constructor throws, so the library has to be closed here.
    try {
        filterMain_ = reinterpret_cast<HxFilterMainFn>(dlsym(library_, HX_FILTER_MAIN_SYMBOL));
        dataEntry_ = reinterpret_cast<HxPluginDataEntryFn>(dlsym(library_, HX_PLUGIN_DATA_ENTRY_SYMBOL));
        CheckRegistration();
    } catch (...) {
        dlclose(library_);
        library_ = nullptr;
        throw;
    }
}

Plugin::Plugin(const std::string& name, HxFilterMainFn filterMain, HxPluginDataEntryFn dataEntry)
    : path_(name), filterMain_(filterMain), dataEntry_(dataEntry) {
    CheckRegistration();
}

// Both entry points are checked first because Reregister calls dataEntry_ without a test of its
// own.
void Plugin::CheckRegistration() {
    if (dataEntry_ == nullptr) {
        throw HostError("plug-in " + path_ + " does not export " HX_PLUGIN_DATA_ENTRY_SYMBOL);
    }
    if (filterMain_ == nullptr) {
        throw HostError("plug-in " + path_ + " does not export " HX_FILTER_MAIN_SYMBOL);
    }
    std::vector<Registration> offered;
    HxErr result = Reregister(0, &offered);
    if (result != 0) {
        throw HostError("plug-in " + path_ + ": " HX_PLUGIN_DATA_ENTRY_SYMBOL " returned " +
                        std::to_string(result));
    }
    if (offered.empty()) throw HostError("plug-in " + path_ + " registered no effect");
    // Points into offered, which must not change until the copy into registration_ is made.
    const Registration* chosen = nullptr;
    std::string names;
    for (const Registration& r : offered) {
        // The first effect with the expected name wins. The loop still runs on, to list all names
        // for the error message.
        if (r.matchName == kExpectedMatchName && chosen == nullptr) chosen = &r;
        names += (names.empty() ? "\"" : ", \"") + r.matchName + "\"";
    }
    if (chosen == nullptr) {
        throw HostError("plug-in " + path_ + " offers no effect with match name \"" + kExpectedMatchName +
                        "\" (offered: " + names + ")");
    }
    if (static_cast<uint32_t>(chosen->kindCode) != static_cast<uint32_t>(HX_EFFECT_KIND_CODE)) {
        throw HostError("plug-in " + path_ + ": effect \"" + chosen->matchName + "\" has kind code " +
                        Hex(chosen->kindCode) + ", expected " +
                        Hex(static_cast<int32_t>(HX_EFFECT_KIND_CODE)));
    }
    if (chosen->entryPoint != kExpectedEntryPoint) {
        throw HostError("plug-in " + path_ + ": effect \"" + chosen->matchName + "\" names entry point \"" +
                        chosen->entryPoint + "\", expected \"" + kExpectedEntryPoint + "\"");
    }
    registration_ = *chosen;
}

Plugin::~Plugin() {
    if (library_ != nullptr) dlclose(library_);
}

// The plug-in gets answer back for each registration recorded, so a nonzero one shows how it
// reacts to a refusal; the entry is recorded all the same. A null offered discards the list. The
// recorder lives on this stack frame, so hostData is valid only during the call.
HxErr Plugin::Reregister(HxErr answer, std::vector<Registration>* offered) const {
    std::vector<Registration> scratch;
    Recorder recorder;
    recorder.answer = answer;
    recorder.offered = offered != nullptr ? offered : &scratch;
    return dataEntry_(&recorder, &RecordRegistration);
}

}  // namespace skyfork::standalone
