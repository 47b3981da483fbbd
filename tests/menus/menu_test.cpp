// The menus without a window: pages and their labels, the selection, the
// widgets' keys (choices wrap and search, numbers clamp, text fields,
// bindings that wait for a key or an axis) and the actions that start races.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/menu.h"
#include "core/settings.h"
#include "net/client.h"
#include "platform/platform.h"
#include "race/race.h"
#include "replay/demo.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "ui/main_loop.h"
#include "ui/menu_pages.h"

namespace
{

// The arguments of one race start, as record_reset received them. The gates stay empty when the
// caller passed no lineup.
struct ResetCall {
    bool with_lineup;
    std::vector<int> gates; // the first 40 lineup entries
    bool play_demo, record;
    int time_limit_ticks, laps, skill;
};

std::vector<ResetCall> resets; // the races the pages started

// Takes the place of reset_race behind menu_reset_race, so pages can start races without a world
// or bikes. It copies the gates, because the caller's array may change after the call, and it
// reports success for each start.
bool record_reset(const int *lineup, bool play, bool record, int ticks, int laps, int skill)
{
    ResetCall c{lineup != nullptr, {}, play, record, ticks, laps, skill};
    if (lineup)
        c.gates.assign(lineup, lineup + start_gate_count);
    resets.push_back(c);
    return true;
}

// Gives each test fresh global state with the main menu open. The menu code works on globals
// (settings, app, menu, fixed_keys, race), so whatever a test changes outside the ones SetUp
// resets must be put back by TearDown or by the test itself.
class Menus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The globals are cleared before open_menu_page, so the first page is opened on default
        // settings rather than on what the previous test left.
        settings = Settings{};
        app = App{};
        menu = Menu{};
        resets.clear();
        reset_bindings();
        reset_fixed_keys();
        name_fixed_keys(nullptr);
        // Set after the two calls above so that neither can overwrite it.
        fixed_keys.cursor_left = event_mouse_left; // the pointer's buttons need a window to be named
        menu_reset_race = record_reset;
        open_menu_page(menu_main);
    }
    // Puts back the hooks and the connection state that single tests replace.
    void TearDown() override
    {
        menu_reset_race = reset_race;
        // The axis test installs callbacks that refer to its local variables. Those are gone once
        // its body returns, so the callbacks must be replaced before anything calls them again.
        capture_axes = window_capture_axes();
        client_send_seam = nullptr;
        reset_connection();
        demo_playback_choice.clear();
    }

    // Goes straight to menu_key and so skips handle_event. Tests about Escape or about which
    // events a capture accepts call handle_event themselves.
    void press(int key) { menu_key(key); }
    // Sends the text one character at a time, as separate key presses.
    void type(const char *text)
    {
        for (const char *c = text; *c; c++)
            press(*c);
    }
    // Selects the item with this label on the open page.
    MenuItem &select(const std::string &label)
    {
        // Syncing first makes the items belong to the page that is open now. The selection is then
        // set directly, without key presses. The returned reference points into menu.page.items
        // and is good only until that vector is rebuilt.
        sync_menu_page();
        for (size_t i = 0; i < menu.page.items.size(); i++) {
            if (menu.page.items[i].label == label) {
                menu.selected = (int)i;
                return menu.page.items[i];
            }
        }
        ADD_FAILURE() << "no item " << label << " on page " << app.menu_page;
        // A missing label marks the test as failed but does not stop it, so the caller still needs
        // a real item to refer to.
        static MenuItem none;
        return none;
    }
    std::vector<std::string> labels()
    {
        sync_menu_page();
        std::vector<std::string> out;
        for (const MenuItem &item : menu.page.items)
            out.push_back(item.label);
        return out;
    }
    const MenuItem &selected()
    {
        sync_menu_page();
        // menu.selected must be a valid index here; there is no range check.
        return menu.page.items[menu.selected];
    }
};

