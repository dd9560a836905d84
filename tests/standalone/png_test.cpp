// PNG in and out: every colour type to 8-bit straight ARGB, round trips, and
// refusal of broken files; writes replace the file atomically or not at all.
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/png.h"
#include "skyfork/standalone/testing.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// A PNG as a test writes it with libpng itself.
struct RawPng {
    // libpng refuses an IHDR with a zero side, so a case has to set both before it is encoded.
    png_uint_32 width = 0, height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int interlace = PNG_INTERLACE_NONE;
    // libpng gets bare row pointers and no lengths, so a row must hold at least width * channels *
    // bitDepth / 8 bytes, rounded up. Three 1-bit grey pixels take one byte, high bits first;
    // 16-bit samples take two bytes, high byte first.
    std::vector<std::vector<uint8_t>> rows;  // packed as the PNG stores them
    std::vector<png_color> palette;
    // May be shorter than the palette: entries past its end are opaque.
    std::vector<uint8_t> trnsAlpha;  // palette tRNS
    bool hasTrnsColor = false;
    png_color_16 trnsColor{};
};

// libpng calls this for successive pieces of the file. The io pointer is the vector that
// EncodeRawInto handed to png_set_write_fn, so the output grows in file order.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// A vector needs no flushing, but passing null instead would make libpng fall back to its stdio
// flush, which takes the io pointer for a FILE*.
void NoFlush(png_structp) {}

