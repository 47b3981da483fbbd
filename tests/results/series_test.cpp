// Points series over constructed results: reading series files, a whole
// short series committed event by event, round ranks with their tie rules,
// the table of the series screen, the grid of later events, and the
// standings file written and read back, damaged files included.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/datafile.h"
#include "core/settings.h"
#include "race/results.h"
#include "race/series.h"
#include "support/six_gate_race.h"
#include "track/catalogue.h"

namespace
{
// 40 race points 10 8 6 4 0 ..., 40 round points `close` 15 10 5 0 ...
std::string points(int close)
{
    std::string t = "10 8 6 4";
    for (int i = 4; i < 40; i++)
        t += " 0";
    // `close` is what the first of a round gets; cup_text gives 0 to events that leave the round
    // open.
    t += "\n" + std::to_string(close) + " 15 10 5";
    for (int i = 4; i < 40; i++)
        t += " 0";
    return t + "\n";
}

// Three robots and four events; every second event closes a round.
std::string cup_text()
{
    return "\"Summer Cup\"\n3 Amateur\n20 21 22\n4\n"
           "\"Round 1a\" testtrack 0 3\n" +
           points(0) + "Round1b testtrack 5 2\n" + points(20) + "\"Round 2a\" other 0 3\n" + points(0) +
           "\"Round 2b\" \"testtrack\" 0 4\n" + points(20);
}

// Adds directories of its own, a catalogue of two tracks and an empty series list to RaceFixture.
// A series at list[0] is raced by marking an event as running with enter and then committing a
// race, which stores the places and ends the event.
class SeriesFixture : public RaceFixture
{
  protected:
    // The base goes first, and the roots are reset only after both variables are set, so that
    // roots(0) names the new home.
    void SetUp() override
    {
        RaceFixture::SetUp();
        home = std::filesystem::temp_directory_path() / ("trialto_series_" + std::to_string(getpid()));
        std::filesystem::create_directories(home + "/home");
        std::filesystem::create_directories(home + "/data");
        setenv("XDG_DATA_HOME", (home + "/home").c_str(), 1);
        setenv("QZ_HOME", (home + "/data").c_str(), 1);
        reset_data_roots();
        std::filesystem::create_directories(roots(0));
        // Events refer to a track by its index here, so other is 0 and testtrack 1; a name outside
        // the list makes a series file fail to parse.
        track_catalogue.dirs = {"other", "testtrack"};
        track_catalogue.names = {"Other", "Test Track"};
        series_state = SeriesState{};
        set_text(settings.setup.number, "999");
    }
    void TearDown() override
    {
        free_index();
        unsetenv("XDG_DATA_HOME");
        unsetenv("QZ_HOME");
        reset_data_roots();
        std::filesystem::remove_all(home);
        track_catalogue = TrackCatalogue{};
        series_state = SeriesState{};
        RaceFixture::TearDown();
    }
    // The name of the standings file is made from the file name given here. A text that fails to
    // parse is reported, but the test goes on.
    Series parsed(const std::string &text)
    {
        Series s;
        std::string error;
        EXPECT_TRUE(parse_series_text(text.data(), text.size(), "cup.series", &s, &error)) << error;
        return s;
    }
    // A race over in this order of numbers ("999" the player), then committed.
    void commit_final(const std::vector<const char *> &order)
    {
        for (RaceSlot &s : race.slots)
            s.bike = nullptr;
        race.final_count = 0;
        for (const char *number : order) {
            // Slots follow the finishing order, so the first number of the list sits in slot 0 and
            // is the winner.
            int slot = race.final_count;
            bool player = std::string(number) == "999";
            rider(slot, number, {}, player ? slot_local : slot_robot);
            race.final_results[race.final_count++] = {slot, 0, 0, 0, 0};
        }
        // The flag makes the commit go by final_results; without it the order comes from
        // race.standings, as when an event is left early. It is put back below so that the next
        // race starts open.
        race.results_final = true;
        commit_series_result();
        race.results_final = false;
    }
    // Marks the event as running without loading its track; the series is the one at list[0].
    void enter(int event)
    {
        series_state.running_series = 0;
        series_state.running_event = event;
    }
    // A file that is not there reads as an empty string.
    std::string read_home(const std::string &name)
    {
        std::ifstream in(std::string(roots(0)) + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> column(const SeriesTable &t, int cell)
    {
        std::vector<std::string> out;
        for (const SeriesTableRow &r : t.rows)
            out.push_back(cell < 0 ? r.number : r.cells[cell]);
        return out;
    }
    std::string home;
};

TEST_F(SeriesFixture, ReadsNameFieldSkillAndEvents)
{
    Series s = parsed(cup_text());
    EXPECT_EQ(s.name, "Summer Cup");
    EXPECT_EQ(s.standings_file, "@cup.series_standings");
    EXPECT_EQ(s.rider_count, 3);
    EXPECT_EQ(s.rider_numbers[2], 22);
    EXPECT_EQ(s.skill, series_amateur);
    ASSERT_EQ(s.events.size(), 4u);
    EXPECT_EQ(s.events[1].name, "Round1b");
    EXPECT_EQ(s.events[1].minutes, 5);
    EXPECT_EQ(s.events[1].laps, 2);
    EXPECT_EQ(s.events[2].track, 0);
    EXPECT_EQ(s.events[3].track_dir, "testtrack");
    EXPECT_EQ(s.events[1].round_points[0], 20);
    EXPECT_EQ(s.events[1].race_points[3], 4);
    EXPECT_EQ(s.events[1].race_points[40], 0);
    EXPECT_EQ(s.events_completed, 0);

    // Only the exact spellings Novice and Amateur change the skill; the other words here, novice
    // included, give expert. A file with no riders and no events is still valid.
    const struct {
        const char *word;
        int skill;
    } skills[] = {{"Novice", series_novice}, {"Amateur", series_amateur}, {"Expert", series_expert},
                  {"expert", series_expert}, {"novice", series_expert},   {"Pro", series_expert}};
    for (const auto &c : skills) {
        std::string text = "Cup 0 " + std::string(c.word) + " 0";
        EXPECT_EQ(parsed(text).skill, c.skill) << c.word;
    }
}

TEST_F(SeriesFixture, MalformedFilesAreRefusedWithAReason)
{
    std::string good = cup_text();
    std::string short_points = "Cup 0 Expert 1 Ev testtrack 0 3 " + points(0);
    // Takes the last zero, its space and the line break off, which leaves 39 of the 40 round
    // points.
    short_points.resize(short_points.size() - 3);
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no rider count", "\"Cup\""},
        {"160 riders", "Cup 160 Expert"},
        {"negative rider count", "Cup -1 Expert 0"},
        {"fewer numbers than riders", "Cup 3 Expert 20 21"},
        {"a negative number", "Cup 1 Expert -5 0"},
        {"no event count", "Cup 1 Expert 20"},
        {"an event missing", "Cup 0 Expert 2 Ev testtrack 0 3 " + points(0)},
        {"a track not installed", "Cup 0 Expert 1 Ev nowhere 0 3 " + points(0)},
        {"points cut short", short_points},
        {"an unclosed quote", "\"Cup 0 Expert 0"},
        {"truncated in the middle", good.substr(0, good.size() / 2)},
        {"a number too big", "Cup 0 Expert 99999999999999999999"},
    };
    for (const auto &c : cases) {
        Series s;
        std::string error;
        EXPECT_FALSE(parse_series_text(c.text.data(), c.text.size(), "bad.series", &s, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(SeriesFixture, AWholeSeriesEventByEvent)
{
    series_state.list.push_back(parsed(cup_text()));
    Series &s = series_state.list[0];
    int lineup[slot_count];
    ASSERT_TRUE(series_lineup(s, lineup));
    // A robot stands in the lineup as 1000 plus his number, so 20 becomes 1020.
    EXPECT_EQ(lineup[0], 1020);
    EXPECT_EQ(lineup[2], 1022);
    EXPECT_EQ(lineup[3], lineup_human) << "the player after the field";
    EXPECT_EQ(lineup[4], lineup_empty);

    enter(0);
    commit_final({"999", "21", "20", "22"});
    EXPECT_EQ(series_state.running_event, -1);
    commit_final({"20", "21", "22", "999"}); // nothing runs: not committed
    ASSERT_EQ(s.events_completed, 1);
    // Places count from 0 and are stored by rider, in file order with the player last: 20 came
    // third, so his entry is 2.
    EXPECT_EQ(std::vector<int>(s.events[0].place, s.events[0].place + 4), (std::vector<int>{2, 1, 3, 0}));

    // The grid reversed: the previous winner takes the last place of the table.
    ASSERT_TRUE(series_lineup(s, lineup));
    // The four starters take slots 6, 8, 10 and 12 in this order; 22 was last and gets 6, the
    // player won and gets 12.
    EXPECT_EQ(lineup[6], 1022);
    EXPECT_EQ(lineup[8], 1020);
    EXPECT_EQ(lineup[10], 1021);
    EXPECT_EQ(lineup[12], lineup_human);
    EXPECT_EQ(lineup[0], lineup_empty);

    enter(1);
    // After this event 20 has 6 + 10 points, 21 has 8 + 8 and the player 10 + 6, while 22 has 4 +
    // 4.
    commit_final({"20", "21", "999", "22"});
    // Round 1: 20, 21 and the player tie on 16 points; this event's places decide.
    EXPECT_EQ(std::vector<int>(s.events[1].round_rank, s.events[1].round_rank + 4), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(series_heading(s), "Next Event: Round 2a");

    enter(2);
    // 33 takes no place away from the others: 21 comes in fifth here and is stored as fourth.
    commit_final({"22", "999", "20", "33", "21"}); // 33 rides outside the series
    SeriesTable t = series_standings(s, 0);
    EXPECT_EQ(t.header, (std::vector<std::string>{"No.", "Rd 1", "Rd 2", "Total"}));
    EXPECT_EQ(column(t, -1), (std::vector<std::string>{"20", "21", "999", "22"}));
    // A closed round shows its points and the places in its events, counted from 1. Round 2 is
    // still open: a dash for the points and nothing after the hyphen for the event to come.
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"20 (3-1)", "15 (2-2)", "10 (1-3)", "5 (4-4)"}));
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"- (3-)", "- (4-)", "- (2-)", "- (1-)"}));
    EXPECT_TRUE(t.rows[2].player);