TEST_F(Menus, PagesCarryTheirLabelsInOrder)
{
    struct Case {
        int page;
        std::string title;
        std::vector<std::string> first_items;
    };
    // Only the start of each page is listed. An empty string is a row without a label, such as the
    // gap on the graphics page.
    const Case cases[] = {
        {menu_main,
         "Trialto",
         {"New Race", "Playback Race", "Points Series", "Time Trial", "Multiplayer", "Bike Setup",
          "Graphics/Sound Setup", "Customize Controls", "Quit"}},
        {menu_new_race,
         "New Race",
         {"Back to Main Menu", "Start", "Track", "Record Demo", "Robot Skill", "Minutes", "Laps", "Gate 1"}},
        {menu_time_trial,
         "Time Trial",
         {"Back to Main Menu", "Start", "Track", "Ghost Fade Distance", "Backing Up Aborts Attempt"}},
        {menu_bike_setup,
         "Bike Setup",
         {"Back to Main Menu", "Suspension and Gearing", "Advanced Stability Setup", "Bike", "Name", "Number",
          "Riding Gear", "Helmet", "Bike Graphics", "Wheel Graphics", "Stability", "Auto Clutch RPMs"}},
        {menu_suspension, "Suspension and Gearing", {"Back to Bike Setup Menu", "Fork High Speed Compression Damping"}},
        {menu_stability, "Advanced Stability Setup", {"Back to Bike Setup Menu", "Leveling", "Roll Damping"}},
        {menu_controls,
         "Customize Controls",
         {"Back to Main Menu",
          "Throttle",
          "Front Brake",
          "Rear Brake",
          "Left",
          "Right",
          "Clutch",
          "Upshift",
          "Downshift",
          "Sit/Dab",
          "Back up",
          "Lean Forward",
          "Lean Backward",
          "Pause",
          "Step",
          "Rewind",
          "Skip",
          "Previous Bike",
          "Next Bike",
          "Chat",
          "Screenshot"}},
        {menu_graphics,
         "Graphics/Sound Setup",
         {"Back to Main Menu", "Advanced Graphics Setup", "", "Use Compatibility Settings", "Use High FPS Settings",
          "Use Normal Settings", "Use High Detail Settings", "Video Mode", "Switch To Selected Mode Now"}},
        {menu_advanced_graphics, "Advanced Graphics Setup", {"Back to Graphics/Sound Menu", "Ground Geometric Detail"}},
        {menu_multiplayer, "Multiplayer", {"Back to Main Menu", "Connect", "Request Restart", "Server"}},
        {menu_playback, "Playback Race", {"Back to Main Menu", "Playback Mode", "Prev Page", "Next Page"}},
    };
    for (const Case &c : cases) {
        open_menu_page(c.page);
        std::vector<std::string> got = labels();
        // Cuts the page to the length of the expected list. The minimum matters for a page that is
        // too short: a plain resize would pad it with empty labels and blur the failure.
        got.resize(std::min(got.size(), c.first_items.size()));
        EXPECT_EQ(got, c.first_items) << "page " << c.page;
        EXPECT_EQ(menu.page.title, c.title);
    }
    open_menu_page(menu_new_race);
    EXPECT_EQ(labels().back(), "Gate 40");
    // Seven rows come before the gates, which makes 47 with 40 gates.
    EXPECT_EQ(labels().size(), 7u + start_gate_count);
    open_menu_page(menu_suspension);
    EXPECT_EQ(labels().size(), 21u);
    EXPECT_EQ(labels().back(), "Rider Mass Distribution");
}

TEST_F(Menus, UpAndDownStopAtTheEndsAndEnterOpensPages)
{
    press(fixed_keys.up);
    EXPECT_EQ(menu.selected, 0);
    // The page has nine items, so twenty presses run well past the last one and show that the
    // selection stops there instead of wrapping.
    for (int i = 0; i < 20; i++)
        press(fixed_keys.down);
    EXPECT_EQ(selected().label, "Quit");
    press(fixed_keys.up);
    EXPECT_EQ(selected().label, "Customize Controls");
    press(fixed_keys.enter);
    EXPECT_EQ(app.menu_page, menu_controls);
    EXPECT_EQ(selected().label, "Back to Main Menu"); // the selection starts at the top of a page
    press(' ');                                       // space activates a button too
    EXPECT_EQ(app.menu_page, menu_main);
}