// Kept apart from EncodeRaw so that the vectors live in the caller: a libpng error longjmps back
// into this frame, and a jump must not skip the destructors of C++ objects.
bool EncodeRawInto(const RawPng& raw, png_bytep* rows, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping here. Both pointers are set
    // before setjmp and not changed until they are destroyed, so their values still hold after the
    // jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &Append, &NoFlush);
    png_set_IHDR(png, info, raw.width, raw.height, raw.bitDepth, raw.colorType, raw.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!raw.palette.empty())
        png_set_PLTE(png, info, raw.palette.data(), static_cast<int>(raw.palette.size()));
    // tRNS has two forms: a list of alphas for palette entries, or one colour that becomes
    // transparent in grey and RGB images.
    if (!raw.trnsAlpha.empty()) {
        png_set_tRNS(png, info, raw.trnsAlpha.data(), static_cast<int>(raw.trnsAlpha.size()), nullptr);
    }
    if (raw.hasTrnsColor) png_set_tRNS(png, info, nullptr, 0, &raw.trnsColor);
    png_write_info(png, info);
    // Takes full rows even for Adam7, since png_write_image splits them into the passes itself.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Takes a copy because libpng wants pointers to non-const rows. A failed encode is recorded as a
// test failure, and the bytes written so far are still returned.
std::vector<uint8_t> EncodeRaw(RawPng raw) {
    std::vector<png_bytep> rows;
    for (auto& row : raw.rows)
        rows.push_back(row.data());
    std::vector<uint8_t> out;
    EXPECT_TRUE(EncodeRawInto(raw, rows.data(), &out));
    return out;
}

std::vector<uint8_t> Argb(const Image& image, int32_t x, int32_t y) {
    const uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

std::string OutputPath(const std::string& name) {
    return std::string(SKYFORK_TEST_OUTPUT_DIR) + "/" + name;
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read back at once.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct ColourCase {
    const char* what;
    RawPng raw;
    std::vector<std::vector<uint8_t>> expected;  // ARGB of pixels (0,0), (1,0), ...
};

// The order matters: ReadPngReadsFiles picks its case by index, so add new cases after the palette
// one or adjust that index.
std::vector<ColourCase> ColourCases() {
    std::vector<ColourCase> cases;
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY;
        r.rows = {{0x80, 0x00}};
        cases.push_back({"grey 8", r, {{255, 128, 128, 128}, {255, 0, 0, 0}}});
    }
    {
        RawPng r;
        r.width = 3;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY;
        r.bitDepth = 1;
        // 0xA0 is 1010 0000: the top three bits are the pixels and the other five pad the byte.
        r.rows = {{0xA0}};  // 1 0 1
        cases.push_back({"grey 1", r, {{255, 255, 255, 255}, {255, 0, 0, 0}, {255, 255, 255, 255}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY;
        r.bitDepth = 4;
        // Four bits widen by a factor of 17, so that 15 reaches 255 exactly.
        r.rows = {{0xF5}};  // 15, 5 -> 255, 85
        cases.push_back({"grey 4", r, {{255, 255, 255, 255}, {255, 85, 85, 85}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY;
        r.bitDepth = 16;
        r.rows = {{0xFF, 0xFF, 0x80, 0x00}};  // 65535 and 32768 scale to 255 and 128
        cases.push_back({"grey 16", r, {{255, 255, 255, 255}, {255, 128, 128, 128}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY;
        // The second pixel is one step from the transparent grey, so it shows that the match is
        // exact. The matching pixel loses its alpha but keeps its grey.
        r.rows = {{0x40, 0x41}};
        r.hasTrnsColor = true;
        r.trnsColor.gray = 0x40;
        cases.push_back({"grey 8 with tRNS", r, {{0, 0x40, 0x40, 0x40}, {255, 0x41, 0x41, 0x41}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        r.rows = {{10, 20, 200, 0}};
        cases.push_back({"grey+alpha 8", r, {{20, 10, 10, 10}, {0, 200, 200, 200}}});
    }
    {
        RawPng r;
        r.width = 1;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        r.bitDepth = 16;
        r.rows = {{0x12, 0x34, 0xFF, 0xFF}};  // 4660 * 255 / 65535 = 18.13
        cases.push_back({"grey+alpha 16", r, {{255, 18, 18, 18}}});
    }
    {
        RawPng r;
        r.width = 3;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_PALETTE;
        r.palette = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
        // Two alphas for three colours: the third entry must come out with alpha 255.
        r.trnsAlpha = {255, 77};
        r.rows = {{0, 1, 2}};
        cases.push_back({"palette 8 with tRNS", r, {{255, 255, 0, 0}, {77, 0, 255, 0}, {255, 1, 2, 3}}});
    }
    {
        RawPng r;
        r.width = 3;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_PALETTE;
        r.bitDepth = 2;
        r.palette = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
        // 0x24 is 00 10 01 00: indices 0, 2 and 1, then two bits of padding.
        r.rows = {{0x24}};  // 0 2 1
        cases.push_back({"palette 2", r, {{255, 9, 8, 7}, {255, 3, 2, 1}, {255, 6, 5, 4}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_RGB;
        r.rows = {{1, 2, 3, 4, 5, 6}};
        cases.push_back({"RGB 8", r, {{255, 1, 2, 3}, {255, 4, 5, 6}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_RGB;
        r.rows = {{1, 2, 3, 4, 5, 6}};
        r.hasTrnsColor = true;
        r.trnsColor.red = 4;
        r.trnsColor.green = 5;
        r.trnsColor.blue = 6;
        cases.push_back({"RGB 8 with tRNS", r, {{255, 1, 2, 3}, {0, 4, 5, 6}}});
    }
    {
        RawPng r;
        r.width = 1;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_RGB;
        r.bitDepth = 16;
        r.rows = {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}};
        cases.push_back({"RGB 16", r, {{255, 255, 0, 128}}});
    }
    {
        RawPng r;
        r.width = 2;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // Premultiplying would lose both colours: 3 * 4 / 255 rounds to 0, and alpha 0 would wipe
        // out 250 and 7.
        r.rows = {{1, 2, 3, 4, 250, 0, 7, 0}};
        cases.push_back({"RGBA 8, straight alpha kept", r, {{4, 1, 2, 3}, {0, 250, 0, 7}}});
    }
    {
        RawPng r;
        r.width = 1;
        r.height = 1;
        r.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        r.bitDepth = 16;
        r.rows = {{0x00, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x80, 0x00}};
        cases.push_back({"RGBA 16", r, {{128, 0, 255, 18}}});
    }
    {
        RawPng r;
        r.width = 3;
        r.height = 3;
        r.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // At 3x3 the pixels of row 0 come from three different Adam7 passes: x = 0 from pass 1, x
        // = 2 from pass 4 and x = 1 from pass 6. Comparing that one row thus checks that passes
        // are put back in place.
        r.interlace = PNG_INTERLACE_ADAM7;
        for (uint8_t y = 0; y < 3; ++y) {
            std::vector<uint8_t> row;
            for (uint8_t x = 0; x < 3; ++x)
                row.insert(row.end(), {x, y, static_cast<uint8_t>(x + y), 200});
            r.rows.push_back(row);
        }
        cases.push_back({"RGBA 8 interlaced", r, {{200, 0, 0, 0}, {200, 1, 0, 1}, {200, 2, 0, 2}}});
    }
    return cases;
}

TEST(Png, ReadsEveryColourTypeAsStraightArgb) {
    for (const ColourCase& c : ColourCases()) {
        const std::vector<uint8_t> bytes = EncodeRaw(c.raw);
        const Image image = DecodePng(bytes, c.what);
        // The sizes are asserted, not just expected, because the loop below reads pixels by
        // position and must not run past a smaller image. The expected pixels all lie in row 0.
        ASSERT_EQ(image.width, static_cast<int32_t>(c.raw.width)) << c.what;
        ASSERT_EQ(image.height, static_cast<int32_t>(c.raw.height)) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Argb(image, static_cast<int32_t>(i), 0), c.expected[i]) << c.what << " pixel " << i;
        }
    }
}

TEST(Png, ReadPngReadsFiles) {
    const ColourCase c = ColourCases()[7];  // palette with tRNS
    const std::string path = OutputPath("palette.png");
    WriteBytes(path, EncodeRaw(c.raw));
    const Image image = ReadPng(path);
    EXPECT_EQ(Argb(image, 1, 0), c.expected[1]);
}

// Noise from a fixed seed: the same size gives the same bytes on each call, which lets tests
// compare a file with a freshly made Pattern. Both sides must be at least 1, as pixel (0, 0) is
// overwritten.
Image Pattern(int32_t width, int32_t height) {
    Image image = Image::Transparent(width, height);
    uint32_t state = 12345;
    for (uint8_t& byte : image.argb) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(state >> 24);
    }
    image.pixel(0, 0)[0] = 0;  // transparent with colour: straight alpha must keep it
    image.pixel(0, 0)[1] = 200;
    return image;
}

// Soft discs over flat ground, as rendered frames are: long runs, small steps.
Image Glows(int32_t width, int32_t height) {
    Image image = Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The image is tiled in cells of 97 by 89, with dx in -48..48 and dy in -44..44 around
            // the centre of the cell.
            const int32_t dx = x % 97 - 48, dy = y % 89 - 44;
            const int32_t d2 = dx * dx + dy * dy;
            uint8_t* p = image.pixel(x, y);
            // 2304 is 48 squared, the disc's radius. Alpha falls from 255 at the centre to 255 -
            // 230 = 25 at the rim, then drops to 0, while the colours below stay nonzero under it.
            p[0] = static_cast<uint8_t>(d2 < 2304 ? 255 - d2 / 10 : 0);
            p[1] = static_cast<uint8_t>(200 + x % 7);
            p[2] = static_cast<uint8_t>(120 + y % 5);
            p[3] = 255;
        }
    return image;
}

TEST(Png, RoundTripsExactlyAtEveryLevel) {
    // Widths around the encoder's 16-byte steps; heights across several of
    // the bands it streams; noise that compresses to several IDAT chunks
    // and glows that compress a hundredfold.
    struct Case {
        const char* what;
        Image image;
    };
    const Case cases[] = {
        {"1x1", Pattern(1, 1)},          {"3x2", Pattern(3, 2)},           {"5x7", Pattern(5, 7)},
        {"37x19", Pattern(37, 19)},      {"tall glows", Glows(301, 1500)}, {"noise", Pattern(1024, 700)},
        {"wide glows", Glows(4001, 37)},
    };
    for (const Case& c : cases)
        for (int level : {-1, 0, 1, 2, 3, 6, 9}) {
            // Both directions run in memory; the second argument is just the name DecodePng puts
            // in its errors.
            const Image back = DecodePng(EncodePng(c.image, level), "memory");
            ASSERT_EQ(back.width, c.image.width) << c.what;
            ASSERT_EQ(back.height, c.image.height) << c.what;
            EXPECT_TRUE(back.argb == c.image.argb) << c.what << ", level " << level;
        }
    const Image image = Pattern(37, 19);
    const std::string path = OutputPath("round_trip.png");
    WritePng(path, image);
    EXPECT_EQ(ReadPng(path).argb, image.argb);
    // Overwriting replaces the file.
    const Image other = Pattern(3, 2);
    WritePng(path, other);
    EXPECT_EQ(ReadPng(path).argb, other.argb);
}

TEST(Png, WritesEightBitRgba) {
    std::vector<uint8_t> bytes = EncodePng(Pattern(2, 2));
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13, CRC
    // 4. The data starts at 16, so depth and colour type follow the two sizes at 24 and 25.
    ASSERT_GE(bytes.size(), 33u);
    // IHDR: width, height, then bit depth 8 and colour type 6 (RGBA).
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], 6);
}

TEST(Png, HigherLevelsMakeSmallerFilesOfRenderedFrames) {
    const Image image = Glows(640, 360);
    const size_t stored = EncodePng(image, 0).size();
    const size_t fast = EncodePng(image, 1).size();
    const size_t best = EncodePng(image, 9).size();
    // The pixels alone are 640 * 360 * 4 = 921600 bytes; filter bytes and chunk framing come on
    // top.
    EXPECT_GE(stored, image.argb.size()) << "level 0 stores the pixels";
    EXPECT_LT(fast * 20, stored) << "the default's deflater compresses the flat ground";
    // Level 9 may tie with level 6 but must strictly beat level 1.
    EXPECT_LE(best, EncodePng(image, 6).size());
    EXPECT_LT(best, fast);
}

TEST(Png, RefusesBrokenFilesWithTheReason) {
    // Level 0 leaves the 16 * 16 * 4 = 1024 pixel bytes uncompressed, so the file is long enough
    // for the half cut and the damage below to land in image data.
    const std::vector<uint8_t> good = EncodePng(Pattern(16, 16), 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"empty", {}, "not a PNG file"},
        {"garbage", std::vector<uint8_t>(100, 0x42), "not a PNG file"},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "truncated"},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "truncated"},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "truncated"},
    };
    std::vector<uint8_t> badCrc = good;
    // The CRC starts at 8 + 4 + 4 + 13 = 29. Damaging it alone leaves the header fields valid.
    badCrc[29] ^= 0xFF;  // IHDR CRC
    cases.push_back({"bad CRC", badCrc, "CRC"});
    // A small file claiming the largest size is refused before its image is allocated.
    std::vector<uint8_t> huge = good;
    // Width is at 16 and height at 20, high byte first: 00 00 40 00 is 16384. That is one below
    // the width refused as too large further down, so the refusal has to come from how little data
    // the file holds.
    for (int i : {16, 20}) {
        huge[static_cast<size_t>(i)] = 0, huge[static_cast<size_t>(i) + 1] = 0,
        huge[static_cast<size_t>(i) + 2] = 0x40, huge[static_cast<size_t>(i) + 3] = 0;
    }
    // A chunk's CRC covers its type and data, 4 + 13 = 17 bytes from offset 12. Without a new one
    // the file would be refused for its CRC and not for the size it claims.
    uLong crc = crc32(0, huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        huge[static_cast<size_t>(29 + i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    cases.push_back({"claims 16384x16384", huge, "cannot hold a 16384x16384 image"});
    std::vector<uint8_t> badData = good;
    for (size_t i = 60; i < 120 && i < badData.size(); ++i)
        badData[i] ^= 0x5A;
    cases.push_back({"corrupt data", badData, ""});
    for (const Case& c : cases) {
        const std::string name = std::string("broken-") + c.what + ".png";
        // Caught by hand rather than with EXPECT_THROW, because the message must name both the
        // file and the reason.
        try {
            DecodePng(c.bytes, name);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(name)) << c.what;
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
        }
    }
}

TEST(Png, RefusesImagesLargerThanTheHostTakes) {
    RawPng r;
    r.width = 16385;
    r.height = 1;
    r.colorType = PNG_COLOR_TYPE_GRAY;
    // One byte per pixel at 8-bit grey, so the row is as long as the image is wide.
    r.rows = {std::vector<uint8_t>(16385, 0)};
    EXPECT_THROW(DecodePng(EncodeRaw(r), "wide.png"), HostError);
    Image tooWide;
    tooWide.width = 16385;
    tooWide.height = 1;
    // The buffer fits the stated size, which leaves the width as the reason to refuse.
    tooWide.argb.assign(static_cast<size_t>(16385) * 4, 0);
    EXPECT_THROW(EncodePng(tooWide), HostError);
    Image inconsistent = Pattern(2, 2);
    // A 2x2 image needs 16 bytes.
    inconsistent.argb.resize(3);
    EXPECT_THROW(EncodePng(inconsistent), HostError);
    EXPECT_THROW(EncodePng(Pattern(2, 2), 10), HostError);
}

TEST(Png, ReadErrorsNameTheFile) {
    try {
        ReadPng("/nonexistent/in.png");
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/in.png"));
        EXPECT_THAT(e.what(), HasSubstr("No such file"));
    }
    // On Linux a folder can be opened for reading and fails at the first read, so a successful
    // open is not proof enough.
    EXPECT_THROW(ReadPng(SKYFORK_TEST_OUTPUT_DIR), HostError);  // a folder
}

// Names come back as a set, so two listings compare equal whatever order the system returns them
// in. "." and ".." are included, and a folder that cannot be opened gives an empty set.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

TEST(Png, FailedWriteLeavesNothingBehind) {
    const std::string folder = OutputPath("atomic");
    // The result is not checked, since the folder may remain from an earlier run. Comparing
    // listings taken before and after keeps such leftovers from mattering.
    mkdir(folder.c_str(), 0755);
    // The target is a folder: the temporary file is written, the rename fails.
    const std::string target = folder + "/taken.png";
    mkdir(target.c_str(), 0755);
    // Taken once the target exists, so a temporary file left by the failed write would be the
    // difference.
    const std::set<std::string> before = Entries(folder);
    try {
        WritePng(target, Pattern(4, 4));
        ADD_FAILURE() << "writing over a folder succeeded";
    } catch (const HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr(target));
    }
    EXPECT_EQ(Entries(folder), before);
    // A folder that does not exist.
    EXPECT_THROW(WritePng(folder + "/missing/out.png", Pattern(1, 1)), HostError);
    // An image that cannot be written touches no file at all.
    const std::string kept = folder + "/kept.png";
    WritePng(kept, Pattern(2, 2));
    const std::set<std::string> withKept = Entries(folder);
    EXPECT_THROW(WritePng(kept, Image{}), HostError);
    EXPECT_EQ(Entries(folder), withKept);
    // The listing shows names alone, so the old contents are compared as well: a file emptied or
    // rewritten in place would pass the check above.
    EXPECT_EQ(ReadPng(kept).argb, Pattern(2, 2).argb);
}

}  // namespace
}  // namespace skyfork::standalone
