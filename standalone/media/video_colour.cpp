/*
 * Turns a stream's colour tags, or a space named by the user, into a complete VideoColour, then
 * words that colour for ffmpeg in three forms: scale filter options, output tag arguments and a
 * setparams filter. One table holds the named spaces, the other the matrix tags that the scale
 * filter can apply. ResolveColour fills what is not tagged from a convention chosen by the number
 * of lines, so its result has no empty field and has a matrix that ScaleMatrix can translate.
 */
#include "skyfork/standalone/video_colour.h"

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

struct NamedSpace {
    const char* name;
    VideoColour colour;
};

// The spaces --colorspace names, as ffmpeg tags them.
const NamedSpace kSpaces[] = {
    {"bt709", {"bt709", "tv", "bt709", "bt709"}},
    {"bt601", {"smpte170m", "tv", "smpte170m", "smpte170m"}},
    {"smpte170m", {"smpte170m", "tv", "smpte170m", "smpte170m"}},
    {"bt2020", {"bt2020nc", "tv", "bt2020", "bt2020-10"}},
};

// ffmpeg's colorspace tags and the scale filter's names for their matrix.
struct MatrixName {
    const char* tag;
    const char* scale;
};
const MatrixName kMatrices[] = {
    {"bt709", "bt709"},         {"smpte170m", "smpte170m"}, {"bt470bg", "bt470"},  {"fcc", "fcc"},
    {"smpte240m", "smpte240m"}, {"bt2020nc", "bt2020"},     {"bt2020c", "bt2020"},
};

// Gives null for a tag outside the table; ResolveColour relies on that to reject a matrix, and
// ScaleOptions must test for it before building a string.
const char* ScaleMatrix(const std::string& tag) {
    for (const MatrixName& m : kMatrices)
        if (tag == m.tag) return m.scale;
    return nullptr;
}

// ffprobe says "unknown" (or "reserved", "unspecified") for what a stream does not tag.
bool Known(const std::string& tag) {
    return !tag.empty() && tag != "unknown" && tag != "unspecified" && tag != "reserved";
}

}  // namespace

bool operator==(const VideoColour& a, const VideoColour& b) {
    return a.matrix == b.matrix && a.range == b.range && a.primaries == b.primaries &&
           a.transfer == b.transfer;
}

// Two names may give equal colours: bt601 and smpte170m carry the same four tags.
VideoColour NamedColour(std::string_view name) {
    for (const NamedSpace& space : kSpaces)
        if (EqualNoCase(Trim(name), space.name)) return space.colour;
    throw ValueError("unknown --colorspace \"" + std::string(name) + "\": use " + kColourNames);
}

VideoColour ConventionalColour(int lines) {
    // The table is read by position here, so bt709 must stay first and bt601 second. Exactly
    // kHdLines lines already counts as HD.
    return lines >= kHdLines ? kSpaces[0].colour : kSpaces[1].colour;
}

VideoColour ResolveColour(const VideoColour& tagged, int lines, const std::string& pixFmt) {
    const VideoColour convention = ConventionalColour(lines);
    VideoColour colour;
    // A matrix the scale filter cannot apply is no help: the convention's.
    colour.matrix = Known(tagged.matrix) && ScaleMatrix(tagged.matrix) ? tagged.matrix : convention.matrix;
    // An explicit range wins over the pixel format. Without one, yuvj420p gives "pc" because the
    // yuvj formats are full range, while yuv420p gets the convention's "tv".
    colour.range = tagged.range == "tv" || tagged.range == "pc" ? tagged.range
                   : pixFmt.rfind("yuvj", 0) == 0               ? "pc"
                                                                : convention.range;
    colour.primaries = Known(tagged.primaries) ? tagged.primaries : convention.primaries;
    colour.transfer = Known(tagged.transfer) ? tagged.transfer : convention.transfer;
    return colour;
}

bool PixelFormatIsYuv(const std::string& pixFmt) {
    // rfind with position 0 is a prefix test. "p01" covers p010 and p016, "p21" covers p210 and
    // p216; rgb24, gbrp and gray match nothing.
    return pixFmt.rfind("yuv", 0) == 0 || pixFmt.rfind("nv", 0) == 0 || pixFmt.rfind("p01", 0) == 0 ||
           pixFmt.rfind("p21", 0) == 0 || pixFmt.rfind("y210", 0) == 0 || pixFmt.rfind("uyvy", 0) == 0 ||
           pixFmt.rfind("yvyu", 0) == 0 || pixFmt.rfind("ayuv", 0) == 0 || pixFmt.rfind("v210", 0) == 0;
}

namespace {

std::string ScaleOptions(const char* side, const VideoColour& colour) {
    const char* matrix = ScaleMatrix(colour.matrix);
    std::string options = std::string(side) + "_color_matrix=" + (matrix != nullptr ? matrix : "bt709");
    options += std::string(":") + side + "_range=" + (colour.range == "pc" ? "full" : "limited");
    return options;
}

}  // namespace

std::string ScaleReading(const VideoColour& colour) {
    return ScaleOptions("in", colour);
}

std::string ScaleWriting(const VideoColour& colour) {
    return ScaleOptions("out", colour);
}

std::vector<std::string> TagArguments(const VideoColour& colour, const std::string& pixFmt) {
    std::vector<std::string> args = {"-color_primaries", colour.primaries, "-color_trc", colour.transfer};
    if (PixelFormatIsYuv(pixFmt)) {
        args.insert(args.end(), {"-colorspace", colour.matrix, "-color_range", colour.range});
    } else {
        // RGB has no matrix to name, and is tagged full range whatever colour.range says.
        // FrameTags makes the same choice, so the two must change together.
        args.insert(args.end(), {"-color_range", "pc"});
    }
    return args;
}

std::string FrameTags(const VideoColour& colour, const std::string& pixFmt) {
    std::string filter = "setparams=color_primaries=" + colour.primaries + ":color_trc=" + colour.transfer;
    if (PixelFormatIsYuv(pixFmt)) return filter + ":colorspace=" + colour.matrix + ":range=" + colour.range;
    return filter + ":range=pc";
}

}  // namespace skyfork::standalone