TEST_F(Menus, EscapeClosesTheMenuFromAnyPageAndReopensTheMainMenu)
{
    open_menu_page(menu_suspension);
    // The page was opened by a direct call and not by an event, so the page recorded for the last
    // event is brought into line by hand.
    app.last_event_menu_page = app.menu_page;
    handle_event({fixed_keys.esc, 1});
    EXPECT_EQ(app.menu_page, -1);
    handle_event({fixed_keys.esc, 1});
    EXPECT_EQ(app.menu_page, menu_main);
    // Closed and opened again, the main menu starts at its top.
    select("Quit");
    // Escape takes app.menu_page from menu_main to -1 and back. The sync in between lets the menu
    // code see the closed state; the selection must then be back at the top and not on Quit.
    handle_event({fixed_keys.esc, 1});
    sync_menu_page(); // a frame drawn while closed
    handle_event({fixed_keys.esc, 1});
    EXPECT_EQ(selected().label, "New Race");
}

TEST_F(Menus, KeysAreIgnoredWhileThePageHasJustChanged)
{
    select("Quit");
    press(fixed_keys.enter);
    EXPECT_EQ(app.menu_page, menu_quit);
    press('a'); // the same key stroke must not also answer the quit page
    EXPECT_FALSE(app.quit);
    // No main loop runs in this test, so the flag that it would clear is cleared here. The same
    // key that was ignored a moment ago now quits.
    app.menu_switched = false; // the next frame
    press('a');
    EXPECT_TRUE(app.quit);
}

TEST_F(Menus, ChoicesWrapAndNumbersClampToTheirRange)
{
    open_menu_page(menu_new_race);
    select("Robot Skill");
    // The default is the first of three entries, so left wraps to the last, right wraps back to
    // the first, and enter steps forward like right.
    press(fixed_keys.left);
    EXPECT_EQ(choice_text(settings.skill), "Expert");
    press(fixed_keys.right);
    EXPECT_EQ(choice_text(settings.skill), "Novice");
    press(fixed_keys.enter);
    EXPECT_EQ(choice_text(settings.skill), "Amateur");

    select("Laps");
    settings.laps.value = 49;
    // The first press reaches the maximum of 50 and the second must leave it there. Unlike
    // choices, numbers do not wrap, and the same holds at 0 below.
    press(fixed_keys.right);
    press(fixed_keys.right);
    EXPECT_EQ(settings.laps.value, 50);
    settings.laps.value = 0;
    press(fixed_keys.left);
    EXPECT_EQ(settings.laps.value, 0);
}

TEST_F(Menus, ClickingANumberBarSetsTheNearestStep)
{
    open_menu_page(menu_new_race);
    MenuItem &laps = select("Laps");
    // There is no drawing here to lay the page out, so the rectangles are filled in by hand. They
    // hold left, top, right and bottom edges: the bar runs from x = 200 to x = 300.
    laps.rect = {100, 50, 300, 60, true};
    laps.bar = {200, 50, 300, 60, true};
    // (230 - 200) / 100 of the range 0..50 is 15.
    set_menu_pointer(230, 55); // 30 % of 0..50
    press(fixed_keys.cursor_left);
    EXPECT_EQ(settings.laps.value, 15);
    set_menu_pointer(312, 55); // within 15 pixels past the end: the maximum
    press(menu_drag_key);
    EXPECT_EQ(settings.laps.value, 50);
    // 330 is 30 pixels past the right edge, beyond the 15 that are allowed, so the drag leaves the
    // value as it was.
    set_menu_pointer(330, 55); // too far off the bar
    press(menu_drag_key);
    EXPECT_EQ(settings.laps.value, 50);
}

TEST_F(Menus, TypingFindsAChoiceEntryFromTheCurrentOne)
{
    set_bike_choices(settings.setup, {"yz250f(2017)", "kx450f(2018)", "crf450(2018)", "CRF250(2018)", "rm125"});
    // The search starts from the current entry, so the first match for "cr" after kx450f is
    // crf450, at index 2.
    select_choice(settings.setup.bike, "kx450f(2018)");
    open_menu_page(menu_bike_setup);
    select("Bike");
    type("cr");
    EXPECT_EQ(bike_name(settings.setup), std::string("crf450(2018)"));
    press('\t'); // the next entry holding the text, ignoring case
    EXPECT_EQ(bike_name(settings.setup), std::string("CRF250(2018)"));
    // Without this the next letters would be added to the old search, giving "crrm", which matches
    // nothing in the list.
    press(8); // backspace empties the search
    type("rm");
    EXPECT_EQ(bike_name(settings.setup), std::string("rm125"));
}

