// Point tracks: the three forms read (ours, CSV, Blender markers), the
// refusals of what cannot be a track, and a track keyed onto a point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/support/the_effect.h"
#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/point_track.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// Five positions from frame 10 make frames 10 to 14. The fourth, frame 13, is lost and repeats
// frame 12's position, as a held frame does. The reference is frame 12, the third position.
PointTrack Sample() {
    PointTrack track;
    track.first = 10;
    track.size = Size{320, 240};
    track.referenceFrame = 12;
    track.referenceX = 100.25;
    track.referenceY = 50.5;
    track.positions = {{96.125, 48.5, 0.99, false},
                       {98.1, 49.7, 0.875, false},
                       {100.25, 50.5, 1, false},
                       {100.25, 50.5, 0.1, true},
                       {104.75, 51.25, 0.9, false}};
    return track;
}

// EXPECT_EQ on doubles asks for the very same value, so a form that rounds fails here. The ASSERT
// on the count leaves this helper before the loop could index past the end of the shorter track.
void ExpectSameTrack(const PointTrack& a, const PointTrack& b) {
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.size.width, b.size.width);
    EXPECT_EQ(a.size.height, b.size.height);
    EXPECT_EQ(a.referenceFrame, b.referenceFrame);
    EXPECT_EQ(a.referenceX, b.referenceX);
    EXPECT_EQ(a.referenceY, b.referenceY);
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (size_t i = 0; i < a.positions.size(); ++i) {
        EXPECT_EQ(a.positions[i].x, b.positions[i].x) << i;
        EXPECT_EQ(a.positions[i].y, b.positions[i].y) << i;
        EXPECT_EQ(a.positions[i].confidence, b.positions[i].confidence) << i;
        EXPECT_EQ(a.positions[i].lost, b.positions[i].lost) << i;
    }
}

TEST(PointTrackForms, OurJsonReadsBackExactly) {
    const PointTrack track = Sample();
    const std::string text = PointTrackJson(track);
    // 98.1 and 49.7 have no exact binary form, so this holds only if the text carries enough
    // digits to give back the same doubles.
    ExpectSameTrack(ParsePointTrack(text, "t.json"), track);
    // The lost position is at index 3, and LostFrames gives frame numbers, not indices: 10 + 3 =
    // 13.
    EXPECT_EQ(track.LostFrames(), std::vector<int>{13});
    // One point a line, so a long track diffs line by line.
    EXPECT_THAT(text, HasSubstr("\n[98.1,49.7,0.875],\n"));
}

TEST(PointTrackForms, CsvRowsBecomeFramesAndGapsAreLost) {
    // The rows mix comma, semicolon and tab, even within one row, and one ends in CRLF. The
    // comment, the header and the blank line give no position. Frame 5 has no row, and only frame
    // 7 gives a confidence.
    const PointTrack track = ParsePointTrack(
        "# from a tracker elsewhere\n"
        "frame,x,y\n"
        "3,10.5,20\n"
        "4;11.25;21\r\n"
        "\n"
        "6\t13,23.5\n"
        "7,14,24,0.5\n",
        "t.csv");
    EXPECT_EQ(track.first, 3);
    EXPECT_EQ(track.last(), 7);
    // Width 0 stands for an unknown size, and keying then skips the comparison with the render's
    // frames.
    EXPECT_EQ(track.size.width, 0) << "a CSV says nothing of the frames' size";
    EXPECT_EQ(track.at(4).x, 11.25);
    EXPECT_EQ(track.at(4).y, 21);
    EXPECT_EQ(track.at(7).confidence, 0.5);
    EXPECT_EQ(track.LostFrames(), std::vector<int>{5});
    // The frame without a row holds the position before it.
    EXPECT_EQ(track.at(5).x, 11.25);
    EXPECT_EQ(track.at(5).y, 21);
    // With no reference in a CSV, the first row's frame is taken.
    EXPECT_EQ(track.referenceFrame, 3);
}

