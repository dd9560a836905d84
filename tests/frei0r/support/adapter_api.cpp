/*
 * Drives the frei0r adapter inside the test process, as a host would. The library is loaded and
 * initialised on the first call to Adapter(), and everything else goes through the function table
 * kept there. An AdapterInstance owns one constructed effect; its setters and getters take
 * parameter names, which ParamIndex turns into the positions frei0r works with. Update converts an
 * ARGB image to RGBA, runs one frame and converts the result back.
 */
#include "adapter_api.h"

#include <dlfcn.h>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tools.h"

namespace skyfork::test {
namespace {

// Fn is deduced from the table field, so the cast takes whatever signature that field declares;
// dlsym cannot check it. A missing symbol throws here, before a null pointer could be called.
template <typename Fn>
void Resolve(void* library, const char* name, Fn& fn) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("the adapter lacks ") + name);
    fn = reinterpret_cast<Fn>(symbol);
}

AdapterApi LoadAdapter() {
    // RTLD_NOW makes unresolved symbols fail at this call, not in the middle of a test, and
    // RTLD_LOCAL keeps the adapter's symbols from resolving those of libraries loaded later.
    void* library = dlopen(AdapterPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("cannot load the adapter: ") + dlerror());
    AdapterApi api{};
    Resolve(library, "f0r_init", api.init);
    Resolve(library, "f0r_deinit", api.deinit);
    Resolve(library, "f0r_get_plugin_info", api.pluginInfo);
    Resolve(library, "f0r_get_param_info", api.paramInfo);
    Resolve(library, "f0r_construct", api.construct);
    Resolve(library, "f0r_destruct", api.destruct);
    Resolve(library, "f0r_set_param_value", api.setParam);
    Resolve(library, "f0r_get_param_value", api.getParam);
    Resolve(library, "f0r_update", api.update);
    // frei0r requires f0r_init before an instance is constructed, and 1 means success.
    if (api.init() != 1) throw std::runtime_error("f0r_init failed");
    return api;
}

}  // namespace

const AdapterApi& Adapter() {
    // The static is initialised once, even with several threads. If LoadAdapter throws, it stays
    // uninitialised and the next call tries again.
    static const AdapterApi api = LoadAdapter();
    return api;
}

// Asks the adapter for each name in turn and returns the first exact match. An unknown name marks
// the test as failed without stopping it, and gives -1.
int ParamIndex(const std::string& name) {
    f0r_plugin_info_t info{};
    Adapter().pluginInfo(&info);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p{};
        Adapter().paramInfo(&p, i);
        if (p.name != nullptr && name == p.name) return i;
    }
    ADD_FAILURE() << "the adapter has no parameter \"" << name << "\"";
    return -1;
}

AdapterInstance::AdapterInstance(unsigned width, unsigned height)
    : instance_(Adapter().construct(width, height)), width_(width), height_(height) {
    // Throwing from the constructor means the destructor does not run, so f0r_destruct is not
    // called with this null instance.
    if (instance_ == nullptr) throw std::runtime_error("f0r_construct returned null");
}

AdapterInstance::~AdapterInstance() {
    Adapter().destruct(instance_);
}

void AdapterInstance::SetDouble(const std::string& name, double value) {
    Adapter().setParam(instance_, &value, ParamIndex(name));
}

void AdapterInstance::SetString(const std::string& name, const std::string& value) {
    const char* text = value.c_str();
    // A frei0r string parameter is passed as the address of a char pointer, hence &text. The
    // characters belong to value and outlive this call only as long as the caller's string does.
    Adapter().setParam(instance_, &text, ParamIndex(name));
}

void AdapterInstance::SetColor(const std::string& name, float r, float g, float b) {
    f0r_param_color_t color{r, g, b};
    Adapter().setParam(instance_, &color, ParamIndex(name));
}

void AdapterInstance::SetPosition(const std::string& name, double x, double y) {
    f0r_param_position_t position{x, y};
    Adapter().setParam(instance_, &position, ParamIndex(name));
}

double AdapterInstance::GetDouble(const std::string& name) {
    // A start value outside 0 to 1 shows up in a test if the adapter writes nothing; the colour
    // and position getters use -1 likewise.
    double value = -12345;
    Adapter().getParam(instance_, &value, ParamIndex(name));
    return value;
}

std::string AdapterInstance::GetString(const std::string& name) {
    const char* text = nullptr;
    Adapter().getParam(instance_, &text, ParamIndex(name));
    return text != nullptr ? text : "(null)";
}

f0r_param_color_t AdapterInstance::GetColor(const std::string& name) {
    f0r_param_color_t color{-1, -1, -1};
    Adapter().getParam(instance_, &color, ParamIndex(name));
    return color;
}

f0r_param_position_t AdapterInstance::GetPosition(const std::string& name) {
    f0r_param_position_t position{-1, -1};
    Adapter().getParam(instance_, &position, ParamIndex(name));
    return position;
}

// The input must have the size given to the constructor, because f0r_update receives bare pointers
// and no dimensions.
standalone::Image AdapterInstance::Update(const standalone::Image& input, double time) {
    std::vector<uint32_t> in = ToRgba(input);
    // The fill pattern makes pixels that the adapter leaves unwritten stand out in a comparison.
    std::vector<uint32_t> out(in.size(), 0xDEADBEEF);
    Adapter().update(instance_, time, in.data(), out.data());
    return FromRgba(out, static_cast<int32_t>(width_), static_cast<int32_t>(height_));
}

std::vector<uint32_t> ToRgba(const standalone::Image& image) {
    std::vector<uint32_t> frame(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    // Writing through bytes fixes the order in memory as R, G, B, A on any byte order: ARGB 80 20
    // 40 60 becomes 20 40 60 80.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame.data());
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint8_t* p = &image.argb[i * 4];
        bytes[i * 4 + 0] = p[1];
        bytes[i * 4 + 1] = p[2];
        bytes[i * 4 + 2] = p[3];
        bytes[i * 4 + 3] = p[0];
    }
    return frame;
}

standalone::Image FromRgba(const std::vector<uint32_t>& frame, int32_t width, int32_t height) {
    standalone::Image image = standalone::Image::Transparent(width, height);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    // Stops at the shorter of the two buffers; pixels beyond the frame keep the value Transparent
    // gave them.
    for (size_t i = 0; i < frame.size() && i * 4 < image.argb.size(); ++i) {
        image.argb[i * 4 + 0] = bytes[i * 4 + 3];
        image.argb[i * 4 + 1] = bytes[i * 4 + 0];
        image.argb[i * 4 + 2] = bytes[i * 4 + 1];
        image.argb[i * 4 + 3] = bytes[i * 4 + 2];
    }
    return image;
}

}  // namespace skyfork::test
