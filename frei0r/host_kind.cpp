/*
 * Recognises the host by looking up one telltale function per host library in the process's global
 * symbols, and borrows ffmpeg's colour parser when ffmpeg is the host.
 */
#include "host_kind.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace skyfork::frei0r {
namespace {

bool InProcess(const char* symbol) {
    return dlsym(RTLD_DEFAULT, symbol) != nullptr;
}

HostKind Detect() {
    if (InProcess("mlt_factory_init")) return HostKind::Mlt;
    if (InProcess("gst_init")) return HostKind::GStreamer;
    if (InProcess("avfilter_graph_alloc")) return HostKind::Ffmpeg;
    return HostKind::Unknown;
}

}  // namespace

HostKind DetectedHost() {
    // Worked out on the first call and kept for the life of the process; C++ makes this
    // initialisation thread-safe.
    static const HostKind kind = Detect();
    return kind;
}

bool OffersShownTwins(HostKind kind) {
    return kind == HostKind::Mlt || kind == HostKind::Unknown;
}

std::optional<standalone::frei0r::Color> HostColourByName(std::string_view name) {
    if (DetectedHost() != HostKind::Ffmpeg) return std::nullopt;
    using ParseColour = int (*)(uint8_t * rgba, const char* text, int length, void* logContext);
    static const auto parse = reinterpret_cast<ParseColour>(dlsym(RTLD_DEFAULT, "av_parse_color"));
    if (parse == nullptr) return std::nullopt;
    // The parser gets length -1, meaning "up to the terminator", which a string_view need not
    // have.
    const std::string text(name);
    uint8_t rgba[4] = {};
    if (parse(rgba, text.c_str(), -1, nullptr) < 0) return std::nullopt;
    return standalone::frei0r::Color{static_cast<float>(rgba[0] / 255.0), static_cast<float>(rgba[1] / 255.0),
                                     static_cast<float>(rgba[2] / 255.0)};
}

}  // namespace skyfork::frei0r
