/*
 * Loads the good fake plug-in once per process and hands out its control block, which the plug-in
 * and the tests share. The block keeps its contents from one test to the next, so ResetFake has to
 * run before a test relies on zeroed fields.
 */
#include "support/fake.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace skyfork::test {

std::string FakePluginPath(const std::string& variant) {
    return std::string(SKYFORK_FAKE_PLUGIN_DIR) + "/libfake_plugin_" + variant + ".so";
}

FakeControl& Fake() {
    // Kept open for the process, so the block outlives every Plugin of a test.
    static FakeControl* block = [] {
        void* library = dlopen(FakePluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        // A throw leaves the static uninitialised, so the next call to Fake tries the load again.
        if (library == nullptr) throw std::runtime_error(dlerror());
        auto fn = reinterpret_cast<FakeControlFn>(dlsym(library, FAKE_CONTROL_SYMBOL));
        if (fn == nullptr) throw std::runtime_error("no " FAKE_CONTROL_SYMBOL);
        return fn();
    }();
    return *block;
}

FakeControl& ResetFake() {
    FakeControl& control = Fake();
    std::memset(&control, 0, sizeof control);
    return control;
}

}  // namespace skyfork::test
