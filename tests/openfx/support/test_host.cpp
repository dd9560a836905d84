/*
 * Runs an OpenFX plug-in inside the test process, on top of the OpenFX host support library. A
 * Host scans a folder for plug-ins, and an Effect makes one instance of a plug-in and holds the
 * scene that the instance and its clips read through a shared pointer. Effect::Render stores the
 * delivery, settles the clip preferences and sends the render actions; meanwhile the plug-in
 * fetches its images through TestClip::getImage, and the output is then read back as top-down
 * 8-bit RGBA. Parameter values live in Keyed, written by tests and plug-in alike. The message log
 * and the count of threaded runs are shared by the whole process.
 */
#include "test_host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace skyfork::test::ofxhost {

namespace HS = OFX::Host;

// The scene behind one effect. Its address goes to createInstance as client data and TestInstance
// keeps it as a bare pointer, so it must stay in place for as long as the instance lives.
struct Effect::Impl {
    // Four bytes a pixel, top row first; getImage turns the rows over for OpenFX.
    Rgba source;
    // Replaced at the start of each Render. Until the first one, its initial scale and depth
    // answer the plug-in's questions.
    Delivery delivery;
    // Atomic because the plug-in may poll abort() on render threads while a test sets it from
    // another.
    std::atomic<bool> aborting{false};
    std::unique_ptr<HS::ImageEffect::Instance> instance;
};

