// The adapter in a process that runs GStreamer, driven as GStreamer's frei0r
// element drives it: right after making an instance it sets every parameter
// once, in index order, in frei0r's form (from its cache of values); on the
// running instance it hands a text as the char* itself. Each form must be
// read as what it is, never guessed: short texts included.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_api.h"
#include "support/tools.h"

namespace skyfork::test {
namespace {

constexpr int32_t kW = 160, kH = 90;

// GStreamer's library in the process before the adapter first looks, as in
// every GStreamer application.
bool LoadGStreamer() {
    static const bool loaded = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL) != nullptr;
    return loaded;
}

// Values of every parameter in frei0r's form, as GStreamer's property cache
// holds them: the defaults the adapter reports, texts as char* in the cache.
struct Cache {
    std::vector<double> numbers;
    std::vector<f0r_param_color_t> colours;
    std::vector<f0r_param_position_t> positions;
    std::vector<std::string> texts;
    std::vector<const char*> textPointers;
    std::vector<int> types;
};

Cache DefaultsOf(f0r_instance_t instance) {
    f0r_plugin_info_t info{};
    Adapter().pluginInfo(&info);
    Cache cache;
    const size_t n = static_cast<size_t>(info.num_params);
    cache.numbers.resize(n);
    cache.colours.resize(n);
    cache.positions.resize(n);
    cache.texts.resize(n);
    cache.textPointers.resize(n);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p{};
        Adapter().paramInfo(&p, i);
        cache.types.push_back(p.type);
        const size_t k = static_cast<size_t>(i);
        switch (p.type) {
            case F0R_PARAM_COLOR:
                Adapter().getParam(instance, &cache.colours[k], i);
                break;
            case F0R_PARAM_POSITION:
                Adapter().getParam(instance, &cache.positions[k], i);
                break;
            case F0R_PARAM_STRING: {
                const char* text = nullptr;
                Adapter().getParam(instance, &text, i);
                cache.texts[k] = text != nullptr ? text : "";
                break;
            }
            default:
                Adapter().getParam(instance, &cache.numbers[k], i);
        }
    }
    for (size_t k = 0; k < n; ++k)
        cache.textPointers[k] = cache.texts[k].c_str();
    return cache;
}

// The first round: every parameter once, in order, each by a pointer to its
// cached value (for a text, a pointer to the char*).
void FirstRound(f0r_instance_t instance, Cache& cache) {
    for (size_t k = 0; k < cache.types.size(); ++k) {
        void* value = cache.types[k] == F0R_PARAM_COLOR      ? static_cast<void*>(&cache.colours[k])
                      : cache.types[k] == F0R_PARAM_POSITION ? static_cast<void*>(&cache.positions[k])
                      : cache.types[k] == F0R_PARAM_STRING   ? static_cast<void*>(&cache.textPointers[k])
                                                             : static_cast<void*>(&cache.numbers[k]);
        Adapter().setParam(instance, value, static_cast<int>(k));
    }
}

class GStreamerForms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LoadGStreamer())
            GTEST_SKIP() << "libgstreamer-1.0.so.0 is missing: apt-get install libgstreamer1.0-0";
    }
};

TEST_F(GStreamerForms, FirstRoundInFrei0rsFormThenTextsThemselves) {
    const standalone::Image plate = standalone::Image::Transparent(kW, kH);
    // A cache whose texts differ from the defaults, so each read shows.
    f0r_instance_t probe = Adapter().construct(kW, kH);
    Cache cache = DefaultsOf(probe);
    Adapter().destruct(probe);
    const size_t type = static_cast<size_t>(ParamIndex("Lightning Type"));
    const size_t fractal = static_cast<size_t>(ParamIndex("Fractal Type"));
    cache.texts[type] = "2";  // one character, shorter than a pointer
    cache.texts[fractal] = "Spline";
    cache.textPointers[type] = cache.texts[type].c_str();
    cache.textPointers[fractal] = cache.texts[fractal].c_str();

    AdapterInstance fx(kW, kH);
    ::testing::internal::CaptureStderr();
    FirstRound(fx.get(), cache);
    EXPECT_EQ(fx.GetString("Lightning Type"), "Strike");
    EXPECT_EQ(fx.GetString("Fractal Type"), "Spline");
    const standalone::Image strike = fx.Update(plate, 0);

    // Running: texts as the char* itself, one and two characters included.
    struct Set {
        const char* param;
        const char* text;
        const char* reads;
    };
    for (const Set& set : {Set{"Lightning Type", "9", "Two-Way Strike"},
                           Set{"Lightning Type", "1", "Direction"}, Set{"Fractal Type", "2", "Semi Linear"},
                           Set{"crawl", "2 s", "2 s"}, Set{"Lightning Type", "Strike", "Strike"}}) {
        const std::string text = set.text;
        Adapter().setParam(fx.get(), const_cast<char*>(text.c_str()), ParamIndex(set.param));
        EXPECT_EQ(fx.GetString(set.param), set.reads) << set.param << " = " << set.text;
    }
    // "2" whose bytes after its terminator make, with its own, the address
    // of another text in the process: read as a char**, "2" would arrive
    // as that text.
    std::vector<char> arena((1 << 17) + 64);
    char* elsewhere = arena.data();
    while ((reinterpret_cast<uintptr_t>(elsewhere) & 0xffff) != 0x0032)
        ++elsewhere;
    std::strcpy(elsewhere, "Vertical");
    char two[sizeof(char*)];
    std::memcpy(two, &elsewhere, sizeof two);
    ASSERT_EQ(std::string(two), "2");
    Adapter().setParam(fx.get(), two, ParamIndex("Lightning Type"));
    EXPECT_EQ(fx.GetString("Lightning Type"), "Strike");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    Adapter().setParam(fx.get(), const_cast<char*>(""), ParamIndex("crawl"));
    Adapter().setParam(fx.get(), const_cast<char*>("3"), ParamIndex("Fractal Type"));
    EXPECT_TRUE(SameImage(strike, fx.Update(plate, 0), CleanDir("gstreamer-forms") + "/diff.png"))
        << "the running texts did not land where set";

    // A second instance runs its own first round.
    AdapterInstance again(kW, kH);
    FirstRound(again.get(), cache);
    EXPECT_EQ(again.GetString("Lightning Type"), "Strike");
}

}  // namespace
}  // namespace skyfork::test
