#include "skyfork/standalone/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "skyfork/standalone/file_read.h"

#if SKYFORK_EXR
#include <openexr.h>
#endif

namespace skyfork::standalone {
namespace {

// Reads small pieces of a file at any offset through one window, so a walk
// over a PNG's chunk headers costs a read per window, not per header.
class FileBytes {
public:
    FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}

    uint64_t size() const { return size_; }
    int fd() const { return fd_; }

    // The n bytes (n at most kWindow) at offset, or null where they pass the
    // end of the file or cannot be read.
    const uint8_t* At(uint64_t offset, size_t n) {
        if (n > kWindow || offset > size_ || n > size_ - offset) return nullptr;
        if (offset < start_ || offset + n > start_ + length_) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - offset));
            size_t got = 0;
            while (got < want) {
                ssize_t r = ::pread(fd_, window_ + got, want - got, static_cast<off_t>(offset + got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<size_t>(r);
            }
            start_ = offset;
            length_ = got;
            if (got < n) return nullptr;
        }
        return window_ + (offset - start_);
    }

private:
    static constexpr size_t kWindow = 4096;
    int fd_;
    uint64_t size_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    uint8_t window_[kWindow];
};

uint32_t Big32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint64_t Big64(const uint8_t* p) {
    return static_cast<uint64_t>(Big32(p)) << 32 | Big32(p + 4);
}

