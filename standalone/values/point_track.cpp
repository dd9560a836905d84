/*
 * Turns track text into a PointTrack with one position per frame, and such a track into keys for a
 * point parameter. ParsePointTrack picks the reader by content: text that starts with a brace is
 * JSON and goes by its "format", the rest is CSV. Blender markers and CSV rows are gathered by
 * frame and filled out by FromSparse, while the skyfork format is already dense. Each reader ends
 * by holding lost positions, so a lost frame has a place but keeps its flag. KeyPointTrack then
 * keys the rendered frames. Input that is refused raises a ValueError starting with the origin.
 */
#include "skyfork/standalone/point_track.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/text.h"

namespace skyfork::standalone {
namespace {

constexpr const char* kOurFormat = "skyfork-track";
constexpr const char* kBlenderFormat = "blender-markers";
// Stamped by PointTrackJson and also the highest version ParseOurs accepts, so raising it makes
// builds with the lower number refuse newly written tracks.
constexpr int kOurVersion = 1;

using Json = nlohmann::json;

// Marked noreturn because callers go straight on to dereference an iterator or drop a return after
// a failed check; a path that came back from here would use the rejected value.
[[noreturn]] void Refuse(const std::string& origin, const std::string& what) {
    throw ValueError(origin + ": " + what);
}

bool ParseReal(std::string_view text, double& value) {
    return ParseDecimal(Trim(text), value);
}

// True when the whole trimmed field is one frame number from 0 to kMaxFrame. Comparing ptr with
// end is what turns away "12.5" and "12abc", where from_chars stops early but still stores 12, so
// frame means something only when the result is true.
bool ParseFrame(std::string_view text, int& frame) {
    text = Trim(text);
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, frame);
    return error == std::errc() && ptr == end && !text.empty() && frame >= 0 && frame <= kMaxFrame;
}

// Positions known at some frames, made into a track of every frame between
// the first and the last; frames without one are lost.
PointTrack FromSparse(const std::map<int, TrackedPosition>& known, Size size, const std::string& origin) {
    if (known.empty()) Refuse(origin, "holds no position; a track needs one frame at least");
    // Both end frames count, so frames 10, 12 and 15 span 15 - 10 + 1 = 6. The map is sorted,
    // which makes its first and last entries the range, and the limit is checked before the vector
    // is allocated: two far-apart frames would otherwise ask for a huge track.
    const long long span = static_cast<long long>(known.rbegin()->first) - known.begin()->first + 1;
    if (span > kMaxTrackFrames)
        Refuse(origin, "spans " + std::to_string(span) + " frames, more than the " +
                           std::to_string(kMaxTrackFrames) + " a track may hold");
    PointTrack track;
    track.first = known.begin()->first;
    track.size = size;
    // Every slot starts as lost and the known frames then overwrite theirs. With frames 10, 12 and
    // 15, slots 0, 2 and 5 are filled, and 11, 13 and 14 stay lost.
    track.positions.assign(static_cast<size_t>(span), TrackedPosition{0, 0, 0, true});
    for (const auto& [frame, position] : known)
        track.positions[static_cast<size_t>(frame - track.first)] = position;
    // The reference is the earliest frame that was really tracked. A known entry can itself be
    // lost, as a muted Blender marker is, so the first entry will not always do.
    const auto found = std::find_if(known.begin(), known.end(), [](const auto& k) { return !k.second.lost; });
    if (found == known.end()) Refuse(origin, "marks every position as lost; there is nothing to follow");
    track.referenceFrame = found->first;
    track.referenceX = found->second.x;
    track.referenceY = found->second.y;
    // Needs at least one position that is not lost, which the search above has ensured. In the
    // example, 11 takes the place of 10, and 13 and 14 that of 12.
    HoldLostPositions(track);
    return track;
}

// Keeps frames unique: emplace leaves an existing entry alone and reports it, so a repeated frame
// is refused instead of one row silently winning over the other.
void AddKnown(std::map<int, TrackedPosition>& known, int frame, const TrackedPosition& position,
              const std::string& origin) {
    if (!known.emplace(frame, position).second)
        Refuse(origin, "gives frame " + std::to_string(frame) + " twice; give one position per frame");
}

// Reads width before height, as braces evaluate left to right, so a file lacking both is told
// about the width. The integer and range tests come before get, which keeps the narrowing to
// int32_t within 1 to kMaxImageSide.
Size JsonSize(const Json& doc, const std::string& origin) {
    const auto side = [&](const char* key) {
        const auto it = doc.find(key);
        if (it == doc.end() || !it->is_number_integer() || *it < 1 || *it > kMaxImageSide)
            Refuse(origin, std::string("needs \"") + key + "\", the frames' " + key + " in pixels, 1 to " +
                               std::to_string(kMaxImageSide));
        return it->get<int32_t>();
    };
    return Size{side("width"), side("height")};
}

double JsonReal(const Json& value, const std::string& what, const std::string& origin) {
    if (!value.is_number() || !std::isfinite(value.get<double>())) Refuse(origin, what + " is not a number");
    return value.get<double>();
}

// Accepts JSON integers alone, so 12.0 is refused although its value is whole. The range is tested
// on the JSON value, before it is narrowed to int.
int JsonFrame(const Json& value, const std::string& what, const std::string& origin) {
    if (!value.is_number_integer() || value < 0 || value > kMaxFrame)
        Refuse(origin, what + " is not a frame number (a whole number 0 or more)");
    return value.get<int>();
}

// Hands the value back so that the check can sit inside an initializer. Both bounds are allowed.
double CheckedConfidence(double confidence, const std::string& what, const std::string& origin) {
    if (confidence < kMinConfidence || confidence > kMaxConfidence)
        Refuse(origin, what + " has confidence " + FormatReal(confidence) + ": use 0 to 1");
    return confidence;
}

// Reads the dense form, where the place in "points" gives the frame: point i belongs to frame
// first + i. "lost" and "reference" are optional. The steps build on each other, since the range
// test on "lost" needs the first frame and all the points in place.
PointTrack ParseOurs(const Json& doc, const std::string& origin) {
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || *version < 1)
        Refuse(origin, "needs \"version\", the track format's version (1)");
    if (*version > kOurVersion)
        Refuse(origin, "is a track of version " + std::to_string(version->get<int>()) +
                           ", newer than this skyfork reads (" + std::to_string(kOurVersion) +
                           "); use a newer skyfork");
    PointTrack track;
    track.size = JsonSize(doc, origin);
    const auto first = doc.find("first");
    if (first == doc.end()) Refuse(origin, "needs \"first\", the frame of the first point");
    track.first = JsonFrame(*first, "\"first\"", origin);
    const auto points = doc.find("points");
    if (points == doc.end() || !points->is_array() || points->empty())
        Refuse(origin, "needs \"points\", one [x, y, confidence] per frame");
    // Two limits share this message: the number of points, and the last frame they reach. 50
    // points from frame 100 end at 100 + 50 - 1 = 149, which must not pass kMaxFrame. The sum is
    // made in long long so that it cannot overflow an int.
    if (points->size() > static_cast<size_t>(kMaxTrackFrames) ||
        static_cast<long long>(track.first) + static_cast<long long>(points->size()) - 1 > kMaxFrame)
        Refuse(origin, "holds " + std::to_string(points->size()) + " points from frame " +
                           std::to_string(track.first) + ", more than the " +
                           std::to_string(kMaxTrackFrames) + " frames a track may hold");
    for (size_t i = 0; i < points->size(); ++i) {
        const Json& point = (*points)[i];
        const std::string what =
            "point " + std::to_string(i) + " (frame " + std::to_string(track.first + i) + ")";
        if (!point.is_array() || point.size() != 3) Refuse(origin, what + " is not [x, y, confidence]");
        track.positions.push_back(
            TrackedPosition{JsonReal(point[0], what, origin), JsonReal(point[1], what, origin),
                            CheckedConfidence(JsonReal(point[2], what, origin), what, origin), false});
    }
    if (const auto lost = doc.find("lost"); lost != doc.end()) {
        if (!lost->is_array()) Refuse(origin, "\"lost\" is not a list of frames");
        // The range test must come before the index below: a frame under track.first would turn
        // into a huge size_t. Naming a frame twice does no harm, as the flag is merely set again.
        for (const Json& frame : *lost) {
            const int f = JsonFrame(frame, "a frame of \"lost\"", origin);
            if (f < track.first || f > track.last())
                Refuse(origin, "\"lost\" names frame " + std::to_string(f) + ", outside its points' frames " +
                                   std::to_string(track.first) + "-" + std::to_string(track.last()));
            track.positions[static_cast<size_t>(f - track.first)].lost = true;
        }
    }
    // Without a "reference" the first point serves, read as the file gives it, before
    // HoldLostPositions can overwrite it.
    track.referenceFrame = track.first;
    track.referenceX = track.positions.front().x;
    track.referenceY = track.positions.front().y;
    if (const auto reference = doc.find("reference"); reference != doc.end()) {
        // The contains tests have to come first: operator[] on a const JSON object is undefined
        // for a key that is not there.
        if (!reference->is_object() || !reference->contains("frame") || !reference->contains("x") ||
            !reference->contains("y"))
            Refuse(origin, "\"reference\" is not {\"frame\": N, \"x\": X, \"y\": Y}");
        track.referenceFrame = JsonFrame((*reference)["frame"], "the reference frame", origin);
        track.referenceX = JsonReal((*reference)["x"], "the reference x", origin);
        track.referenceY = JsonReal((*reference)["y"], "the reference y", origin);
    }
    // HoldLostPositions returns without a word when every position is lost, so that case has to be
    // refused here.
    if (std::all_of(track.positions.begin(), track.positions.end(), [](const auto& p) { return p.lost; }))
        Refuse(origin, "marks every position as lost; there is nothing to follow");
    HoldLostPositions(track);
    return track;
}