    // Quitting the last event: robots placed in standings order, the player
    // who had not finished gets no place.
    enter(3);
    for (RaceSlot &r : race.slots)
        r.bike = nullptr;
    rider(0, "999", steady(3, start + 10 * second, 10 * second), slot_local);
    rider(1, "22", two_laps(0));
    rider(2, "21", two_laps(second));
    rider(3, "20", two_laps(2 * second));
    race.standings_count = 4;
    // results_final is false, so these standings count. The player leads them but has only three
    // gates and is passed over, which moves 22 up to place 0; the player's 3 is the rider count,
    // the value for no place.
    for (int i = 0; i < 4; i++)
        race.standings[i] = {i, 0, 0, 0, 0};
    commit_series_result();
    EXPECT_EQ(std::vector<int>(s.events[3].place, s.events[3].place + 4), (std::vector<int>{2, 1, 0, 3}));
    t = series_standings(s, 0);
    // 20 and 21 both score 12 in round 2; 21 was ahead in its last event and gets 15 points to 10.
    // That makes 15 + 15 for 21 and 20 + 10 for 20.
    EXPECT_EQ(column(t, -1), (std::vector<std::string>{"21", "20", "22", "999"})) << "30-30 tie: round 2's rank";
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"15 (4-2)", "10 (3-3)", "20 (1-1)", "5 (2-4)"}));
    EXPECT_EQ(t.rows[0].total, 30);
    EXPECT_EQ(series_total(s, 3), 15);
    EXPECT_EQ(series_heading(s), "Summer Cup Final Standings");
    EXPECT_FALSE(series_lineup(s, lineup)) << "no event left";
    EXPECT_FALSE(series_event_pending(0, false));

    EXPECT_EQ(read_home("cup.series_standings"), "3 2 4 1 \n1 2 4 3 \n3 4 1 2 \n3 2 1 4 \n");
}

