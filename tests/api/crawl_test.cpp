// The crawl shorthand: the two keys it stands for, and its refusals.
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/crawl.h"
#include "skyfork/standalone/effect.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

// Two keys are enough because the values between them run in a straight line: frame 24 reads 11.2,
// halfway from 10 to 12.4.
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
    // 30 frames at 30 fps are one second, so a rate of -6 takes 10 down to 4. The start at frame
    // 100 must not count as time already passed.
    AddCrawl(values, later, -6, 30, 100, 130);
    EXPECT_DOUBLE_EQ(ValuesAt(values, later, 100).Get("Conductivity State").number, 10);
    EXPECT_DOUBLE_EQ(ValuesAt(values, later, 130).Get("Conductivity State").number, 4);
}

TEST(Crawl, RefusesKeysBesideItAndLeavingTheRange) {
    ValueSet values(TheEffect());
    std::vector<Track> keyed;
    AddKeyText(values, keyed, "Conductivity State@0=3");
    EXPECT_THAT([&] { AddCrawl(values, keyed, 1, 24, 0, 10); },
                ::testing::ThrowsMessage<ValueError>(HasSubstr("keys of \"Conductivity State\" both given")));
    std::vector<Track> tracks;
    // One second at -1 would end below the range. The crawl made of keys refuses this, whereas
    // CrawlState, tested below, wraps around.
    EXPECT_THAT([&] { AddCrawl(values, tracks, -1, 24, 0, 24); },
                ::testing::ThrowsMessage<ValueError>(HasSubstr("from 0 to -1, outside 0 to 32767")));
    // A refused crawl must not leave a track or a first key behind.
    EXPECT_TRUE(tracks.empty());
}

// By a host's clock: the state moves by rate x seconds and wraps around at
// either end of its range rather than sticking there.
TEST(Crawl, ByTheHostsClockWrapsAroundTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double base, rate, seconds, expected;
        const char* why;
    };
    // The wrap is by the width of the range, 32767, not by a count of whole states: 7.5 + 32760 is
    // 32767.5 and comes back as 0.5, and 2 - 5 is -3 and comes back as 32764.
    const Row rows[] = {
        {10, 1.2, 2, 12.4, "rate x seconds on from the set state"},
        {10, 0, 1e9, 10, "no rate, no crawl"},
        {7.5, 3276, 10, 7.5 + 32760 - 32767, "past the top it starts again from the bottom"},
        {2, -1, 5, 32767 - 3, "below the bottom it comes back from the top"},
        {10, 24, inf, 10, "a time that is not finite counts as 0"},
        {10, 24, nan, 10, "nor a NaN"},
        {10, 24, 1e308, 10, "a state that overflows stays at the set state"},
    };
    for (const Row& row : rows) {
        // Each row is tried on the bare function and then through ApplyCrawl on a value set, so
        // the two must agree. The first is handed the range, while the second has to get it from
        // the effect.
        EXPECT_DOUBLE_EQ(CrawlState(row.base, row.rate, row.seconds, 0, 32767), row.expected) << row.why;
        ValueSet values(TheEffect());
        values.Set(params::kConductivityState.index, Value{row.base});
        ApplyCrawl(values, row.rate, row.seconds);
        EXPECT_DOUBLE_EQ(values.Get("Conductivity State").number, row.expected) << row.why;
    }
    // A range of no width gives nothing to wrap by, so the result is its single state even though
    // the base of 5 lies outside it.
    EXPECT_EQ(CrawlState(5, 1, 1, 3, 3), 3) << "an empty range holds its one state";
}

}  // namespace
}  // namespace skyfork::standalone
