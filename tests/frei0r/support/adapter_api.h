// The built adapter loaded into the test process with dlopen and driven
// through its f0r_ entry points exactly as ffmpeg and MLT drive it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "skyfork/standalone/image.h"

namespace skyfork::test {

struct AdapterApi {
    int (*init)();
    void (*deinit)();
    void (*pluginInfo)(f0r_plugin_info_t*);
    void (*paramInfo)(f0r_param_info_t*, int);
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*setParam)(f0r_instance_t, f0r_param_t, int);
    void (*getParam)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

// Loaded on first use, f0r_init called once, kept for the process.
const AdapterApi& Adapter();
// The frei0r index of a parameter by name; records a failure and returns -1 if none.
int ParamIndex(const std::string& name);

// One instance, destructed at scope end.
class AdapterInstance {
public:
    AdapterInstance(unsigned width, unsigned height);
    ~AdapterInstance();
    AdapterInstance(const AdapterInstance&) = delete;
    AdapterInstance& operator=(const AdapterInstance&) = delete;

    f0r_instance_t get() const { return instance_; }
    void SetDouble(const std::string& name, double value);
    void SetString(const std::string& name, const std::string& value);
    void SetColor(const std::string& name, float r, float g, float b);
    void SetPosition(const std::string& name, double x, double y);
    double GetDouble(const std::string& name);
    std::string GetString(const std::string& name);
    f0r_param_color_t GetColor(const std::string& name);
    f0r_param_position_t GetPosition(const std::string& name);

    // One f0r_update of image (converted to RGBA8888); the result converted back.
    standalone::Image Update(const standalone::Image& input, double time);

private:
    f0r_instance_t instance_;
    unsigned width_, height_;
};

// Frame conversions of the tests' own, independent of the adapter's.
std::vector<uint32_t> ToRgba(const standalone::Image& image);
standalone::Image FromRgba(const std::vector<uint32_t>& frame, int32_t width, int32_t height);

}  // namespace skyfork::test