TEST_F(SeriesFixture, PlayerWhoCutPlacesOnlyWhenTheRaceIsOver)
{
    series_state.list.push_back(parsed(cup_text()));
    Series &s = series_state.list[0];
    std::vector<int> cut = two_laps(0);
    cut[8] = -1; // through gates 7 to 9 in the field's time: a second's penalty
    for (bool final : {false, true}) {
        // Counts no event as done, so the second pass fills the first event again.
        s.events_completed = 0;
        rider(0, "999", cut, slot_local);
        rider(1, "20", two_laps(second));
        update_standings();
        ASSERT_TRUE(race.results_final);
        ASSERT_TRUE(is_finished(0));
        // update_standings ends the race in both passes; clearing the flag turns the first into an
        // event left early. When the race is over the player has 120 + 1 = 121 s, level with 20,
        // and the lower slot puts him first.
        race.results_final = final;
        enter(0);
        commit_series_result();
        EXPECT_EQ(s.events[0].place[3], final ? 0 : 3) << (final ? "race over" : "left early");
        race.results_final = false;
    }
}

TEST_F(SeriesFixture, RoundRanksBreakTiesByPlaceThenIndex)
{
    // Two riders; one event per round.
    std::string text = "Duel 1 Expert 5 2 A testtrack 0 1 " + points(20) + "B testtrack 0 1 " + points(20);
    Series s = parsed(text);
    // Makes the sums of the first event 5 and 5, so the tie rules have to decide; the second event
    // keeps 10 and 8.
    s.events[0].race_points[0] = s.events[0].race_points[1] = 5; // both places score alike
    const struct {
        int place0[2], place1[2];
        int rank0[2], rank1[2];
    } cases[] = {
        {{0, 1}, {1, 0}, {0, 1}, {1, 0}}, // equal sums: this event's better place
        {{1, 1}, {0, 1}, {0, 1}, {0, 1}}, // equal places as well: the lower index
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 2; i++)
            s.events[0].place[i] = c.place0[i], s.events[1].place[i] = c.place1[i];
        s.events_completed = 2;
        rank_rounds(&s);
        EXPECT_EQ(s.events[0].round_rank[0], c.rank0[0]);
        EXPECT_EQ(s.events[0].round_rank[1], c.rank0[1]);
        EXPECT_EQ(s.events[1].round_rank[0], c.rank1[0]);
        EXPECT_EQ(s.events[1].round_rank[1], c.rank1[1]);
    }
}

