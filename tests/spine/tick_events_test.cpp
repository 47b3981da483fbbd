/*
 * Runs the main loop on a fake clock and checks which race tick sees which input. A test queues
 * stamped events, pace_frame sets how far the frame reaches, and run_due_ticks then runs the ticks
 * and hands each the events due by its time. record_tick stands in for the race step and notes the
 * controls. The loop's state is global, so it is reset around each case. The last tests cover the
 * choice of view mode without running ticks.
 */
#include <gtest/gtest.h>
#include <vector>

#include "core/console.h"
#include "core/menu.h"
#include "fake_host.h"
#include "ui/main_loop.h"

namespace
{
// This 45 is decimal, so it does not clash with the 0x45 (69) used for pause below.
constexpr int throttle_key = event_key_base + 45;

// The controls each race tick saw.
std::vector<float> throttle_at_tick;
std::vector<float> steer_at_tick;
// Adds one entry per tick, so the length of either list is also the number of ticks run.
void record_tick()
{
    throttle_at_tick.push_back(app.controls[control_throttle]);
    steer_at_tick.push_back(app.controls[control_steer]);
}

struct TickEvents : ::testing::Test {
    FakeHost fake;

    void SetUp() override
    {
        // Must come first: it clears the host, the bindings, the bikes and the tick function that
        // the lines below set.
        reset_loop_state();
        reset_fixed_keys();
        app.host = fake.host();
        app.view_mode = ViewMode::rider;
        control_bindings[2].input.key_id = throttle_key; // "Throttle"
        pretend_track_loaded(true);
        give_bike(0);
        race.local_slot = 0;
        throttle_at_tick.clear();
        steer_at_tick.clear();
        loop_race_tick = record_tick;
    }
    // app.host holds lambdas that point into `fake`, so they must not outlive the fixture.
    void TearDown() override { reset_loop_state(); }

    // Push events in time order: the queue looks just at its front, and a late stamp there holds
    // back earlier ones behind it.
    void press_at(double t, int id, int pressed = 1) { fake.events.push_back({t, {id, pressed}}); }