TEST_F(Menus, ChoosePageShowsTwentyEntriesAPage)
{
    // With 23 entries the first page is full and the second holds only entries 20 to 22.
    ChoiceSetting list{"List", {}, 0};
    for (int i = 0; i < 23; i++)
        list.choices.push_back("entry " + std::to_string(i));
    int changes = 0;
    open_menu_page(menu_new_race);
    // The page works on the list through a pointer, and the callback counts how often a choice is
    // made. Both are locals that have to outlive the open page.
    open_choose_page("Choose Track", &list, [&] { changes++; });
    // Two rows come before the entries, so entry n of the first page is at row n + 2, and entry 19
    // is at row 21.
    EXPECT_EQ(labels()[2], "entry 0");
    EXPECT_EQ(labels()[21], "entry 19");
    select("Next Page");
    press(fixed_keys.enter);
    EXPECT_EQ(labels()[2], "entry 20");
    select("entry 22");
    press(fixed_keys.down);
    EXPECT_EQ(selected().label, "Next Page"); // the empty rows are skipped
    select("entry 21");
    press(fixed_keys.enter);
    // The index counts through the whole list and not within the page. Turning the page did not
    // run the callback; only the pick did, and it also returned to the page that was open before.
    EXPECT_EQ(list.index, 21);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(app.menu_page, menu_new_race);
}

TEST_F(Menus, TextFieldsInsertAtTheCursorUpToTheirLength)
{
    open_menu_page(menu_bike_setup);
    select("Number");
    // Two backspaces take the default number down to its first character, which leaves room for
    // two more.
    press(8);
    press(8);
    EXPECT_EQ(settings.setup.number.value, "9");
    type("12");
    EXPECT_EQ(settings.setup.number.value, "912");
    // The cursor moves between the 1 and the 2 of "912". Inserting 5 there gives "9152", which is
    // cut to three characters.
    press(fixed_keys.left);
    press('5'); // the field is full: the last character falls off
    EXPECT_EQ(settings.setup.number.value, "915");
}

TEST_F(Menus, ServerHistoryStepsWithPageUpAndDown)
{
    // Index 0 is the newest name. Page up moves to higher indices and stays put when the next
    // entry is empty; page down comes back towards 0.
    settings.server_name_hist[0] = "newest.example";
    settings.server_name_hist[1] = "older.example";
    open_menu_page(menu_multiplayer);
    select("Server");
    press(fixed_keys.page_up);
    EXPECT_EQ(settings.server_name.value, "newest.example");
    press(fixed_keys.page_up);
    EXPECT_EQ(settings.server_name.value, "older.example");
    press(fixed_keys.page_up); // no older entry
    EXPECT_EQ(settings.server_name.value, "older.example");
    press(fixed_keys.page_down);
    EXPECT_EQ(settings.server_name.value, "newest.example");
}

TEST_F(Menus, ABindingTakesTheNextKeyHeldAQuarterSecond)
{
    open_menu_page(menu_controls);
    MenuItem &item = select("Throttle");
    press(fixed_keys.enter);
    // If no capture had begun, the events below would act on the page as ordinary input, so the
    // test stops here.
    ASSERT_TRUE(capture_active());
    EXPECT_EQ(binding_text(*item.binding), "<<PRESS A KEY>>");
    // The loop hands the captured key over; typed characters are no input.
    app.game_clock = 1.0;
    app.last_event_menu_page = app.menu_page;
    // The character 'q' comes first and must be passed over. The key id after it is what the
    // binding takes, at clock 1.0.
    handle_event({'q', 1});
    handle_event({key_id(nullptr, "q"), 1});
    // Only 0.1 s after the key arrived, so the capture is still waiting. At 1.25 exactly 0.25 s
    // have passed, which is already enough.
    capture_step(1.1);
    EXPECT_TRUE(capture_active());
    capture_step(1.25);
    EXPECT_FALSE(capture_active());
    EXPECT_EQ(binding_text(*item.binding), key_name(nullptr, key_id(nullptr, "q")));
    EXPECT_EQ(item.binding->key_id, key_id(nullptr, "q"));
    // Compares addresses: the menu item edits the very binding object that is looked up by its
    // setting name, not a copy.
    EXPECT_EQ(find_binding("throttle_key"), item.binding); // the setting the config file writes
}