TEST_F(SeriesFixture, BigFieldGridAndCellsOfLongerRounds)
{
    std::string field = "Big 20 Expert";
    for (int i = 0; i < 20; i++)
        field += " " + std::to_string(40 + i);
    Series s = parsed(field + " 3 A testtrack 0 1 " + points(0) + "B testtrack 0 1 " + points(0) + "C testtrack 0 1 " +
                      points(20));
    for (int i = 0; i <= 20; i++)
        s.events[0].place[i] = 20 - i; // the player won, rider 0 was last
    s.events_completed = 1;
    int lineup[slot_count];
    ASSERT_TRUE(series_lineup(s, lineup));
    EXPECT_EQ(lineup[10], 1040) << "the last of the previous event starts first";
    EXPECT_EQ(lineup[9], 1041);
    EXPECT_EQ(lineup[20], lineup_human) << "the 21st entry of the big table";
    EXPECT_EQ(series_standings(s, 0).rows[0].cells[0], "-");
    s.events_completed = 3;
    for (int i = 0; i <= 20; i++)
        s.events[1].place[i] = s.events[2].place[i] = i;
    rank_rounds(&s);
    SeriesTable t = series_standings(s, 0);
    // Rider 0 now has places 20, 0 and 0, that is 0 + 10 + 10 points, ahead of rider 1 with 0 + 8
    // + 8.
    EXPECT_EQ(t.rows[0].number, "40");
    EXPECT_EQ(t.rows[0].cells[0], "20 (21-1-1)");
}