TEST(PointTrackForms, BlenderMarkersAreFlippedAndScaledToPixels) {
    // Blender holds a marker as a fraction of the frame from its bottom-left
    // corner; a muted marker was not tracked there.
    const PointTrack track = ParsePointTrack(
        R"({"format": "blender-markers", "version": 1, "width": 400, "height": 200,
            "markers": [{"frame": 5, "co": [0.25, 0.75], "mute": false},
                        {"frame": 6, "co": [0.5, 0.5], "mute": true},
                        {"frame": 8, "co": [1.0, 0.0]}]})",
        "markers.json");
    // On a 400x200 frame, [0.25, 0.75] becomes x = 0.25 * 400 = 100 and y = (1 - 0.75) * 200 = 50.
    // The last marker has no "mute" and still counts as found.
    EXPECT_EQ(track.first, 5);
    EXPECT_EQ(track.last(), 8);
    EXPECT_EQ(track.size.width, 400);
    EXPECT_EQ(track.at(5).x, 100);
    EXPECT_EQ(track.at(5).y, 50);
    // The bottom-right corner maps to the full width and height, 400 and 200, not to the last
    // pixel's index 399 and 199.
    EXPECT_EQ(track.at(8).x, 400);
    EXPECT_EQ(track.at(8).y, 200);
    // Frame 6 is lost because its marker is muted, frame 7 because it has no marker at all. Both
    // keep frame 5's position, so the muted marker's own [0.5, 0.5] is not used.
    EXPECT_EQ(track.LostFrames(), (std::vector<int>{6, 7}));
    EXPECT_EQ(track.at(7).x, 100) << "lost frames hold the last position found";
}

TEST(PointTrackForms, LostFramesBeforeAnyFoundHoldTheFirstFound) {
    PointTrack track;
    track.positions = {{0, 0, 0, true}, {7, 8, 1, false}, {0, 0, 0, true}, {9, 10, 1, false}};
    // Index 0 has nothing found before it and so takes 7,8 from the next found position. Index 2
    // takes 7,8 from the one before it, not 9,10 from the one after. Found positions stay as they
    // are.
    HoldLostPositions(track);
    EXPECT_EQ(track.positions[0].x, 7);
    EXPECT_EQ(track.positions[2].y, 8);
    EXPECT_EQ(track.positions[3].x, 9);
}

TEST(PointTrackForms, RefusesWhatIsNoTrack) {
    struct Row {
        std::string text;
        const char* message;
    };
    // The object is left open here, so that each row below closes it with its own "points" and
    // "lost". As "first" is 0, point 0 is frame 0 in the messages.
    const std::string ours =
        R"({"format": "skyfork-track", "version": 1, "width": 320, "height": 240, "first": 0, )";
    // Each row gives a text and a piece of the message it must bring. The length counts both ends:
    // frames 0 to 999999 are 1000000 frames from just two rows, since the gap between them counts
    // too.
    const Row rows[] = {
        {"  \n", "is empty"},
        {"{\"format\": ", "is not valid JSON"},
        {R"({"format": "nuke"})", "no track format known here (\"format\" is \"nuke\""},
        {R"({"format": "skyfork-track", "version": 2})", "newer than this skyfork reads"},
        {ours + R"("points": []})", "needs \"points\""},
        {ours + R"("points": [[1, 2]]})", "point 0 (frame 0) is not [x, y, confidence]"},
        {ours + R"("points": [[1, "2", 1]]})", "point 0 (frame 0) is not a number"},
        {ours + R"("points": [[1, 2, 1.5]]})", "has confidence 1.5: use 0 to 1"},
        {ours + R"("points": [[1, 2, 1]], "lost": [0]})", "marks every position as lost"},
        {ours + R"("points": [[1, 2, 1]], "lost": [3]})", "names frame 3, outside its points' frames 0-0"},
        {R"({"format": "skyfork-track", "version": 1, "width": 0, "height": 240})", "needs \"width\""},
        {"frame,x,y\n1,2,3\n1,4,5\n", "gives frame 1 twice"},
        {"1,2,3\nfour,5,6\n", "line 2 \"four,5,6\" is not frame,x,y"},
        {"1,2,inf\n", "line 1 \"1,2,inf\" is not frame,x,y"},
        {"-1,2,3\n", "line 1 \"-1,2,3\" is not frame,x,y"},
        {"frame,x,y\n", "holds no position"},
        {"0,1,1\n999999,1,1\n", "spans 1000000 frames, more than the 216000"},
        {R"({"format": "blender-markers", "width": 8, "height": 8, "markers": [{"frame": 0}]})",
         "marker 0 is not {\"frame\": N, \"co\": [x, y]}"},
    };
    for (const Row& row : rows)
        EXPECT_THAT([&] { ParsePointTrack(row.text, "t.json"); },
                    ::testing::ThrowsMessage<ValueError>(HasSubstr(row.message)))
            << row.text;
    // The name given with the text opens the message, so a user with several tracks can tell which
    // one is refused. A text of no characters is refused as well, not read as an empty track.
    EXPECT_THAT([&] { ParsePointTrack("", "shot.track"); },
                ::testing::ThrowsMessage<ValueError>(::testing::StartsWith("shot.track: ")));
}

