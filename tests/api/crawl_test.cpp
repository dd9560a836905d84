// The crawl shorthand: the two keys it stands for, and its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/effect.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// The second key is the set state plus rate times duration: 48 frames at 24 fps are 2 s, so 10 +
// 1.2 * 2 = 12.4. Frame 24 lies halfway between the keys and reads 11.2.
TEST(Crawl, IsTwoKeysFromTheSetStateAtTheRate) {
    ValueSet values(TheEffect());
    values.Set("Conductivity State", "10");
    std::vector<Track> tracks;
    AddCrawl(values, tracks, 1.2, 24, 0, 48);  // 2 s at 24 fps
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].index, values.Find("Conductivity State"));
    ASSERT_EQ(tracks[0].keys.size(), 2u);
    EXPECT_EQ(tracks[0].keys[0].frame, 0);
    EXPECT_DOUBLE_EQ(tracks[0].keys[0].value.number, 10);
    EXPECT_EQ(tracks[0].keys[1].frame, 48);
    EXPECT_DOUBLE_EQ(tracks[0].keys[1].value.number, 12.4);
    EXPECT_DOUBLE_EQ(ValuesAt(values, tracks, 24).Get("Conductivity State").number, 11.2);
    // A range that does not start at 0 starts from the set state all the same.
    std::vector<Track> later;
    // Only the length of the range counts: 130 - 100 = 30 frames at 30 fps is 1 s, so a rate of -6
    // takes 10 down to 4.
    AddCrawl(values, later, -6, 30, 100, 130);
    EXPECT_DOUBLE_EQ(ValuesAt(values, later, 100).Get("Conductivity State").number, 10);
    EXPECT_DOUBLE_EQ(ValuesAt(values, later, 130).Get("Conductivity State").number, 4);
}

TEST(Crawl, RefusesKeysBesideItAndLeavingTheRange) {
    ValueSet values(TheEffect());
    std::vector<Track> keyed;
    // One key on the same parameter is enough to conflict, wherever its frame lies in the crawl's
    // range.
    AddKeyText(values, keyed, "Conductivity State@0=3");
    EXPECT_THAT([&] { AddCrawl(values, keyed, 1, 24, 0, 10); },
                ::testing::ThrowsMessage<ValueError>(HasSubstr("keys of \"Conductivity State\" both given")));
    std::vector<Track> tracks;
    // The state is still at its default of 0, so one second at -1 would end at -1, below the
    // range.
    EXPECT_THAT([&] { AddCrawl(values, tracks, -1, 24, 0, 24); },
                ::testing::ThrowsMessage<ValueError>(HasSubstr("from 0 to -1, outside 0 to 32767")));
    // A refused crawl must not leave an empty or half-filled track behind.
    EXPECT_TRUE(tracks.empty());
}

}  // namespace
}  // namespace skyfork::standalone