// Blender keeps a marker's place as a fraction of the frame, x to the right
// and y up from the bottom-left corner; a disabled marker is where the
// feature was not tracked.
PointTrack ParseBlender(const Json& doc, const std::string& origin) {
    // The frame size is read first because the marker fractions become pixels in the loop. An
    // empty "markers" list passes here and is refused by FromSparse.
    const Size size = JsonSize(doc, origin);
    const auto markers = doc.find("markers");
    if (markers == doc.end() || !markers->is_array())
        Refuse(origin, "needs \"markers\", a list of {\"frame\", \"co\", \"mute\"}");
    std::map<int, TrackedPosition> known;
    for (size_t i = 0; i < markers->size(); ++i) {
        const Json& marker = (*markers)[i];
        const std::string what = "marker " + std::to_string(i);
        if (!marker.is_object() || !marker.contains("frame") || !marker.contains("co") ||
            !marker["co"].is_array() || marker["co"].size() != 2)
            Refuse(origin, what + " is not {\"frame\": N, \"co\": [x, y]}");
        const int frame = JsonFrame(marker["frame"], what + "'s frame", origin);
        const double x = JsonReal(marker["co"][0], what + "'s x", origin) * size.width;
        // The flip turns y up from the bottom into y down from the top. On a 1920x1080 frame, co
        // [0.25, 0.75] becomes x = 0.25 * 1920 = 480 and y = (1 - 0.75) * 1080 = 270.
        const double y = (1.0 - JsonReal(marker["co"][1], what + "'s y", origin)) * size.height;
        const auto mute = marker.find("mute");
        // A missing "mute", or one that is not a boolean, counts as tracked. A muted marker still
        // takes up its frame, so a second marker there is refused as a duplicate.
        const bool lost = mute != marker.end() && mute->is_boolean() && mute->get<bool>();
        AddKnown(known, frame, TrackedPosition{x, y, lost ? 0.0 : 1.0, lost}, origin);
    }
    return FromSparse(known, size, origin);
}