TEST_F(Menus, EscapeEndsACaptureWithoutChangingTheBinding)
{
    open_menu_page(menu_controls);
    MenuItem &item = select("Clutch");
    press(fixed_keys.enter);
    // Escape goes through handle_event because that is where it would otherwise close the menu;
    // here it must end the capture and go no further.
    app.last_event_menu_page = app.menu_page;
    handle_event({fixed_keys.esc, 1});
    EXPECT_FALSE(capture_active());
    EXPECT_EQ(app.menu_page, menu_controls); // only the capture ended
    // The clutch keeps its default key.
    EXPECT_EQ(binding_text(*item.binding), "z");
}

TEST_F(Menus, AnAxisPushedAndHeldBecomesTheBinding)
{
    float axis_value = 0;
    int closed = 0;
    // Static, so that the open callback can return its address without capturing anything. Only
    // the address matters.
    static int handle;
    capture_axes.names = [] { return std::vector<std::string>{"pad.axis[1]"}; };
    capture_axes.open = [](const std::string &) -> void * { return &handle; };
    // Reads the local variable by reference, so the test moves the stick simply by assigning
    // axis_value.
    capture_axes.read = [&](void *) { return axis_value; };
    capture_axes.close = [&](void *) { closed++; };
    open_menu_page(menu_controls);
    MenuItem &item = select("Throttle");
    press(fixed_keys.enter);
    // The axis rested at 0 when the capture began. The push is first seen at 0.5, so it has been
    // held for 0.2 s at 0.7 and for 0.3 s at 0.8, on either side of the quarter second.
    axis_value = 1;
    capture_step(0.5);
    capture_step(0.7); // moved 0.2 s ago: not settled yet
    EXPECT_TRUE(capture_active());
    capture_step(0.8);
    EXPECT_FALSE(capture_active());
    // The range runs from the rest position 0 to the held position 1, pulled in by 1/16 at both
    // ends: 0.0625 to 0.9375.
    EXPECT_FLOAT_EQ(item.binding->axis_min, 0.0625f);
    EXPECT_FLOAT_EQ(item.binding->axis_max, 0.9375f);
    EXPECT_EQ(binding_text(*item.binding), "pad.axis[1] (Positive)");
    EXPECT_EQ(closed, 0); // the chosen axis stays open for its binding
}

TEST_F(Menus, StartRunsTheRaceWithTheChosenGatesAndLength)
{
    // Each setting gets a value of its own, so a mix-up between the arguments of the race start
    // would show.
    settings.minutes.value = 2;
    settings.laps.value = 3;
    select_choice(settings.record, "Yes");
    select_choice(settings.skill, "Expert");
    open_menu_page(menu_new_race);
    select("Start");
    press(fixed_keys.enter);
    // Stops the test if nothing was started, since resets[0] would not exist.
    ASSERT_EQ(resets.size(), 1u);
    const ResetCall &c = resets[0];
    EXPECT_TRUE(c.with_lineup);
    EXPECT_FALSE(c.play_demo);
    EXPECT_TRUE(c.record);
    // Minutes become simulation ticks at 128 a second: 2 * 60 * 128 = 15360.
    EXPECT_EQ(c.time_limit_ticks, 2 * 60 * 128);
    EXPECT_EQ(c.laps, 3);
    EXPECT_EQ(c.skill, 2);
    // Array positions count from 0, so gate 20 is index 19. In a lineup 1 stands for the player, 2
    // for a robot and 0 for an empty gate.
    EXPECT_EQ(c.gates[19], 1); // the default lineup: the player at gate 20
    EXPECT_EQ(c.gates[17], 2);
    EXPECT_EQ(c.gates[0], 0);
    EXPECT_EQ(app.menu_page, -1);
}