namespace {

// Every message the plug-in sends, to the instance or the host, persistent or not.
OfxStatus Record(const char* type, const char* format, va_list args) {
    // Longer messages are cut to 2047 characters and a terminator. A null type or format counts as
    // empty text.
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
    Host::Messages().push_back(std::string(type != nullptr ? type : "") + ": " + buffer);
    return kOfxStatOK;
}

// The output grid's size at a scale: the frame times the scale, rounded up.
int32_t GridSide(int32_t fullSide, double scale) {
    // The 1e-9 keeps a product that lands a hair above a whole number from gaining a pixel. 1280
    // at 0.5 gives 640, while 5 at 0.5 is 2.5 and gives 3.
    return static_cast<int32_t>(std::ceil(fullSide * scale - 1e-9));
}

// ---- parameters: a constant value or linear keys, held outside ----------

class Keyed {
public:
    virtual ~Keyed() = default;
    void SetValue(const std::vector<double>& v) {
        value_ = v;
        // At() prefers keys to the constant, so keys left here would hide the new value.
        keys_.clear();
    }
    // A second key at the same time replaces the first. From the first key on, value_ is no longer
    // read.
    void SetKey(double t, const std::vector<double>& v) { keys_[t] = v; }
    // With keys 3 at time 0 and 12 at time 3, time 1 gives 3 + 9 * 1/3 = 6, time -5 gives 3 and
    // time 8 gives 12.
    std::vector<double> At(double t) const {
        if (keys_.empty()) return value_;
        if (t <= keys_.begin()->first) return keys_.begin()->second;
        if (t >= keys_.rbegin()->first) return keys_.rbegin()->second;
        // The returns above leave t strictly between the first and last key, so both neighbours
        // exist and the divisor is not zero. A t exactly on a middle key makes that key "before",
        // with f = 0.
        auto after = keys_.upper_bound(t);
        auto before = std::prev(after);
        const double f = (t - before->first) / (after->first - before->first);
        // Sized by the earlier key, so all keys of a parameter must have the same number of
        // components.
        std::vector<double> v(before->second.size());
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = before->second[i] + (after->second[i] - before->second[i]) * f;
        return v;
    }

protected:
    // One number for each dimension of the parameter, also for integers and booleans, so that one
    // storage class serves every kind.
    std::vector<double> value_;
    std::map<double, std::vector<double>> keys_;
};

// The declared default, normalised point defaults converted to the project
// as OpenFX asks of hosts (the host support library leaves that to us).
std::vector<double> DefaultOf(HS::Param::Descriptor& d, int dims, bool isInt, double projectW,
                              double projectH) {
    // The property set is typed: integer, choice and boolean defaults are read as ints, the others
    // as doubles, and both end up as doubles.
    const HS::Property::Set& props = d.getProperties();
    std::vector<double> v(static_cast<size_t>(dims));
    for (int i = 0; i < dims; ++i)
        v[static_cast<size_t>(i)] = isInt ? props.getIntProperty(kOfxParamPropDefault, i)
                                          : props.getDoubleProperty(kOfxParamPropDefault, i);
    // A normalised default of (0.5, 0.5) in a 1280 x 720 project becomes (640, 360). Other kinds
    // and coordinate systems keep their declared numbers.
    if (d.getType() == kOfxParamTypeDouble2D &&
        props.getStringProperty(kOfxParamPropDefaultCoordinateSystem) == kOfxParamCoordinatesNormalised) {
        v[0] *= projectW;
        v[1] *= projectH;
    }
    return v;
}

// The one-number kinds: integer, choice, boolean, double.
template <class Base, class V>
class KeyedScalar : public Base, public Keyed {
public:
    // Starts as a constant at the default, with no keys.
    KeyedScalar(HS::Param::Descriptor& d, HS::Param::SetInstance* set, std::vector<double> v) : Base(d, set) {
        value_ = std::move(v);
    }
    // A read without a time means time 0, which is also what timeLineGetTime reports; on a keyed
    // parameter it is not the time being rendered.
    OfxStatus get(V& a) override { return get(0, a); }
    OfxStatus get(OfxTime t, V& a) override {
        // The conversion to int cuts off the fraction: keys 3 at 0 and 12 at 3 give 4.5 at time
        // 0.5, read as 4. For a boolean, any value but zero is true.
        a = V(At(t)[0]);
        return kOfxStatOK;
    }
    OfxStatus set(V a) override {
        // A plug-in that sets a value without a time drops the keys, just as Effect::Set does.
        SetValue({static_cast<double>(a)});
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, V a) override {
        SetKey(t, {static_cast<double>(a)});
        return kOfxStatOK;
    }
};
using TestInt = KeyedScalar<HS::Param::IntegerInstance, int>;
using TestChoice = KeyedScalar<HS::Param::ChoiceInstance, int>;
using TestBool = KeyedScalar<HS::Param::BooleanInstance, bool>;

// Adds the two calls that only doubles have. Both answer 0 whatever the keys, so a test cannot
// draw on a derivative or an integral from this host.
class TestDouble : public KeyedScalar<HS::Param::DoubleInstance, double> {
public:
    using KeyedScalar::KeyedScalar;
    OfxStatus derive(OfxTime, double& d) override {
        d = 0;
        return kOfxStatOK;
    }
    OfxStatus integrate(OfxTime, OfxTime, double& d) override {
        d = 0;
        return kOfxStatOK;
    }
};

// Both coordinates sit in one vector and so share their key times. Values are in canonical
// coordinates, y up, the same units DefaultOf converts to.
class TestDouble2D : public HS::Param::Double2DInstance, public Keyed {
public:
    TestDouble2D(HS::Param::Descriptor& d, HS::Param::SetInstance* set, std::vector<double> v)
        : HS::Param::Double2DInstance(d, set) {
        value_ = std::move(v);
    }
    OfxStatus get(double& x, double& y) override { return get(0, x, y); }
    OfxStatus get(OfxTime t, double& x, double& y) override {
        const std::vector<double> v = At(t);
        x = v[0];
        y = v[1];
        return kOfxStatOK;
    }
    OfxStatus set(double x, double y) override {
        SetValue({x, y});
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, double x, double y) override {
        SetKey(t, {x, y});
        return kOfxStatOK;
    }
};

// Red, green and blue share one vector and their key times, in that order, as doubles that are not
// clamped here.
class TestRGB : public HS::Param::RGBInstance, public Keyed {
public:
    TestRGB(HS::Param::Descriptor& d, HS::Param::SetInstance* set, std::vector<double> v)
        : HS::Param::RGBInstance(d, set) {
        value_ = std::move(v);
    }
    OfxStatus get(double& r, double& g, double& b) override { return get(0, r, g, b); }
    OfxStatus get(OfxTime t, double& r, double& g, double& b) override {
        const std::vector<double> v = At(t);
        r = v[0];
        g = v[1];
        b = v[2];
        return kOfxStatOK;
    }
    OfxStatus set(double r, double g, double b) override {
        SetValue({r, g, b});
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime t, double r, double g, double b) override {
        SetKey(t, {r, g, b});
        return kOfxStatOK;
    }
};

// ---- images and clips -----------------------------------------------------

class TestImage : public HS::ImageEffect::Image {
public:
    // bounds on the grid at scale; rows bottom-up in memory unless topDown.
    TestImage(HS::ImageEffect::ClipInstance& clip, double scale, OfxRectI bounds, size_t pixelBytes,
              bool topDown)
        : HS::ImageEffect::Image(clip), pixelBytes_(pixelBytes) {
        // Rows are packed without padding: 1280 byte pixels take 5120 bytes, float pixels 20480.
        const size_t rowBytes = static_cast<size_t>(bounds.x2 - bounds.x1) * pixelBytes;
        // The fill value marks pixels the plug-in has not written; Render looks for it when it
        // reads a float output back.
        memory_.assign(rowBytes * static_cast<size_t>(bounds.y2 - bounds.y1), kUntouched);
        uint8_t* first = memory_.data();
        ptrdiff_t stride = static_cast<ptrdiff_t>(rowBytes);
        // OpenFX wants the data pointer at the bottom row and steps upwards by the row bytes. With
        // the top row first in memory, that means starting at the last row and stepping by a
        // negative stride: for 720 rows of 5120 bytes, offset 719 * 5120 and stride -5120. The
        // empty check keeps the row count minus one from going below zero.
        if (topDown && !memory_.empty()) {
            first = memory_.data() + rowBytes * static_cast<size_t>(bounds.y2 - bounds.y1 - 1);
            stride = -stride;
        }
        setDoubleProperty(kOfxImageEffectPropRenderScale, scale, 0);
        setDoubleProperty(kOfxImageEffectPropRenderScale, scale, 1);
        // Points into memory_, which must therefore not be resized after this.
        setPointerProperty(kOfxImagePropData, first);
        const int b[4] = {bounds.x1, bounds.y1, bounds.x2, bounds.y2};
        for (int i = 0; i < 4; ++i) {
            // Bounds and region of definition are the same, since each image holds its whole grid
            // and never a tile.
            setIntProperty(kOfxImagePropBounds, b[i], i);
            setIntProperty(kOfxImagePropRegionOfDefinition, b[i], i);
        }
        setIntProperty(kOfxImagePropRowBytes, static_cast<int>(stride));
        first_ = first;
        stride_ = stride;
        bounds_ = bounds;
    }
    // Takes grid coordinates with y up, in either memory order, because the sign of the stride
    // does the turning. The signed casts matter: unsigned arithmetic would spoil a negative
    // stride. The caller must keep x and y within the bounds.
    uint8_t* Pixel(int x, int y) {
        return first_ + static_cast<ptrdiff_t>(y - bounds_.y1) * stride_ +
               static_cast<ptrdiff_t>(x - bounds_.x1) * static_cast<ptrdiff_t>(pixelBytes_);
    }
    const OfxRectI& bounds() const { return bounds_; }

private:
    std::vector<uint8_t> memory_;
    size_t pixelBytes_;
    uint8_t* first_ = nullptr;
    ptrdiff_t stride_ = 0;
    OfxRectI bounds_{};
};

class TestInstance;

// Serves the source and the output alike; getImage tells them apart by name. The members that look
// into the scene are defined further down, where TestInstance is complete.
class TestClip : public HS::ImageEffect::ClipInstance {
public:
    TestClip(TestInstance* effect, HS::ImageEffect::ClipDescriptor* desc);
    // Gives up the reference the clip took for itself in getImage.
    ~TestClip() override {
        if (output_ != nullptr) output_->releaseReference();
    }
    // Follows the delivery, so it can change from one render to the next; the library has to work
    // out the clip preferences again before it is acted upon.
    const std::string& getUnmappedBitDepth() const override;
    const std::string& getUnmappedComponents() const override {
        static const std::string v(kOfxImageComponentRGBA);
        return v;
    }
    const std::string& getPremult() const override {
        static const std::string v(kOfxImageUnPreMultiplied);
        return v;
    }
    double getAspectRatio() const override { return 1.0; }
    double getFrameRate() const override { return 25.0; }
    // The range 0 to 100 is repeated in getUnmappedFrameRange, timeLineGetBounds and
    // getEffectDuration; change them together.
    void getFrameRange(double& a, double& b) const override {
        a = 0;
        b = 100;
    }
    const std::string& getFieldOrder() const override {
        static const std::string v(kOfxImageFieldNone);
        return v;
    }
    bool getConnected() const override { return true; }
    double getUnmappedFrameRate() const override { return 25.0; }
    void getUnmappedFrameRange(double& a, double& b) const override {
        a = 0;
        b = 100;
    }
    bool getContinuousSamples() const override { return false; }
    HS::ImageEffect::Image* getImage(OfxTime time, const OfxRectD* optionalBounds) override;
    OfxRectD getRegionOfDefinition(OfxTime time) const override;
    // Null until the plug-in has fetched its output once. The clip keeps ownership.
    TestImage* output() { return output_; }

private:
    TestInstance* effect_;
    std::string name_;
    // The output image last handed out, with a reference of the clip's own.
    TestImage* output_ = nullptr;
};

// Answers the library's questions about project, time and scale from the scene. The library calls
// newClipInstance and newParam while it sets the instance up, so the scene's source must be filled
// in by then.
class TestInstance : public HS::ImageEffect::Instance {
public:
    TestInstance(HS::ImageEffect::ImageEffectPlugin* plugin, HS::ImageEffect::Descriptor& desc,
                 const std::string& context, Effect::Impl* scene)
        : HS::ImageEffect::Instance(plugin, desc, context, false), scene_(scene) {}
    Effect::Impl& scene() { return *scene_; }