uint32_t Little32(const uint8_t* p) {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool Starts(FileBytes& file, uint64_t offset, const char* bytes, size_t n) {
    const uint8_t* p = file.At(offset, n);
    return p != nullptr && std::memcmp(p, bytes, n) == 0;
}

std::string Printable(const uint8_t* type) {
    std::string name(reinterpret_cast<const char*>(type), 4);
    for (char& c : name)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return name;
}

// Each check returns "" for a whole file, else why it is not, in words that
// follow the file's name.

// The signature, then chunk after chunk, each with its length, type and CRC
// inside the file, up to IEND.
std::string CheckPng(FileBytes& file) {
    if (!Starts(file, 0, "\x89PNG\r\n\x1a\n", 8)) return "is not a PNG file";
    uint64_t offset = 8;
    for (bool first = true;; first = false) {
        const uint8_t* head = file.At(offset, 8);
        if (head == nullptr)
            return offset == file.size() ? "ends before its IEND chunk" : "ends inside a chunk's header";
        const uint32_t length = Big32(head);
        const uint8_t* type = head + 4;
        if (length > 0x7fffffffu || !std::all_of(type, type + 4, [](uint8_t c) { return std::isalpha(c); }))
            return "has a damaged chunk at byte " + std::to_string(offset);
        if (first && std::memcmp(type, "IHDR", 4) != 0) return "does not begin with an IHDR chunk";
        const std::string name = Printable(type);
        const uint64_t end = offset + 8 + length + 4;
        if (end > file.size()) return "ends inside its " + name + " chunk";
        if (name == "IEND") return "";
        offset = end;
    }
}

// The marker segments up to the first scan, each inside the file, and the
// end-of-image marker last: within the entropy-coded data a 0xFF is always
// followed by 0x00 or a restart marker, so only a whole file ends in FF D9.
std::string CheckJpeg(FileBytes& file) {
    if (!Starts(file, 0, "\xff\xd8", 2)) return "is not a JPEG file";
    uint64_t offset = 2;
    for (;;) {
        const uint8_t* marker = file.At(offset, 4);
        if (marker == nullptr) return "ends inside its headers";
        if (marker[0] != 0xff) return "has a damaged header at byte " + std::to_string(offset);
        if (marker[1] == 0xff) {  // fill bytes before a marker
            ++offset;
            continue;
        }
        if (marker[1] == 0x01 || (marker[1] >= 0xd0 && marker[1] <= 0xd7)) {  // markers without a length
            offset += 2;
            continue;
        }
        if (marker[1] == 0xd9) return "has no image data";
        const uint64_t length = static_cast<uint64_t>(marker[2]) << 8 | marker[3];
        if (length < 2) return "has a damaged header at byte " + std::to_string(offset);
        if (offset + 2 + length > file.size()) return "ends inside its headers";
        offset += 2 + length;
        if (marker[1] == 0xda) break;  // start of scan: entropy-coded data follows
    }
    if (file.size() < offset + 2 || !Starts(file, file.size() - 2, "\xff\xd9", 2))
        return "ends before its end-of-image marker";
    return "";
}

// The header, the first image directory and every strip or tile it names
// inside the file: writers put the directory after the image data, so a cut
// file loses it first.
std::string CheckTiff(FileBytes& file) {
    const bool little = Starts(file, 0, "II*\0", 4);
    if (!little && !Starts(file, 0, "MM\0*", 4)) return "is not a TIFF file";
    auto u16 = [&](const uint8_t* p) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; };
    auto u32 = [&](const uint8_t* p) { return little ? Little32(p) : Big32(p); };
    const uint8_t* head = file.At(4, 4);
    if (head == nullptr) return "ends inside its header";
    const uint64_t directory = u32(head);
    const uint8_t* countBytes = file.At(directory, 2);
    if (directory < 8 || countBytes == nullptr) return "ends before its image directory";
    const uint32_t entries = static_cast<uint32_t>(u16(countBytes));
    if (directory + 2 + 12ull * entries + 4 > file.size()) return "ends inside its image directory";

    // Offsets and byte counts of the strips (or tiles): where each array is
    // and what its elements are.
    struct Array {
        uint32_t count = 0;
        uint64_t at = 0;
        uint32_t width = 0;  // 2 or 4 bytes
    } offsets, sizes;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + 2 + 12ull * i;
        const uint8_t* e = file.At(entry, 12);
        if (e == nullptr) return "ends inside its image directory";
        const int tag = u16(e), type = u16(e + 2);
        // Bytes per element of each field type, 1 (BYTE) to 12 (DOUBLE).
        static constexpr uint8_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        const uint32_t count = u32(e + 4);
        const uint64_t bytes = type < 13 ? static_cast<uint64_t>(count) * kTypeBytes[type] : 0;
        const uint64_t at = bytes <= 4 ? entry + 8 : u32(e + 8);
        // Values too long for the entry are stored elsewhere, also in the file.
        if (at + bytes > file.size()) return "ends inside its image directory";
        Array* array = tag == 273 || tag == 324 ? &offsets : tag == 279 || tag == 325 ? &sizes : nullptr;
        if (array == nullptr) continue;
        if (type != 3 && type != 4) return "has a damaged image directory";
        *array = Array{count, at, kTypeBytes[type]};
    }
    if (offsets.count == 0 || offsets.count != sizes.count) return "has no image data";
    for (uint32_t i = 0; i < offsets.count; ++i) {
        const uint8_t* o = file.At(offsets.at + static_cast<uint64_t>(i) * offsets.width, offsets.width);
        const uint8_t* s = file.At(sizes.at + static_cast<uint64_t>(i) * sizes.width, sizes.width);
        if (o == nullptr || s == nullptr) return "ends inside its image directory";
        const uint64_t start = offsets.width == 2 ? u16(o) : u32(o);
        const uint64_t length = sizes.width == 2 ? u16(s) : u32(s);
        if (start + length > file.size()) return "ends inside its image data";
    }
    return "";
}

// MP4 and QuickTime: top-level boxes that tile the file exactly, among them
// the movie header and the media data. A writer that stops early leaves
// no movie header or a box that runs past the end.
std::string CheckIsoMedia(FileBytes& file) {
    uint64_t offset = 0;
    bool movie = false, media = false;
    while (offset < file.size()) {
        const uint8_t* head = file.At(offset, 8);
        if (head == nullptr) return "ends inside a box's header";
        uint64_t length = Big32(head);
        const uint8_t* type = head + 4;
        if (!std::all_of(type, type + 4, [](uint8_t c) { return c == 0xa9 || std::isprint(c); }))
            return offset == 0 ? "is not an MP4 or QuickTime file"
                               : "has a damaged box at byte " + std::to_string(offset);
        uint64_t header = 8;
        if (length == 1) {
            const uint8_t* large = file.At(offset + 8, 8);
            if (large == nullptr) return "ends inside a box's header";
            length = Big64(large);
            header = 16;
        } else if (length == 0) {
            length = file.size() - offset;  // to the end of the file
        }
        if (length < header) return "has a damaged box at byte " + std::to_string(offset);
        if (length > file.size() - offset) return "ends inside its '" + Printable(type) + "' box";
        movie = movie || std::memcmp(type, "moov", 4) == 0;
        media = media || std::memcmp(type, "mdat", 4) == 0 || std::memcmp(type, "moof", 4) == 0;
        offset += length;
    }
    if (!movie) return "has no movie header ('moov' box): its writer did not finish";
    if (!media) return "has no media data";
    return "";
}

