// A small OpenFX host on OpenFX's own host support library, the library
// OpenFX hosts build on: it loads the bundle from a folder, describes the
// plug-in in a context, makes an instance over a full-resolution RGBA frame,
// holds keyframed parameter values, and renders at a render scale, a bit
// depth and a window. Images come back top-down, 8-bit RGBA (float pixels
// read back as round(v * 255)) so that tests compare them with PNG files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The host support library's headers depend on each other in this order.
// clang-format off
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxPixels.h"
#include "ofxhBinary.h"
#include "ofxhPropertySuite.h"
#include "ofxhClip.h"
#include "ofxhParam.h"
#include "ofxhMemory.h"
#include "ofxhImageEffect.h"
#include "ofxhPluginAPICache.h"
#include "ofxhPluginCache.h"
#include "ofxhHost.h"
#include "ofxhImageEffectAPI.h"
// clang-format on

namespace skyfork::test::ofxhost {

// A frame in memory: top-down RGBA rows, packed.
struct Rgba {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

// How the host hands images over.
struct Delivery {
    std::string depth = kOfxBitDepthByte;  // or kOfxBitDepthFloat
    double scale = 1;                      // the render scale, both axes
    bool topDownMemory = false;            // source rows stored top row first (negative row bytes)
};

class Effect;

// Loads every bundle in folder (once per process) and finds the plug-in.
class Host {
public:
    explicit Host(const std::string& folder);
    ~Host();
    // null when the folder holds no plug-in with that identifier.
    OFX::Host::ImageEffect::ImageEffectPlugin* Find(const std::string& id);
    // The messages the plug-in sent, persistent ones included, in order.
    static std::vector<std::string>& Messages();
    // Calls of the multithread suite that ran on more than one thread.
    static int ThreadedRuns();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One instance in a context over a source frame (ignored by a generator,
// which gets the frame's size as the project's).
class Effect {
public:
    Effect(OFX::Host::ImageEffect::ImageEffectPlugin* plugin, const std::string& context, const Rgba& source);
    ~Effect();
    bool ok() const { return created_ == kOfxStatOK; }
    OfxStatus created() const { return created_; }

    // What the host answers when the plug-in asks whether to stop; any thread.
    void SetAbort(bool stop);

    // A new source frame of the same size, as at a cut.
    void ReplaceSource(const Rgba& source);

    OFX::Host::Param::Instance* Param(const std::string& name);
    // Constant values (the plug-in's kinds: choice index, double, int, bool, rgb, 2D point).
    void Set(const std::string& name, const std::vector<double>& value);
    // A key at time; between keys values run linearly, before and after they hold.
    void SetKey(const std::string& name, double time, const std::vector<double>& value);
    // Tells the plug-in that a user changed the parameter, as a host's panel does.
    OfxStatus UserChanged(const std::string& name, double time);
    std::string Label(const std::string& name);
    bool Enabled(const std::string& name);

    // Renders the window (pixels of the output grid at the delivery's scale,
    // rows bottom-up; empty: all of it). The whole output image comes back,
    // pixels outside the window as the host left them (0x5A in every byte).
    OfxStatus Render(double time, const Delivery& delivery, Rgba& out, OfxRectI window = {0, 0, 0, 0});

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    OfxStatus created_ = kOfxStatFailed;
};

// The sentinel byte of output pixels the plug-in did not write.
constexpr uint8_t kUntouched = 0x5A;

}  // namespace skyfork::test::ofxhost