    const std::string& getDefaultOutputFielding() const override {
        static const std::string v(kOfxImageFieldNone);
        return v;
    }
    HS::ImageEffect::ClipInstance* newClipInstance(HS::ImageEffect::Instance*,
                                                   HS::ImageEffect::ClipDescriptor* d, int) override {
        return new TestClip(this, d);
    }
    OfxStatus vmessage(const char* type, const char*, const char* format, va_list args) override {
        return Record(type, format, args);
    }
    OfxStatus setPersistentMessage(const char* type, const char*, const char* format, va_list args) override {
        return Record(type, format, args);
    }
    // The log keeps its entries, so tests still see a persistent message that the plug-in has
    // withdrawn.
    OfxStatus clearPersistentMessage() override { return kOfxStatOK; }
    // The project is as large as the source at full resolution, whatever the render scale. It
    // follows ReplaceSource, but parameters that already exist keep the defaults converted for the
    // old size.
    void getProjectSize(double& x, double& y) const override {
        x = scene_->source.width;
        y = scene_->source.height;
    }
    void getProjectOffset(double& x, double& y) const override { x = y = 0; }
    void getProjectExtent(double& x, double& y) const override { getProjectSize(x, y); }
    double getProjectPixelAspectRatio() const override { return 1.0; }
    double getEffectDuration() const override { return 100.0; }
    double getFrameRate() const override { return 25.0; }
    double getFrameRecursive() const override { return 0.0; }
    void getRenderScaleRecursive(double& x, double& y) const override { x = y = scene_->delivery.scale; }
    // Reads the flag afresh on each call, so SetAbort can take effect in the middle of a render.
    int abort() override { return scene_->aborting.load() ? 1 : 0; }