// An EBML variable-length integer at offset: its length in bytes and value;
// false where it does not fit the file or is malformed. unknown: all value
// bits set, the size a writer leaves until it finishes.
bool ReadVint(FileBytes& file, uint64_t offset, int& length, uint64_t& value, bool& unknown) {
    const uint8_t* first = file.At(offset, 1);
    if (first == nullptr || *first == 0) return false;
    length = 1;
    while (!(*first & (0x80 >> (length - 1))))
        ++length;
    const uint8_t* p = file.At(offset, static_cast<size_t>(length));
    if (p == nullptr) return false;
    value = p[0] & (0xff >> length);
    for (int i = 1; i < length; ++i)
        value = value << 8 | p[i];
    unknown = value == (1ull << (7 * length)) - 1;
    return true;
}

// Matroska and WebM: the EBML header, then a segment whose size, written
// when the writer finishes, ends within the file.
std::string CheckMatroska(FileBytes& file) {
    if (!Starts(file, 0, "\x1a\x45\xdf\xa3", 4)) return "is not a Matroska or WebM file";
    int length = 0;
    uint64_t size = 0;
    bool unknown = false;
    if (!ReadVint(file, 4, length, size, unknown) || unknown) return "has a damaged header";
    const uint64_t segment = 4 + static_cast<uint64_t>(length) + size;
    if (segment > file.size()) return "ends inside its header";
    if (segment + 4 > file.size()) return "ends before its segment";
    if (!Starts(file, segment, "\x18\x53\x80\x67", 4)) return "has no segment after its header";
    if (!ReadVint(file, segment + 4, length, size, unknown)) return "ends inside its segment's header";
    if (unknown) return "has a segment of unknown size: its writer did not finish";
    if (segment + 4 + static_cast<uint64_t>(length) + size > file.size()) return "ends inside its segment";
    return "";
}

// AVI: RIFF chunks ("AVI ", then "AVIX" past a gigabyte) that tile the
// file, each with the size its writer fills in last.
std::string CheckAvi(FileBytes& file) {
    uint64_t offset = 0;
    while (offset < file.size()) {
        const uint8_t* head = file.At(offset, 12);
        const bool riff = head != nullptr && std::memcmp(head, "RIFF", 4) == 0;
        if (offset == 0 && (!riff || std::memcmp(head + 8, "AVI ", 4) != 0)) return "is not an AVI file";
        if (!riff || (offset > 0 && std::memcmp(head + 8, "AVIX", 4) != 0))
            return "has a damaged RIFF chunk at byte " + std::to_string(offset);
        const uint64_t length = Little32(head + 4);
        if (length < 4 || offset + 8 + length > file.size()) return "ends inside its RIFF chunk";
        offset += 8 + length + (length & 1);  // chunks are padded to an even size
    }
    return "";
}

// GIF: the screen descriptor, then block after block (extensions and
// images, each a chain of sub-blocks) up to the trailer.
std::string CheckGif(FileBytes& file) {
    if (!Starts(file, 0, "GIF87a", 6) && !Starts(file, 0, "GIF89a", 6)) return "is not a GIF file";
    const char* kCut = "ends before its trailer";
    const uint8_t* screen = file.At(6, 7);
    if (screen == nullptr) return kCut;
    auto colourTable = [](uint8_t flags) { return flags & 0x80 ? 3ull << ((flags & 7) + 1) : 0ull; };
    uint64_t offset = 13 + colourTable(screen[4]);
    // A chain of sub-blocks, each its length and bytes, ended by an empty one.
    auto skipSubBlocks = [&]() {
        for (;;) {
            const uint8_t* length = file.At(offset, 1);
            if (length == nullptr) return false;
            offset += 1 + *length;
            if (*length == 0) return true;
        }
    };
    for (;;) {
        const uint8_t* block = file.At(offset, 1);
        if (block == nullptr) return kCut;
        if (*block == 0x3b) return "";
        if (*block == 0x21) {  // extension: its label, then sub-blocks
            offset += 2;
        } else if (*block == 0x2c) {  // image: descriptor, colour table, LZW code size, sub-blocks
            const uint8_t* descriptor = file.At(offset, 10);
            if (descriptor == nullptr) return kCut;
            offset += 10 + colourTable(descriptor[9]) + 1;
        } else {
            return "has a damaged block at byte " + std::to_string(offset);
        }
        if (!skipSubBlocks()) return kCut;
    }
}