    // One frame of four ticks ending at wall time 4 ticks.
    void run_four_tick_frame()
    {
        // The time is set, not added to. A second call in one test finds no time passed, and
        // pace_frame sleeps on to the end of a tick instead.
        fake.time = 4 * tick_seconds;
        pace_frame();
        run_due_ticks();
    }
};

TEST_F(TickEvents, EventReachesTheFirstTickDueAfterItsStamp)
{
    // Tick k is due at k ticks; a press between the due times of ticks 1 and 2
    // is seen first by tick 2.
    press_at(1.5 * tick_seconds, throttle_key);
    run_four_tick_frame();
    ASSERT_EQ(throttle_at_tick.size(), 4u);
    EXPECT_EQ(throttle_at_tick, (std::vector<float>{0, 1, 1, 1}));
}

TEST_F(TickEvents, PressAndReleaseWithinTheFrameEachLandOnTheirTick)
{
    // The press at 0.5 is seen from tick 1 and the release at 2.5 from tick 3, hence 1, 1, 0, 0.
    press_at(0.5 * tick_seconds, throttle_key);
    press_at(2.5 * tick_seconds, throttle_key, 0);
    run_four_tick_frame();
    EXPECT_EQ(throttle_at_tick, (std::vector<float>{1, 1, 0, 0}));
}

TEST_F(TickEvents, LastTickTakesEverythingPending)
{
    // Four ticks end at about 0.03 s, so a stamp of 10 s is far beyond the frame, yet its last
    // tick takes the event.
    press_at(10, throttle_key); // stamped after the frame's time
    run_four_tick_frame();
    EXPECT_EQ(throttle_at_tick, (std::vector<float>{0, 0, 0, 1}));
}

TEST_F(TickEvents, CloseButtonQuits)
{
    press_at(0, event_close);
    run_four_tick_frame();
    EXPECT_TRUE(app.quit);
    // The frame's ticks still run; the loop ends before the next frame.
    EXPECT_EQ(throttle_at_tick.size(), 4u);
    EXPECT_FALSE(run_frame());
}

TEST_F(TickEvents, PauseStopsTicksAndStepRunsOne)
{
    action_bindings[action_pause].key_id = event_key_base + 0x45;
    action_bindings[action_step].key_id = event_key_base + 0x34;
    // The pause is read before the first tick runs. Events are still read while paused, so the
    // step at 2.5 lets one tick through and leaves the pause on.
    press_at(0, event_key_base + 0x45);
    press_at(tick_seconds * 2.5, event_key_base + 0x34);
    run_four_tick_frame();
    EXPECT_TRUE(app.paused);
    EXPECT_EQ(throttle_at_tick.size(), 1u); // only the single step
}

TEST_F(TickEvents, PauseIsRefusedWhileConnected)
{
    // The number of ticks is not checked here, because pace_frame stretches the frame to follow
    // the server when online.
    pretend_online(1000);
    action_bindings[action_pause].key_id = event_key_base + 0x45;
    press_at(0, event_key_base + 0x45);
    run_four_tick_frame();
    EXPECT_FALSE(app.paused);
}

TEST_F(TickEvents, MenuTakesKeysAndBikeGetsNoControls)
{
    // The console page shows what reached it: the typed character.
    app.menu_page = app.last_event_menu_page = menu_console;
    // A fresh console, so that its line holds just what this test types.
    console = Console{};
    press_at(0, 'a');
    press_at(0, throttle_key);
    run_four_tick_frame();
    EXPECT_EQ(console.line.value, "a");
    EXPECT_EQ(throttle_at_tick, (std::vector<float>(4, 1.0f))); // the binding is held all the same
    EXPECT_EQ(race.slots[0].bike->controls.throttle, 0);        // but the bike is not ridden
}

TEST_F(TickEvents, TheLocalBikeGetsTheControlsOfEachTick)
{
    press_at(0.5 * tick_seconds, throttle_key);
    run_four_tick_frame();
    EXPECT_GT(race.slots[0].bike->controls.throttle, 0);
}

TEST_F(TickEvents, EscapeTogglesTheMenu)
{
    fixed_keys.esc = event_key_base + 1;
    press_at(0, event_key_base + 1);
    run_four_tick_frame();
    EXPECT_EQ(app.menu_page, 0);
    // The stamp 0 is already past, so the next tick to run takes it.
    press_at(0, event_key_base + 1);
    run_four_tick_frame();
    EXPECT_EQ(app.menu_page, -1);
}

TEST_F(TickEvents, HeldBindingsSumIntoControlsWithTheirScale)
{
    control_bindings[0].value = 0.5f; // "Left", +1
    control_bindings[1].value = 1.0f; // "Right", -1
    // 0.5 * 1 + 1.0 * -1 = -0.5, the same on each tick since nothing changes the bindings.
    run_four_tick_frame();
    EXPECT_EQ(steer_at_tick, (std::vector<float>(4, -0.5f)));
}

// The second argument puts the editor between rider and chase; without a track the mode stays as
// it is.
TEST(ViewModes, TabCycle)
{
    EXPECT_EQ(next_view_mode(ViewMode::rider, false), ViewMode::chase);
    EXPECT_EQ(next_view_mode(ViewMode::chase, false), ViewMode::camera);
    EXPECT_EQ(next_view_mode(ViewMode::camera, false), ViewMode::rider);
    EXPECT_EQ(next_view_mode(ViewMode::rider, true), ViewMode::editor);
    EXPECT_EQ(next_view_mode(ViewMode::editor, true), ViewMode::chase);
    EXPECT_EQ(next_view_mode(ViewMode::no_track, true), ViewMode::no_track);
}

// `bike` says whether the viewed slot has a bike; the local slot gets none of its own.
struct FixUpCase {
    ViewMode before;
    bool track;
    int viewed;
    int local;
    bool bike;
    ViewMode after;
};

class ViewFixUp : public ::testing::TestWithParam<FixUpCase>
{
};

TEST_P(ViewFixUp, Rules)
{
    const FixUpCase c = GetParam();
    reset_loop_state();
    app.view_mode = c.before;
    app.viewed_slot = c.viewed;
    pretend_track_loaded(c.track);
    race.local_slot = c.local;
    if (c.bike)
        give_bike(c.viewed);
    fix_view_mode();
    EXPECT_EQ(app.view_mode, c.after);
    // This suite has no TearDown, so the bike and the track are cleared here for the next case.
    reset_loop_state();
}

// The free camera gives way to the rider view on the local slot but stays on another one. A
// missing track overrides everything, even a bike in the slot.
INSTANTIATE_TEST_SUITE_P(Cases, ViewFixUp,
                         ::testing::Values(FixUpCase{ViewMode::no_track, true, 0, 0, true, ViewMode::rider},
                                           FixUpCase{ViewMode::camera, true, 0, 0, true, ViewMode::rider},
                                           FixUpCase{ViewMode::camera, true, 3, 0, true, ViewMode::camera},
                                           FixUpCase{ViewMode::chase, true, 0, 0, true, ViewMode::chase},
                                           FixUpCase{ViewMode::rider, true, 3, 0, false, ViewMode::camera},
                                           FixUpCase{ViewMode::rider, false, 0, 0, true, ViewMode::no_track}));
} // namespace