TEST_F(SeriesFixture, StandingsFileRoundTripAndDamage)
{
    std::filesystem::path data = home + "/data";
    std::ofstream(data / "cup.series") << cup_text();
    std::ofstream(data / "broken.series") << "\"Broken\" 2 Expert 20";
    // The stream closes at the end of the statement, so the text is on disk before
    // read_series_files looks for it. Four numbers make a group here, three robots and the player.
    std::ofstream(std::string(roots(0)) + "cup.series_standings") << "3 2 4 1\n1 2 4 3\n3 4 1";
    read_series_files();
    ASSERT_EQ(series_state.list.size(), 1u) << "the broken file is left out";
    Series &s = series_state.list[0];
    EXPECT_EQ(s.events_completed, 2) << "the incomplete third group ends the reading";
    // The file holds only places; the ranks are worked out again on reading.
    EXPECT_EQ(s.events[1].round_rank[0], 0);
    EXPECT_EQ(standings_file_text(s), "3 2 4 1 \n1 2 4 3 \n");

    // Places run from 1 to 4, and 4 also stands for no place. Reading stops at the first bad group
    // and keeps those before it; a fifth group has no event and is ignored.
    const struct {
        const char *text;
        int completed;
    } damaged[] = {
        {"", 0},
        {"3 2 4 1 \n1 2 4 3 \n3 4 1 2 \n3 2 1 4 \n9 9 9 9\n", 4},
        {"3 2 4 1 \n1 2 4 5 \n", 1}, // a place past "no place"
        {"0 2 4 1 \n", 0},
        {"3 2 x 1 \n", 0},
        {"-3 2 4 1 \n", 0},
    };
    for (const auto &c : damaged) {
        parse_standings_text(c.text, strlen(c.text), &s);
        EXPECT_EQ(s.events_completed, c.completed) << c.text;
    }
    s.events_completed = 2;
    ASSERT_TRUE(write_standings_file(s));
    Series back = s;
    std::string written = read_home("cup.series_standings");
    parse_standings_text(written.data(), written.size(), &back);
    EXPECT_EQ(standings_file_text(back), written);
    EXPECT_FALSE(std::filesystem::exists(std::string(roots(0)) + "cup.series_standings.partial"));
}

TEST_F(SeriesFixture, CommittedOnceWhetherTheRaceEndsOrIsReset)
{
    std::filesystem::path data = home + "/data";
    std::ofstream(data / "cup.series") << cup_text();
    // The hook is global and is called below after init_results, so the earlier one is kept and
    // put back at the end for later tests.
    auto before = seams.shutdown_subsystems;
    init_results();
    ASSERT_EQ(series_state.list.size(), 1u);
    Series &s = series_state.list[0];
    EXPECT_TRUE(series_event_pending(0, true));
    enter(0);
    EXPECT_FALSE(series_event_pending(0, true)) << "the running series is not entered again";
    EXPECT_TRUE(series_event_pending(0, false)) << "but may be practised";
    series_state.banner = "Round 1a";
    rider(0, "20", two_laps(0));
    rider(1, "999", two_laps(second), slot_local);
    update_standings(); // the race ends: results file and commit
    ASSERT_TRUE(race.results_final);
    // The commit at the finish ended the running event, so neither this call nor the shutdown
    // stores it again.
    race_seams.commit_series(); // the next reset
    seams.shutdown_subsystems();
    EXPECT_EQ(s.events_completed, 1);
    EXPECT_EQ(series_state.banner, "");
    // 20 won and the player came second; 21 and 22 did not ride and get 4, no place.
    EXPECT_EQ(read_home("cup.series_standings"), "1 4 4 2 \n");
    EXPECT_NE(read_home("results.txt").find("  20 |"), std::string::npos);
    reset_series_points(0);
    EXPECT_EQ(s.events_completed, 0);
    seams.shutdown_subsystems = before;
}
} // namespace