// NUT: the file ends with the index, whose last 12 bytes give its length
// back to the index's start code.
std::string CheckNut(FileBytes& file) {
    static const char kFileId[] = "nut/multimedia container";  // with its NUL: 25 bytes
    if (!Starts(file, 0, kFileId, sizeof kFileId)) return "is not a NUT file";
    const char* kNoIndex = "has no index at its end: its writer did not finish";
    const uint8_t* tail = file.size() >= 12 ? file.At(file.size() - 12, 8) : nullptr;
    if (tail == nullptr) return kNoIndex;
    const uint64_t length = Big64(tail);
    if (length < 20 || length > file.size() - sizeof kFileId) return kNoIndex;
    if (!Starts(file, file.size() - length, "\x4e\x58\xdd\x67\x2f\x23\xe6\x4e", 8)) return kNoIndex;
    return "";
}

// OpenEXR: OpenEXR's own reader parses the header and the offset table of
// every part; the file is whole when each block of pixels the table names
// lies inside it. Its writer fills the table in last, so a file cut short or
// never finished names blocks past its end, or none at all (zeros).
std::string CheckExr(FileBytes& file) {
    if (!Starts(file, 0, "\x76\x2f\x31\x01", 4)) return "is not an OpenEXR file";
#if SKYFORK_EXR
    const char* kUnfinished = "lacks blocks of pixels its offset table names: its writer did not finish";
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &file;
    init.read_fn = [](exr_const_context_t, void* self, void* buffer, uint64_t size, uint64_t offset,
                      exr_stream_error_func_ptr_t) -> int64_t {
        const FileBytes& bytes = *static_cast<FileBytes*>(self);
        if (offset >= bytes.size()) return 0;
        size = std::min<uint64_t>(size, bytes.size() - offset);
        uint64_t got = 0;
        while (got < size) {
            const ssize_t r = ::pread(bytes.fd(), static_cast<uint8_t*>(buffer) + got, size - got,
                                      static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<uint64_t>(r);
        }
        return static_cast<int64_t>(got);
    };
    init.size_fn = [](exr_const_context_t, void* self) -> int64_t {
        return static_cast<int64_t>(static_cast<FileBytes*>(self)->size());
    };
    // Quiet, and no guessing at blocks a broken table lost: that is the answer.
    init.error_handler_fn = [](exr_const_context_t, exr_result_t, const char*) {};
    init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE | EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
    exr_context_t context = nullptr;
    if (exr_start_read(&context, "output", &init) != EXR_ERR_SUCCESS) {
        exr_finish(&context);
        return "has a header OpenEXR cannot read: cut short or damaged";
    }
    struct Finish {
        exr_context_t& context;
        ~Finish() { exr_finish(&context); }
    } finish{context};
    // Each block's leader read, its data (and a deep block's sample counts) inside the file.
    auto inside = [&](exr_result_t read, const exr_chunk_info_t& block) {
        const uint64_t size = file.size();
        return read == EXR_ERR_SUCCESS && block.data_offset <= size &&
               block.packed_size <= size - block.data_offset && block.sample_count_data_offset <= size &&
               block.sample_count_table_size <= size - block.sample_count_data_offset;
    };
    int parts = 0;
    if (exr_get_count(context, &parts) != EXR_ERR_SUCCESS || parts < 1) return kUnfinished;
    for (int part = 0; part < parts; ++part) {
        exr_storage_t storage{};
        if (exr_get_storage(context, part, &storage) != EXR_ERR_SUCCESS) return kUnfinished;
        exr_chunk_info_t block{};
        if (storage == EXR_STORAGE_SCANLINE || storage == EXR_STORAGE_DEEP_SCANLINE) {
            exr_attr_box2i_t window{};
            int32_t lines = 0;
            if (exr_get_data_window(context, part, &window) != EXR_ERR_SUCCESS ||
                exr_get_scanlines_per_chunk(context, part, &lines) != EXR_ERR_SUCCESS || lines < 1)
                return kUnfinished;
            for (int64_t y = window.min.y; y <= window.max.y; y += lines)
                if (!inside(exr_read_scanline_chunk_info(context, part, static_cast<int>(y), &block), block))
                    return kUnfinished;
            continue;
        }
        uint32_t tileWidth = 0, tileHeight = 0;
        exr_tile_level_mode_t mode{};
        exr_tile_round_mode_t round{};
        int32_t levelsX = 0, levelsY = 0;
        if (exr_get_tile_descriptor(context, part, &tileWidth, &tileHeight, &mode, &round) !=
                EXR_ERR_SUCCESS ||
            exr_get_tile_levels(context, part, &levelsX, &levelsY) != EXR_ERR_SUCCESS)
            return kUnfinished;
        for (int32_t ly = 0; ly < levelsY; ++ly)
            for (int32_t lx = 0; lx < levelsX; ++lx) {
                // A mipmap has only its square levels; a single level, one.
                if (mode != EXR_TILE_RIPMAP_LEVELS && lx != ly) continue;
                int32_t width = 0, height = 0, tw = 0, th = 0;
                if (exr_get_level_sizes(context, part, lx, ly, &width, &height) != EXR_ERR_SUCCESS ||
                    exr_get_tile_sizes(context, part, lx, ly, &tw, &th) != EXR_ERR_SUCCESS || tw < 1 ||
                    th < 1)
                    return kUnfinished;
                for (int32_t ty = 0; ty < (height + th - 1) / th; ++ty)
                    for (int32_t tx = 0; tx < (width + tw - 1) / tw; ++tx)
                        if (!inside(exr_read_tile_chunk_info(context, part, tx, ty, lx, ly, &block), block))
                            return kUnfinished;
            }
    }
#endif
    return "";
}

struct FormatCheck {
    const char* extension;
    std::string (*check)(FileBytes&);
};
constexpr FormatCheck kFormats[] = {
    {"png", CheckPng},      {"jpg", CheckJpeg},      {"jpeg", CheckJpeg},    {"tif", CheckTiff},
    {"tiff", CheckTiff},    {"mp4", CheckIsoMedia},  {"m4v", CheckIsoMedia}, {"mov", CheckIsoMedia},
    {"mkv", CheckMatroska}, {"webm", CheckMatroska}, {"avi", CheckAvi},      {"gif", CheckGif},
    {"nut", CheckNut},      {"exr", CheckExr},
};

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// "is a folder", "is a FIFO or pipe", ...: words that follow the file's name.
std::string KindOf(mode_t mode) {
    return std::string("is ") + KindOfFile(mode);
}

}  // namespace