TEST(PointTrackKeys, KeyEveryFrameAtThePositionPlusTheOffset) {
    ValueSet values(TheEffect());
    std::vector<Track> tracks;
    const PointTrack track = Sample();
    // The render's frames 11 to 14 lie inside the track's 10 to 14, so four keys are made and
    // frame 10 gets none. The lost frames come back to the caller, who can name them.
    const std::vector<int> lost = KeyPointTrack(values, tracks, values.Find("Origin"), track, 2, -1,
                                                FrameRange{11, 14}, Size{320, 240}, "--track");
    EXPECT_EQ(lost, std::vector<int>{13});
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].keys.size(), 4u);
    // Frame 13 is lost but is keyed all the same, at its held position plus the offset: 100.25 + 2
    // = 102.25 and 50.5 - 1 = 49.5.
    for (int frame = 11; frame <= 14; ++frame) {
        const Value origin = ValuesAt(values, tracks, frame).Get("Origin");
        EXPECT_EQ(origin.unit, PointUnit::Pixels);
        EXPECT_EQ(origin.x, track.at(frame).x + 2) << frame;
        EXPECT_EQ(origin.y, track.at(frame).y - 1) << frame;
    }
    // A key given afterwards nudges the tracked point on its frame alone.
    AddKeyText(values, tracks, "Origin@12=7,8");
    // Frame 12 held 102.25 from the track until the later key took its place. Frame 11 shows that
    // the neighbouring keys did not move.
    EXPECT_EQ(ValuesAt(values, tracks, 12).Get("Origin").x, 7);
    EXPECT_EQ(ValuesAt(values, tracks, 11).Get("Origin").x, track.at(11).x + 2);
}

TEST(PointTrackKeys, RefusesAnotherParameterSizeOrLength) {
    ValueSet values(TheEffect());
    const PointTrack track = Sample();
    struct Row {
        const char* param;
        FrameRange frames;
        Size layer;
        const char* message;
    };
    // Each row fits but for one thing: the parameter's kind, the frame size or the length. The
    // last render, 12 to 20, overlaps the track's 10 to 14 on frames 12 to 14, and the advice
    // names that overlap, not the whole track.
    const Row rows[] = {
        {"Glow Radius", {10, 14}, {320, 240}, "\"Glow Radius\" is a fixed, and a track moves a point"},
        {"Origin", {10, 14}, {640, 480}, "was tracked on 320x240 frames and the render's are 640x480"},
        {"Origin",
         {0, 14},
         {320, 240},
         "holds frames 10-14 and the render is 0-14; track every rendered frame "
         "or render --frames 10-14"},
        {"Origin", {12, 20}, {320, 240}, "or render --frames 12-14"},
    };
    for (const Row& row : rows) {
        // Tracks start empty for each row, so the check after the refusal speaks for this row
        // alone.
        std::vector<Track> tracks;
        EXPECT_THAT(
            [&] {
                KeyPointTrack(values, tracks, values.Find(row.param), track, 0, 0, row.frames, row.layer,
                              "--track \"x=t.json\"");
            },
            ::testing::ThrowsMessage<ValueError>(
                ::testing::AllOf(::testing::StartsWith("--track \"x=t.json\": "), HasSubstr(row.message))))
            << row.message;
        // A refusal must come before anything is added, or the caller would be left with a
        // half-keyed point.
        EXPECT_TRUE(tracks.empty());
    }
    // A CSV knows no size: it keys any frame of its length.
    PointTrack csv = track;
    // The default size has width 0, so the 1920x1080 render below is not held against the 320x240
    // of the sample. The length still has to cover the render.
    csv.size = Size{};
    std::vector<Track> tracks;
    KeyPointTrack(values, tracks, values.Find("Origin"), csv, 0, 0, FrameRange{10, 14}, Size{1920, 1080},
                  "t");
    EXPECT_EQ(tracks.size(), 1u);
}

TEST(PointTrackKeys, FramesTextNamesRunsThenCountsTheRest) {
    EXPECT_EQ(FramesText({3}), "3");
    EXPECT_EQ(FramesText({3, 4, 5, 9, 11, 12}), "3-5, 9, 11-12");
    // Even numbers have no neighbours to join, so each is a run of its own. Eight are named, 0 to
    // 14, and 20 - 8 = 12 are counted.
    std::vector<int> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(i * 2);
    EXPECT_EQ(FramesText(many), "0, 2, 4, 6, 8, 10, 12, 14 and 12 more");
}

}  // namespace
}  // namespace skyfork::standalone