    // Value kinds become Keyed classes that start at their converted default; a choice is stored
    // as its index. Groups and pages hold no value and use the library's own classes, so
    // Effect::Set and SetKey throw std::bad_cast for them.
    HS::Param::Instance* newParam(const std::string&, HS::Param::Descriptor& d) override {
        double w = 0, h = 0;
        getProjectSize(w, h);
        const std::string& type = d.getType();
        if (type == kOfxParamTypeInteger) return new TestInt(d, this, DefaultOf(d, 1, true, w, h));
        if (type == kOfxParamTypeChoice) return new TestChoice(d, this, DefaultOf(d, 1, true, w, h));
        if (type == kOfxParamTypeBoolean) return new TestBool(d, this, DefaultOf(d, 1, true, w, h));
        if (type == kOfxParamTypeDouble) return new TestDouble(d, this, DefaultOf(d, 1, false, w, h));
        if (type == kOfxParamTypeDouble2D) return new TestDouble2D(d, this, DefaultOf(d, 2, false, w, h));
        if (type == kOfxParamTypeRGB) return new TestRGB(d, this, DefaultOf(d, 3, false, w, h));
        if (type == kOfxParamTypeGroup) return new HS::Param::GroupInstance(d, this);
        if (type == kOfxParamTypePage) return new HS::Param::PageInstance(d, this);
        return nullptr;  // a kind this host does not offer: the instance fails
    }
    OfxStatus editBegin(const std::string&) override { return kOfxStatOK; }
    OfxStatus editEnd() override { return kOfxStatOK; }
    void progressStart(const std::string&, const std::string&) override {}
    void progressEnd() override {}
    bool progressUpdate(double) override { return true; }
    double timeLineGetTime() override { return 0; }
    void timeLineGotoTime(double) override {}
    void timeLineGetBounds(double& a, double& b) override {
        a = 0;
        b = 100;
    }

private:
    Effect::Impl* scene_;
};

TestClip::TestClip(TestInstance* effect, HS::ImageEffect::ClipDescriptor* desc)
    : HS::ImageEffect::ClipInstance(effect, *desc), effect_(effect), name_(desc->getName()) {}

const std::string& TestClip::getUnmappedBitDepth() const {
    return effect_->scene().delivery.depth;
}

// Canonical coordinates at full resolution, not scaled: at 0.5 a 1280 x 720 source still reports
// 1280 x 720, though its image is 640 x 360. The output clip gives the same answer.
OfxRectD TestClip::getRegionOfDefinition(OfxTime) const {
    const Rgba& s = effect_->scene().source;
    return {0, 0, static_cast<double>(s.width), static_cast<double>(s.height)};
}

// Ignores both the time and the bounds asked for: each frame shows the same source, and the
// plug-in gets the full grid even when it renders only a window.
HS::ImageEffect::Image* TestClip::getImage(OfxTime, const OfxRectD*) {
    const Effect::Impl& scene = effect_->scene();
    const double s = scene.delivery.scale;
    const Rgba& src = scene.source;
    const OfxRectI grid{0, 0, GridSide(src.width, s), GridSide(src.height, s)};
    // This is the depth settled by the clip preferences, not the delivery's directly, which is why
    // Render has them worked out first.
    const bool isFloat = getPixelDepth() == kOfxBitDepthFloat;
    const size_t pixelBytes = isFloat ? 4 * sizeof(float) : 4;
    if (name_ == kOfxImageEffectOutputClipName) {
        // A fresh image each time, so pixels from an earlier render cannot pass for new ones.
        if (output_ != nullptr) output_->releaseReference();
        output_ = new TestImage(*this, s, grid, pixelBytes, false);
        // The clip's own reference, on top of the plug-in's. Without it the image would be gone
        // once the plug-in releases it, before Render reads it.
        output_->addReference();
        return output_;
    }
    // The source as this host scales it: the nearest full-resolution pixel
    // (every Nth at a scale of 1/N), counted from the top.
    auto* image = new TestImage(*this, s, grid, pixelBytes, scene.delivery.topDownMemory);
    for (int32_t top = 0; top < grid.y2; ++top) {
        // At a scale of 0.5, a width of 5 gives 3 columns, taken from source columns 0, 2 and 4.
        // The 1e-9 keeps a quotient just under a whole number from falling to the pixel before,
        // and the min keeps rounding from running past the last row.
        const int32_t fy = std::min(src.height - 1, static_cast<int32_t>(std::floor(top / s + 1e-9)));
        for (int32_t x = 0; x < grid.x2; ++x) {
            const int32_t fx = std::min(src.width - 1, static_cast<int32_t>(std::floor(x / s + 1e-9)));
            const uint8_t* p = &src.bytes[(static_cast<size_t>(fy) * static_cast<size_t>(src.width) +
                                           static_cast<size_t>(fx)) *
                                          4];
            // Row 0 from the top is the highest y: 359 on a grid of 360 rows.
            uint8_t* q = image->Pixel(x, grid.y2 - 1 - top);
            if (isFloat) {
                float f[4];
                for (int c = 0; c < 4; ++c)
                    f[c] = static_cast<float>(p[c]) / 255.0f;
                // Copied as bytes because the image memory is a byte buffer, not an array of
                // floats.
                std::memcpy(q, f, sizeof f);
            } else {
                std::memcpy(q, p, 4);
            }
        }
    }
    return image;
}

// OpenFX's multithread suite on threads of its own: func runs once for each
// index on as many threads at the same time.
thread_local unsigned gThreadIndex = 0;
// Set only on threads that multiThread starts. They end with the run, so it needs no reset, and
// the test's own thread stays false.
thread_local bool gSpawned = false;
// Counts only the runs that really started threads, so a test can tell whether the plug-in used
// the suite.
std::atomic<int> gThreadedRuns{0};

class TestHost : public HS::ImageEffect::Host {
public:
    // The number of CPUs reported to the plug-in. It is no limit: multiThread starts as many
    // threads as it is asked for.
    static constexpr unsigned kThreads = 4;

    OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg) override {
        if (func == nullptr) return kOfxStatFailed;
        // Zero or one thread runs on the caller's own thread, as index 0 of 1, and does not count
        // as a threaded run.
        if (nThreads <= 1) {
            func(0, 1, customArg);
            return kOfxStatOK;
        }
        ++gThreadedRuns;
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < nThreads; ++i) {
            // Captures by value, so each thread keeps its own i while the loop goes on.
            threads.emplace_back([=] {
                gThreadIndex = i;
                gSpawned = true;
                func(i, nThreads, customArg);
            });
        }
        // The call returns only when all threads are done; until then the caller's customArg must
        // stay alive, and a joinable std::thread must not be destroyed.
        for (std::thread& t : threads)
            t.join();
        return kOfxStatOK;
    }
    OfxStatus multiThreadNumCPUS(unsigned int* n) const override {
        if (n == nullptr) return kOfxStatFailed;
        *n = kThreads;
        return kOfxStatOK;
    }
    OfxStatus multiThreadIndex(unsigned int* index) const override {
        if (index == nullptr) return kOfxStatFailed;
        *index = gThreadIndex;
        return kOfxStatOK;
    }
    int multiThreadIsSpawnedThread() const override { return gSpawned ? 1 : 0; }
    // A recursive mutex lets the thread that holds it lock it again without blocking on itself.
    // The handle is the bare pointer, owned by the plug-in until mutexDestroy.
    OfxStatus mutexCreate(OfxMutexHandle* mutex, int) override {
        if (mutex == nullptr) return kOfxStatFailed;
        *mutex = reinterpret_cast<OfxMutexHandle>(new std::recursive_mutex);
        return kOfxStatOK;
    }
    OfxStatus mutexDestroy(const OfxMutexHandle mutex) override {
        delete reinterpret_cast<std::recursive_mutex*>(mutex);
        return kOfxStatOK;
    }
    OfxStatus mutexLock(const OfxMutexHandle mutex) override {
        reinterpret_cast<std::recursive_mutex*>(mutex)->lock();
        return kOfxStatOK;
    }
    OfxStatus mutexUnLock(const OfxMutexHandle mutex) override {
        reinterpret_cast<std::recursive_mutex*>(mutex)->unlock();
        return kOfxStatOK;
    }
    // Does not wait: a mutex held by another thread gives kOfxStatFailed.
    OfxStatus mutexTryLock(const OfxMutexHandle mutex) override {
        return reinterpret_cast<std::recursive_mutex*>(mutex)->try_lock() ? kOfxStatOK : kOfxStatFailed;
    }

    // What the host claims to the plug-in has to agree with what the clips and instance above do:
    // RGBA only, bytes or floats, and one depth for all clips.
    TestHost() {
        _properties.setStringProperty(kOfxPropName, "org.skyfork.TestHost");
        _properties.setStringProperty(kOfxPropLabel, "Skyfork test host");
        _properties.setIntProperty(kOfxImageEffectHostPropIsBackground, 1);
        _properties.setIntProperty(kOfxImageEffectPropSupportsOverlays, 0);
        _properties.setIntProperty(kOfxImageEffectPropSupportsMultiResolution, 0);
        // Goes with Render's window argument, which lets a test ask for part of the grid.
        _properties.setIntProperty(kOfxImageEffectPropSupportsTiles, 1);
        _properties.setIntProperty(kOfxImageEffectPropTemporalClipAccess, 0);
        _properties.setStringProperty(kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGBA, 0);
        _properties.setStringProperty(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextFilter, 0);
        _properties.setStringProperty(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGeneral, 1);
        _properties.setStringProperty(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGenerator,
                                      2);
        _properties.setStringProperty(kOfxImageEffectPropSupportedPixelDepths, kOfxBitDepthByte, 0);
        _properties.setStringProperty(kOfxImageEffectPropSupportedPixelDepths, kOfxBitDepthFloat, 1);
        _properties.setIntProperty(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
        _properties.setIntProperty(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
        // Declares choices and booleans as not animated. Their Keyed storage still accepts keys,
        // so a test could set some that the plug-in was told not to expect.
        _properties.setIntProperty(kOfxParamHostPropSupportsChoiceAnimation, 0);
        _properties.setIntProperty(kOfxParamHostPropSupportsBooleanAnimation, 0);
        // In OpenFX, -1 means no limit.
        _properties.setIntProperty(kOfxParamHostPropMaxParameters, -1);
        _properties.setIntProperty(kOfxParamHostPropMaxPages, 0);
    }
    // clientData is the Effect::Impl pointer that Effect's constructor passed to createInstance;
    // the two casts must name the same type.
    HS::ImageEffect::Instance* newInstance(void* clientData, HS::ImageEffect::ImageEffectPlugin* plugin,
                                           HS::ImageEffect::Descriptor& desc,
                                           const std::string& context) override {
        return new TestInstance(plugin, desc, context, static_cast<Effect::Impl*>(clientData));
    }
    HS::ImageEffect::Descriptor* makeDescriptor(HS::ImageEffect::ImageEffectPlugin* plugin) override {
        return new HS::ImageEffect::Descriptor(plugin);
    }
    HS::ImageEffect::Descriptor* makeDescriptor(const HS::ImageEffect::Descriptor& root,
                                                HS::ImageEffect::ImageEffectPlugin* plugin) override {
        return new HS::ImageEffect::Descriptor(root, plugin);
    }
    HS::ImageEffect::Descriptor* makeDescriptor(const std::string& bundlePath,
                                                HS::ImageEffect::ImageEffectPlugin* plugin) override {
        return new HS::ImageEffect::Descriptor(bundlePath, plugin);
    }
    OfxStatus vmessage(const char* type, const char*, const char* format, va_list args) override {
        return Record(type, format, args);
    }
    OfxStatus setPersistentMessage(const char* type, const char*, const char* format, va_list args) override {
        return Record(type, format, args);
    }
    OfxStatus clearPersistentMessage() override { return kOfxStatOK; }
};

}  // namespace