FileCheck CheckWholeFile(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {FileState::Missing, ""};
        return {FileState::NotAFile, std::string("cannot be examined: ") + std::strerror(errno)};
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (S_ISLNK(link.st_mode))
            return {FileState::Broken,
                    std::string("is a symbolic link that leads nowhere (") + std::strerror(errno) + ")"};
        return {FileState::NotAFile, std::string("cannot be examined: ") + std::strerror(errno)};
    }
    if (!S_ISREG(info.st_mode)) return {FileState::NotAFile, KindOf(info.st_mode)};
    const FileDescriptor file = OpenToRead(path);
    if (!file.open()) return {FileState::NotAFile, std::string("cannot be read: ") + std::strerror(errno)};
    // What was opened, which may differ from what was looked at.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {FileState::NotAFile, KindOf(info.st_mode)};
    if (info.st_size <= 0) return {FileState::Broken, "is empty"};
    FileBytes bytes(file.get(), static_cast<uint64_t>(info.st_size));
    const std::string ext = LowerExtension(path);
    for (const FormatCheck& format : kFormats) {
        if (ext != format.extension) continue;
        std::string why = format.check(bytes);
        if (why.empty()) return {FileState::Whole, ""};
        return {FileState::Broken, std::move(why)};
    }
    return {FileState::Whole, ""};
}

}  // namespace skyfork::standalone
