// The points-series pages of the menus without a window: the list of series
// a page of 20 at a time, and the series screen whose items start, practise
// and reset the series chosen.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/menu.h"
#include "race/series.h"
#include "session/session.h"
#include "ui/menu_pages.h"

namespace
{
// Holds the enter flag of each call in order: true for an entered event, false for a practised
// one.
std::vector<bool> starts; // the events started, entered or practised

// Takes the place of the real start so that no race is loaded. It reports success and drops the
// index, so the tests see how an event was started but not for which series.
bool record_start(int, bool enter)
{
    starts.push_back(enter);
    return true;
}

// The menu and the series live in globals, so SetUp builds them afresh and each test begins on the
// first page of the list.
class SeriesMenus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = App{};
        menu = Menu{};
        series_state = SeriesState{};
        starts.clear();
        // 23 series of two events, none ridden yet.
        for (int i = 0; i < 23; i++) {
            // A name's place here must match its place in series_state.list, since choosing
            // "Series 21" is expected to select index 21.
            menu.lists.series_names.push_back("Series " + std::to_string(i));
            Series s{};
            s.name = menu.lists.series_names.back();
            // With two events, events_completed 1 leaves one to ride and 2 leaves none.
            s.events.resize(2);
            series_state.list.push_back(s);
        }
        menu_series_event = record_start;
        open_menu_page(menu_series);
    }
    void TearDown() override
    {
        menu = Menu{};
        series_state = SeriesState{};
        // Puts back a handler that calls the real functions, or record_start would stay in use
        // after these tests.
        menu_series_event = [](int index, bool enter) {
            return enter ? enter_next_event(index) : practice_next_event(index);
        };
    }
    std::vector<std::string> labels()
    {
        sync_menu_page();
        std::vector<std::string> out;
        for (const MenuItem &item : menu.page.items)
            out.push_back(item.label);
        return out;
    }
    // Runs the action of the first item with this label; a label that is not on the page fails the
    // test.
    void choose(const std::string &label)
    {
        sync_menu_page();
        for (MenuItem &item : menu.page.items)
            if (item.label == label) {
                item.action();
                // The action can open another page, so the loop over the items must not go on
                // after it.
                return;
            }
        ADD_FAILURE() << "no item " << label << " on page " << app.menu_page;
    }
};

TEST_F(SeriesMenus, ListPagesOfTwentyAndChoosingOpensTheSeriesScreen)
{
    std::vector<std::string> first = labels();
    // The way back, 20 series and Next Page make 22.
    ASSERT_EQ(first.size(), 22u);
    EXPECT_EQ(first.front(), "Back to Main Menu");
    EXPECT_EQ(first[1], "Series 0");
    EXPECT_EQ(first.back(), "Next Page") << "no Prev Page on the first page";
    choose("Next Page");
    // 23 series leave three for the second page, and no Next Page after them.
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"Back to Main Menu", "Prev Page", "Series 20", "Series 21", "Series 22"}));
    choose("Series 21");
    EXPECT_EQ(series_state.selected, 21);
    EXPECT_EQ(app.menu_page, menu_series_screen);
    sync_menu_page();
    EXPECT_EQ(menu.page.title, "Series 21");
    choose("Back to Points Series List");
    EXPECT_EQ(app.menu_page, menu_series);
    EXPECT_EQ(labels()[1], "Prev Page") << "the list stays on its page";
}

TEST_F(SeriesMenus, SeriesScreenStartsPractisesAndResets)
{
    // Selects the series directly, without going through the list.
    series_state.selected = 2;
    open_menu_page(menu_series_screen);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Back to Points Series List", "Enter Next Event",
                                                  "Practice Next Event", "Reset Points"}));
    series_state.list[2].events_completed = 2; // every event done
    choose("Enter Next Event");
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(app.menu_page, menu_series_screen);
    series_state.list[2].events_completed = 1;
    choose("Enter Next Event");
    EXPECT_EQ(app.menu_page, -1) << "the menu closes for the race";
    // The start above closed the menu, so the page has to be opened again.
    open_menu_page(menu_series_screen);
    choose("Practice Next Event");
    EXPECT_EQ(starts, (std::vector<bool>{true, false}));
    open_menu_page(menu_series_screen);
    // Gives a neighbour some progress, so that a reset of more than the chosen series would show.
    series_state.list[3].events_completed = 1;
    choose("Reset Points");
    EXPECT_EQ(series_state.list[2].events_completed, 0);
    EXPECT_EQ(series_state.list[3].events_completed, 1) << "only the series chosen";
}
} // namespace