TEST_F(Menus, TheLineupTurnsByTheRotationAfterAMenuRace)
{
    // A rotation of 1 moves everyone up one gate once the race has been started, so the player
    // goes from index 19 to 20. With -1 the next start brings the player back to 19.
    app.flags.rotate_lineup = 1;
    start_menu_race();
    EXPECT_EQ(resets.at(0).gates[19], 1); // the race itself used the gates as they were
    EXPECT_EQ(choice_text(settings.slots[20]), "Human");
    // The turn has to reach both the gate choices shown in the menu and the lineup kept in app.
    EXPECT_EQ(app.lineup[20], 1);
    app.flags.rotate_lineup = -1;
    start_menu_race();
    EXPECT_EQ(choice_text(settings.slots[19]), "Human");
}

TEST_F(Menus, TimeTrialStartsWithoutALineup)
{
    // A sender that does nothing, together with a target name, makes the client look connected
    // without any network traffic.
    client_send_seam = [](const uint8_t *, int) {}; // connected
    connection.target = "server";
    open_menu_page(menu_time_trial);
    select("Start");
    press(fixed_keys.enter);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_FALSE(resets[0].with_lineup);
    EXPECT_TRUE(connection.target.empty()); // an open connection is closed first
    EXPECT_EQ(app.menu_page, -1);
}

TEST_F(Menus, ChoosingADemoPlaysIt)
{
    // The two lists run in parallel: the page shows the names, and the chosen row picks the file
    // at the same index. "fast" at index 1 therefore gives the second path.
    menu.lists.demo_names = {"default", "fast"};
    menu.lists.demo_files = {"@demos/default.qzdemo", "@demos/fast.qzdemo"};
    // This mode puts the player on a gate beside the recorded riders, which is why the lineup
    // checked below is not empty.
    select_choice(settings.playback_mode, "Race Against");
    open_menu_page(menu_playback);
    select("fast");
    press(fixed_keys.enter);
    EXPECT_EQ(demo_playback_choice, "@demos/fast.qzdemo");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_TRUE(resets[0].play_demo);
    EXPECT_EQ(resets[0].gates[19], 1); // the player from the first "Human" gate
    EXPECT_EQ(resets[0].gates[17], 0); // no robots in a playback
}

TEST_F(Menus, GraphicsPresetsAndTheCurrentSettingsLine)
{
    open_menu_page(menu_graphics);
    select("Use Normal Settings");
    press(fixed_keys.enter);
    // The line describes the values the settings have now, so moving a single one of them away
    // from the preset, as the density does below, turns it to "Custom".
    EXPECT_EQ(current_settings_text(), "Current Settings: Normal");
    EXPECT_EQ(choice_text(settings.render_texture), "Shaders/Direct");
    open_menu_page(menu_advanced_graphics);
    select("Roost Density");
    press(fixed_keys.left);
    EXPECT_EQ(current_settings_text(), "Current Settings: Custom");
}