// The cache keeps hold of the host, so the host is declared first: it is built before the cache
// and destroyed after it.
struct Host::Impl {
    TestHost host;
    HS::ImageEffect::PluginCache cache{host};
};

// The order matters: the image effect cache must be registered and the folder added before the
// scan, or the scan would not find the plug-ins or know how to take them in.
Host::Host(const std::string& folder) : impl_(std::make_unique<Impl>()) {
    HS::PluginCache* pc = HS::PluginCache::getPluginCache();
    pc->setCacheVersion("skyforkTestHostV1");
    impl_->cache.registerInCache(*pc);
    pc->addFileToPath(folder, false);
    pc->scanPluginFiles();
}

// The library's plug-in cache is one for the whole process, so it is cleared for the next Host to
// scan afresh. Pointers from Find must not be used after this, so effects have to go first.
Host::~Host() {
    impl_.reset();
    HS::PluginCache::clearPluginCache();
}

// The cache owns the plug-in. A null result may be passed on to Effect, which then has no
// instance.
HS::ImageEffect::ImageEffectPlugin* Host::Find(const std::string& id) {
    return impl_->cache.getPluginById(id);
}

// A running total for the process that is never reset: compare the values before and after a
// render.
int Host::ThreadedRuns() {
    return gThreadedRuns.load();
}