// Splits at commas, semicolons and tabs alike and keeps empty fields: "7,,2" gives "7", "" and
// "2". The loop runs one step past the end to close the last field, so there is at least one field
// even for an empty line. The views point into the caller's text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',' || line[i] == ';' || line[i] == '\t') {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// Takes rows of frame, x, y and an optional confidence, which is 1 when left out; fields after the
// fourth are ignored. Rows may come in any order, since the map sorts them. Frames that no row
// names become lost in FromSparse.
PointTrack ParseCsv(const std::string& text, const std::string& origin) {
    std::map<int, TrackedPosition> known;
    size_t lineNumber = 0;
    bool header = true;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Counted before blank and # lines are skipped, so the number in a message matches the
        // line in an editor.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> fields = SplitFields(line);
        int frame = 0;
        double x = 0, y = 0, confidence = 1;
        const bool numbers = fields.size() >= 3 && ParseFrame(fields[0], frame) && ParseReal(fields[1], x) &&
                             ParseReal(fields[2], y) &&
                             (fields.size() < 4 || ParseReal(fields[3], confidence));
        if (!numbers) {
            // The first row may name the columns: its first field is no number.
            double firstField = 0;
            // One heading is allowed, and just as the first row that is neither blank nor a
            // comment. "frame,x,y" is skipped, while "-3,10,20" is refused even there, because its
            // first field reads as a number and so the row is meant as data.
            if (header && !ParseReal(fields[0], firstField)) {
                header = false;
                continue;
            }
            Refuse(origin, "line " + std::to_string(lineNumber) + " \"" + std::string(line.substr(0, 60)) +
                               "\" is not frame,x,y (a frame number 0 or more and two numbers)");
        }
        header = false;
        const std::string what = "line " + std::to_string(lineNumber);
        AddKnown(known, frame, TrackedPosition{x, y, CheckedConfidence(confidence, what, origin), false},
                 origin);
    }
    // CSV has no place for the frame size, so the track carries an empty Size; KeyPointTrack
    // leaves out its size check when the width is 0.
    return FromSparse(known, Size{}, origin);
}

}  // namespace

