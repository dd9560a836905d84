// The PNG input path on hostile bytes: DecodePng must either refuse with a
// HostError or give an image of a size the host takes whose pixels survive a
// round trip through EncodePng unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/png.h"

namespace {

namespace standalone = skyfork::standalone;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "png fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::vector<uint8_t> file(bytes, bytes + size);
    standalone::Image image;
    try {
        image = standalone::DecodePng(file, "fuzz.png");
    } catch (const standalone::HostError&) {
        return 0;
    }
    if (image.width < 1 || image.height < 1 || image.width > standalone::kMaxImageSide ||
        image.height > standalone::kMaxImageSide)
        Fail("an image of a size the host refuses was decoded");
    if (image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        Fail("pixel bytes do not fit the size");
    const standalone::Image again = standalone::DecodePng(standalone::EncodePng(image), "round trip");
    if (again.width != image.width || again.height != image.height || again.argb != image.argb)
        Fail("a decoded image does not survive a round trip");
    return 0;
}