// Shared by all hosts and effects, and returned by reference so that a test can clear it before
// the step it looks at.
std::vector<std::string>& Host::Messages() {
    static std::vector<std::string> messages;
    return messages;
}

Effect::Effect(HS::ImageEffect::ImageEffectPlugin* plugin, const std::string& context, const Rgba& source)
    : impl_(std::make_unique<Impl>()) {
    // Must come before createInstance, since the parameters made there ask for the project size to
    // convert their defaults.
    impl_->source = source;
    if (plugin == nullptr) return;
    plugin->getContexts();  // the library learns them from the description only when asked
    impl_->instance.reset(plugin->createInstance(context, impl_.get()));
    if (!impl_->instance) return;
    created_ = impl_->instance->createInstanceAction();
    // The default reply means the plug-in did not handle the action, which OpenFX does not count
    // as an error.
    if (created_ == kOfxStatReplyDefault) created_ = kOfxStatOK;
}

// Ends the instance while the source and delivery it may still ask for exist.
Effect::~Effect() {
    // The instance's destructor sends the destroy action.
    impl_->instance.reset();
}

// Can be called from another thread during Render. The flag stays set for later renders until it
// is called with false.
void Effect::SetAbort(bool stop) {
    impl_->aborting = stop;
}

// Sends the plug-in no action; the new pixels show at its next image fetch.
void Effect::ReplaceSource(const Rgba& source) {
    impl_->source = source;
}

// Throws for an unknown name and also when there is no instance, so a misspelt name fails the test
// instead of passing unnoticed.
HS::Param::Instance* Effect::Param(const std::string& name) {
    HS::Param::Instance* p = impl_->instance ? impl_->instance->getParam(name) : nullptr;
    if (p == nullptr) throw std::runtime_error("no parameter " + name);
    return p;
}

// Writes straight into the storage and sends no changed action; call UserChanged for that. The
// vector needs one number for each dimension, as the getters index it without a check.
void Effect::Set(const std::string& name, const std::vector<double>& value) {
    dynamic_cast<Keyed&>(*Param(name)).SetValue(value);
}

void Effect::SetKey(const std::string& name, double time, const std::vector<double>& value) {
    dynamic_cast<Keyed&>(*Param(name)).SetKey(time, value);
}