std::vector<int> PointTrack::LostFrames() const {
    std::vector<int> lost;
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i].lost) lost.push_back(first + static_cast<int>(i));
    return lost;
}

// The first character that is not blank decides between JSON and CSV. ParseCsv gets the untrimmed
// text, so that leading blank lines still count in its line numbers.
PointTrack ParsePointTrack(const std::string& text, const std::string& origin) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty()) Refuse(origin, "is empty; give a track (JSON from skyfork track, or CSV frame,x,y)");
    if (trimmed.front() != '{') return ParseCsv(text, origin);
    // With exceptions turned off, a syntax error gives a discarded value, and the caller sees a
    // ValueError with the origin instead of the library's own exception.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        Refuse(origin,
               "is not valid JSON; give a track from skyfork track, Blender markers or CSV frame,x,y");
    const auto format = doc.find("format");
    const std::string name = format != doc.end() && format->is_string() ? format->get<std::string>() : "";
    if (name == kOurFormat) return ParseOurs(doc, origin);
    if (name == kBlenderFormat) return ParseBlender(doc, origin);
    Refuse(origin, "is JSON of no track format known here (\"format\" is \"" + name + "\"; expected \"" +
                       kOurFormat + "\" or \"" + kBlenderFormat + "\")");
}

// Writes the form ParseOurs reads. Lost frames are written with the place they hold at that time
// and are named in "lost" as well, so reading the text back restores their flags.
std::string PointTrackJson(const PointTrack& track) {
    nlohmann::ordered_json doc;
    doc["format"] = kOurFormat;
    doc["version"] = kOurVersion;
    doc["width"] = track.size.width;
    doc["height"] = track.size.height;
    doc["first"] = track.first;
    doc["reference"] = {{"frame", track.referenceFrame}, {"x", track.referenceX}, {"y", track.referenceY}};
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const TrackedPosition& p : track.positions)
        points.push_back({p.x, p.y, p.confidence});
    doc["points"] = std::move(points);
    doc["lost"] = track.LostFrames();
    // One point a line: a long track stays readable and diffable.
    std::string text = doc.dump();
    std::string out;
    // Room for the added newlines: one between points, nine between the other members, counting
    // those inside "reference", and one at the end. For N points that is N + 9, within the N + 16
    // reserved.
    out.reserve(text.size() + track.positions.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Breaks after a comma when a key or a point follows. The commas inside a point or in the
        // "lost" list are followed by a digit or a minus sign and stay on their line. No string
        // written above holds a comma, so the scan need not track quotes.
        if (text[i] == ',' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '[')) out += '\n';
    }
    return out + "\n";
}

