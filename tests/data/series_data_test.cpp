// The points series shipped in the generated data, read as the game reads
// them at start-up: both are there and every event rides an installed track.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "race/series.h"
#include "support/game_data_home.h"
#include "tools/mkdata/course.h"
#include "track/catalogue.h"

TEST(ShippedSeries, OneOutdoorAndOneMixedWithTheStadiumAreReadable)
{
    // Checked before the temporary home is entered, so a skipped run has nothing to undo.
    if (!game_data_built())
        GTEST_SKIP() << "build the game_data target first";
    std::string home = enter_game_data_home("series");
    // The tracks are scanned before the series are read, the order the game uses; the events are
    // then checked for a track index that is not negative.
    ASSERT_GE(scan_tracks(), 2);
    read_series_files();
    std::set<std::string> stadium;
    for (const CourseDef &d : course_definitions())
        if (d.stadium)
            stadium.insert(d.dir);

    ASSERT_EQ(series_state.list.size(), 2u);
    for (const Series &s : series_state.list) {
        SCOPED_TRACE(s.file);
        EXPECT_GE(s.rider_count, 10);
        ASSERT_GE(s.events.size(), 4u);
        int in_stadium = 0;
        for (const SeriesEvent &e : s.events) {
            EXPECT_GE(e.track, 0) << e.track_dir;
            EXPECT_GT(e.laps, 0);
            EXPECT_EQ(e.race_points[0], 25);
            in_stadium += stadium.count(e.track_dir) > 0;
        }
        EXPECT_NE(s.events.back().round_points[0], 0) << "the last event gives no round points";
        if (s.file == "series/outdoor.series")
            EXPECT_EQ(in_stadium, 0);
        else
            EXPECT_TRUE(in_stadium > 0 && in_stadium < (int)s.events.size());
    }
    // Replaces the global state with an empty one, so the series read here do not stay behind for
    // later tests.
    series_state = {};
    leave_game_data_home(home);
}