// OpenFX wants each change wrapped in a begin and an end action. The scale is that of the last
// delivery, and the instance must exist. The value has to be set beforehand, because this only
// reports the change.
OfxStatus Effect::UserChanged(const std::string& name, double time) {
    HS::ImageEffect::Instance& inst = *impl_->instance;
    const double s = impl_->delivery.scale;
    inst.beginInstanceChangedAction(kOfxChangeUserEdited);
    const OfxStatus stat = inst.paramInstanceChangedAction(name, kOfxChangeUserEdited, time, OfxPointD{s, s});
    inst.endInstanceChangedAction(kOfxChangeUserEdited);
    return stat;
}

std::string Effect::Label(const std::string& name) {
    return Param(name)->getProperties().getStringProperty(kOfxPropLabel);
}

// Reads the instance's live property, so it shows what the plug-in switched on or off, for example
// in answer to UserChanged.
bool Effect::Enabled(const std::string& name) {
    return Param(name)->getProperties().getIntProperty(kOfxParamPropEnabled) != 0;
}

// Needs an instance. The window is in pixels of the scaled grid, y up, but out always gets the
// whole grid, top row first, so a test can also check that nothing outside the window was written.
OfxStatus Effect::Render(double time, const Delivery& delivery, Rgba& out, OfxRectI window) {
    HS::ImageEffect::Instance& inst = *impl_->instance;
    // Stored before the clip preferences are asked for, because the clips take their depth from
    // it.
    impl_->delivery = delivery;
    inst.getClipPreferences();
    const double s = delivery.scale;
    const OfxPointD scale{s, s};
    const int32_t gw = GridSide(impl_->source.width, s), gh = GridSide(impl_->source.height, s);
    // An empty window stands for the whole grid.
    if (window.x2 <= window.x1 || window.y2 <= window.y1) window = {0, 0, gw, gh};
    OfxStatus stat = inst.beginRenderAction(time, time, 1, false, scale, true, false);
    // After a failed begin, neither the render nor the end action is sent, and out is left as it
    // was.
    if (stat != kOfxStatOK && stat != kOfxStatReplyDefault) return stat;
    std::map<HS::ImageEffect::ClipInstance*, OfxRectD> rois;
    // The region is in canonical coordinates, so the scale is divided out: a window edge at 640
    // becomes 1280 at a scale of 0.5.
    const OfxRectD roi{window.x1 / s, window.y1 / s, window.x2 / s, window.y2 / s};
    inst.getRegionOfInterestAction(time, scale, roi, rois);
    stat = inst.renderAction(time, kOfxImageFieldNone, window, scale, true, false, false);
    // Sent even when the render failed, to close the begin action.
    inst.endRenderAction(time, time, 1, false, scale, true, false);
    auto* clip = dynamic_cast<TestClip*>(inst.getClip(kOfxImageEffectOutputClipName));
    TestImage* image = clip != nullptr ? clip->output() : nullptr;
    // A render that reports success without ever having fetched an output counts as failed.
    if (image == nullptr) return stat != kOfxStatOK ? stat : kOfxStatFailed;
    const bool isFloat = clip->getPixelDepth() == kOfxBitDepthFloat;
    const OfxRectI b = image->bounds();
    out.width = b.x2 - b.x1;
    out.height = b.y2 - b.y1;
    out.bytes.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
    for (int32_t top = 0; top < out.height; ++top) {
        for (int32_t x = 0; x < out.width; ++x) {
            const uint8_t* p = image->Pixel(b.x1 + x, b.y2 - 1 - top);
            uint8_t* q = &out.bytes[(static_cast<size_t>(top) * static_cast<size_t>(out.width) +
                                     static_cast<size_t>(x)) *
                                    4];
            if (!isFloat) {
                std::memcpy(q, p, 4);
                continue;
            }
            // Only when all 16 bytes carry the mark is the pixel taken as unwritten. It then
            // becomes four marked bytes, so tests look for the same mark at both depths.
            if (std::all_of(p, p + 4 * sizeof(float), [](uint8_t v) { return v == kUntouched; })) {
                std::fill(q, q + 4, kUntouched);
                continue;
            }
            // Values outside 0 to 1 are clamped and the rest rounded to the nearest byte: 0.5
            // gives 127.5 and so 128, and 1.2 gives 255.
            float f[4];
            std::memcpy(f, p, sizeof f);
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<uint8_t>(std::lround(std::clamp(f[c], 0.0f, 1.0f) * 255.0f));
        }
    }
    // The render's own status; after a failure or an abort, out still holds whatever was written.
    return stat;
}

}  // namespace skyfork::test::ofxhost