// Gives each lost position the place of the last tracked one before it; those at the start take
// the first tracked one. Lost, (5, 6), lost, (8, 9) becomes (5, 6), (5, 6), (5, 6), (8, 9). The
// flags and confidences stay as they were, so LostFrames still reports the gaps. With nothing
// tracked the track is left as it is.
void HoldLostPositions(PointTrack& track) {
    auto& positions = track.positions;
    const auto found =
        std::find_if(positions.begin(), positions.end(), [](const auto& p) { return !p.lost; });
    if (found == positions.end()) return;
    const TrackedPosition* held = &*found;
    for (TrackedPosition& p : positions) {
        if (!p.lost) {
            held = &p;
            continue;
        }
        p.x = held->x;
        p.y = held->y;
    }
}

// Adds one pixel key for each frame from frames.first to frames.last, at the track's position
// moved by dx, dy, and returns those of the frames that were lost. Lost frames are keyed too, at
// their held place. The kind, size and range checks come before the first key, so a refusal from
// them leaves tracks as it was.
std::vector<int> KeyPointTrack(const ValueSet& values, std::vector<Track>& tracks, int32_t index,
                               const PointTrack& track, double dx, double dy, FrameRange frames, Size layer,
                               const std::string& origin) {
    const ParamInfo& param = values.effect().params().at(static_cast<size_t>(index));
    if (param.kind != ParamKind::Point)
        Refuse(origin, "\"" + param.displayName + "\" is a " + KindName(param.kind) +
                           ", and a track moves a point (\"Origin\", \"Contextual Control\")");
    if (track.size.width != 0 && (track.size.width != layer.width || track.size.height != layer.height))
        Refuse(origin, "was tracked on " + std::to_string(track.size.width) + "x" +
                           std::to_string(track.size.height) + " frames and the render's are " +
                           std::to_string(layer.width) + "x" + std::to_string(layer.height) +
                           "; track this input (skyfork track)");
    // track.at needs every rendered frame to be inside the track. The message offers the overlap:
    // a track of 10-50 and a render of 0-40 give max(0, 10) to min(40, 50), so 10-40.
    if (frames.first < track.first || frames.last > track.last())
        Refuse(origin, "holds frames " + std::to_string(track.first) + "-" + std::to_string(track.last()) +
                           " and the render is " + std::to_string(frames.first) + "-" +
                           std::to_string(frames.last) + "; track every rendered frame or render --frames " +
                           std::to_string(std::max(frames.first, track.first)) + "-" +
                           std::to_string(std::min(frames.last, track.last())));
    std::vector<int> lost;
    for (int frame = frames.first; frame <= frames.last; ++frame) {
        const TrackedPosition& p = track.at(frame);
        if (p.lost) lost.push_back(frame);
        Value point;
        point.x = p.x + dx;
        point.y = p.y + dy;
        point.unit = PointUnit::Pixels;
        try {
            AddKey(values, tracks, index, Key{frame, point});
        } catch (const ValueError& e) {
            // Thrown again to put the origin and the frame in front of the reason. Keys added for
            // earlier frames are not taken back here, so a caller that catches this must not count
            // on tracks being unchanged.
            Refuse(origin, "frame " + std::to_string(frame) + ": " + e.what());
        }
    }
    return lost;
}

// Folds neighbouring frames into ranges: 3, 4, 5, 9 gives "3-5, 9". The list must be ascending
// without repeats, as LostFrames and KeyPointTrack return it. kMaxFramesNamed limits the ranges,
// not the frames.
std::string FramesText(const std::vector<int>& frames) {
    std::string text;
    size_t runs = 0, i = 0;
    for (; i < frames.size() && runs < kMaxFramesNamed; ++runs) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
            ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(frames[i]);
        if (j > i) text += "-" + std::to_string(frames[j]);
        i = j + 1;
    }
    // i stands at the first frame not yet named, so this counts frames and not ranges. If the
    // limit were 2, then 1, 2, 5, 7, 8 would read "1-2, 5 and 2 more".
    if (i < frames.size()) text += " and " + std::to_string(frames.size() - i) + " more";
    return text;
}

}  // namespace skyfork::standalone