TEST_F(Menus, SetupItemsReachTheBikeAndStabilityAppliesItsPreset)
{
    // The player's bike, standing still, takes every change at once.
    create_physics_world();
    // The bike needs the physics world to exist first. Putting it in slot 0 and making that the
    // local slot is what lets the setup items find it.
    Bike *bike = create_bike("450sxf(2018)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    race.slots[0].bike = bike;
    race.local_slot = 0;
    open_menu_page(menu_bike_setup);
    select("Stability");
    // A marker value: when the stability step changes it, the preset must have been applied. The
    // step itself goes from 100 to 99.
    settings.setup.leveling.value = 77;
    press(fixed_keys.left);
    EXPECT_EQ(settings.setup.stability.value, 99);
    EXPECT_NE(settings.setup.leveling.value, 77); // the preset rewrote it
    EXPECT_FLOAT_EQ(bike->stability.leveling, (float)settings.setup.leveling.value);
    // Kept from before the change, since the test only asks that the bike's own preload moves when
    // the adjustment goes from 50 to 51.
    float preload = bike->suspension.fork_preload;
    open_menu_page(menu_suspension);
    select("Fork Preload");
    press(fixed_keys.right);
    EXPECT_EQ(settings.setup.fork_preload_adjustment.value, 51);
    EXPECT_NE(bike->suspension.fork_preload, preload);
    // Taken apart in the reverse order: the race lets go of the bike before it is destroyed, and
    // the world goes last. The test uses only EXPECT checks, so this clean-up is reached even when
    // one of them fails.
    race.slots[0].bike = nullptr;
    race.local_slot = no_slot;
    destroy_bike(bike);
    destroy_physics_world();
}

// The setup and graphics pages list every setting in the order players
// know, and each item edits the setting it is labelled with.
TEST_F(Menus, SettingsPagesListEverySettingInItsPlace)
{
    struct Case {
        int page;
        // For the bike setup page this is 10: the back button, two page links, and the bike, name,
        // number, gear, helmet and two graphics items.
        size_t skip; // the buttons and hand-placed items before the settings
        std::vector<std::string> settings;
    };
    const Case cases[] = {
        {menu_time_trial, 3, {"Ghost Fade Distance", "Backing Up Aborts Attempt"}},
        {menu_bike_setup,
         10,
         {"Stability", "Auto Clutch RPMs", "Braking Torque (Front)", "Braking Torque (Rear)", "Max Dab Speed (MPH)",
          "Arcade Physics", "Front Brake", "Rear Brake", "Stop Wheelies", "Automatic Shifting", "Dab When Stopped",
          "Sticky Sit/Dab", "Realign After Fall", "Reversed Steering", "Lean Indicator"}},
        {menu_suspension,
         1,
         {"Fork High Speed Compression Damping",
          "Fork Low Speed Compression Damping",
          "Fork High Speed Rebound Damping",
          "Fork Low Speed Rebound Damping",
          "Fork Spring Rate",
          "Fork Preload",
          "Fork Oil Level",
          "Shock High Speed Compression Damping",
          "Shock Low Speed Compression Damping",
          "Shock High Speed Rebound Damping",
          "Shock Low Speed Rebound Damping",
          "Shock Spring Rate",
          "Shock Preload",
          "Countershaft Sprocket",
          "Rear Sprocket",
          "Rider Vertical Spring",
          "Rider Vertical Damping",
          "Rider Forward Spring",
          "Rider Forward Damping",
          "Rider Mass Distribution"}},
        {menu_stability,
         1,
         {"Leveling", "Roll Damping", "Roll Limit Angle", "Roll Limit Factor", "Steering Damping", "Steering Strength",
          "Max Steering Force", "Direct Steering", "Slow Damping Speed", "Slow Damping Factor",
          "Landing Damping Falloff", "Landing Damping Factor", "Full Lock Speed", "Restricted Lock Speed",
          "Restricted Lock Angle"}},
        {menu_graphics,
         9,
         {"Hide 1st Person Rider", "Rigid 3rd person camera", "Field Of View", "1st Person Height", "1st Person Angle",
          "3rd Person Height", "3rd Person Distance", "Volume", "Competitor Volume",
          "Some settings will not take effect until next restart", "Driver info:"}},
    };
    for (const Case &c : cases) {
        open_menu_page(c.page);
        std::vector<std::string> got = labels();
        // Must stop the test, because the erase below would run past the end of a shorter list.
        ASSERT_GE(got.size(), c.skip) << "page " << c.page;
        got.erase(got.begin(), got.begin() + (long)c.skip);
        got.resize(std::min(got.size(), c.settings.size()));
        EXPECT_EQ(got, c.settings) << "page " << c.page;
        // Checks the pairing of items and settings: the label on the row must be the label of the
        // number or choice that the row edits. Rows with neither, such as buttons and plain text,
        // are passed over.
        for (size_t i = c.skip; i < menu.page.items.size(); i++) {
            const MenuItem &item = menu.page.items[i];
            if (item.number) {
                EXPECT_STREQ(item.number->label, item.label.c_str());
            }
            if (item.choice) {
                EXPECT_STREQ(item.choice->label, item.label.c_str());
            }
        }
    }
    open_menu_page(menu_suspension);
    // The totals catch extra rows at the end, which the cut comparison above lets through: 1 + 20
    // here, 1 + 15 for stability and 10 + 15 for the bike setup.
    EXPECT_EQ(labels().size(), 21u);
    open_menu_page(menu_stability);
    EXPECT_EQ(labels().size(), 16u);
    open_menu_page(menu_bike_setup);
    EXPECT_EQ(labels().size(), 25u);
}

} // namespace
