// The commands: how their words match, their arguments and their exact
// messages, on the settings and switches they change.
#include <cmath>

#include "console_fixture.h"
#include "render/console_game.h"
#include "sim/bike.h"
#include "track/track_load.h"

namespace
{
// A typed line, whether the console is expected to take it as a command, and the exact messages it
// answers with. A command can be handled and still say nothing, as /renderstats does.
struct CommandCase {
    const char *line;
    bool handled;
    Lines messages;
};

// Run in order on one fresh console: later lines see what earlier ones set.
const CommandCase command_cases[] = {
    {"/togglefps", true, {"FPS display ON"}},
    {"\\togglefps", true, {"FPS display OFF"}},
    {"/togglefpsx", false, {}},
    {"/togglefps ", false, {}},
    {"/togglespy", true, {"Spy mode ON"}},
    {"/toggletime", true, {"Time display ON"}},
    {"/toggleping", true, {"Ping display OFF"}},
    {"/togglespeed", true, {"Speed display ON"}},
    {"/togglegraph", true, {"Suspension graph ON"}},
    {"/togglekeycam", true, {"Keycam mode ON"}},
    {"/toggledecals", true, {"Hide decals ON"}},
    {"/fov45", true, {"fov set"}},
    {"/fov 200", true, {"fov set"}},
    {"/fov", true, {"Usage: fov <degrees>"}},
    {"/fovx", true, {"Usage: fov <degrees>"}},
    {"/mapscale 20", true, {"Map scale set to 8.000000"}},
    {"/mapscale 0.5", true, {"Map scale set to 0.500000"}},
    {"/mapscale junk", true, {"Map scale set to 0.500000"}},
    {"/mapscale0.25", false, {}},
    {"/ mapscale 0.25", true, {"Map scale set to 0.250000"}},
    {"/bbopt 12", true, {"Billboard optimization window is now 12"}},
    {"/bbopt", true, {"Billboard optimization window is now 12"}},
    {"/messagelines 9", true, {"Maximum showing messages is now 9"}},
    {"/messagelines", true, {"Maximum showing messages is now 9"}},
    {"/forcereload", true, {"Track will be reloaded on next restart"}},
    {"/hfvol", true, {"0.000000\n"}},
    {"/renderstats", true, {}},
    {"/pipe", false, {}},           // no bike in the viewed slot
    {"/camangle 10 20", false, {}}, // no bike in the viewed slot
    {"/clearkeys", true, {"Keyframes cleared"}},
    {"/listkeys", true, {}},
    {"/", false, {}},
    {"/nosuch", false, {}},
};
} // namespace

TEST_F(ConsoleTest, CommandsMatchTheirWordsAndAnswerExactly)
{
    // The game's own commands, with no race and no track.
    for (const CommandCase &c : command_cases)
        EXPECT_EQ(run(c.line, c.handled), c.messages) << c.line;
    // Switched on and off again by the first two lines; /togglefpsx and the one with a trailing
    // blank must not have counted.
    EXPECT_EQ(settings.draw_fps, 0);
    EXPECT_EQ(settings.spy, 1);
    EXPECT_EQ(settings.draw_time, 1);
    // This one starts switched on, so a single toggle leaves it at 0.
    EXPECT_EQ(settings.draw_ping, 0);
    EXPECT_EQ(settings.draw_speed, 1);
    EXPECT_TRUE(console.suspension_graph);
    EXPECT_TRUE(console.key_camera);
    EXPECT_TRUE(console.hide_decals);
    // 200 is answered with "fov set" but held to 170, and the two lines that only get the usage
    // leave it alone.
    EXPECT_EQ(settings.fov.value, 170);
    // The steps are 20 held to 8, then 0.5, which junk keeps; /mapscale0.25 is no command, and the
    // form with a blank after the slash sets 0.25.
    EXPECT_EQ(settings.map_scale, 0.25);
    EXPECT_EQ(settings.billboard_optimize_lookahead, 12);
    EXPECT_EQ(settings.message_lines, 9);
    // The command prints nothing, so the flag is the only sign that it worked.
    EXPECT_EQ(app.flags.draw_render_stats, 1);
    EXPECT_TRUE(current_track.reload_requested);
    // Put back by hand so that the request does not outlast the test.
    current_track.reload_requested = false;
}

TEST_F(ConsoleTest, FrameHistogramShowsTheBucketsAndClearsThem)
{
    // A different count in each bucket shows up any mix-up of order: bucket 3 holds 30 and must
    // appear as 16=30.
    for (int k = 0; k < 8; k++)
        app.frame_buckets[k] = k * 10;
    EXPECT_EQ(run("/fpshist"), (Lines{"128=0 64=10 32=20 16=30 8=40 4=50 2=60 1=70 "}));
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(app.frame_buckets[k], 0);
}

TEST_F(ConsoleTest, BikeCommandsNeedABikeInTheViewedSlot)
{
    // A zeroed local bike is enough here, without a physics world. The slot only borrows its
    // address, so it must be cleared before the test returns.
    Bike bike{};
    race.slots[3].bike = &bike;
    app.viewed_slot = 3;
    // Set to something other than 0 so that the checks below can see the command stop the turning.
    free_camera.yaw_rate = free_camera.pitch_rate = 1;

    // The viewed rider's engine sound takes the pipe (audio tests the tuning).
    EXPECT_EQ(run("/pipe 4 0.5 -0.5 2 9"), (Lines{"Pipe updated"}));

    EXPECT_EQ(run("/camangle 90"), (Lines{"Usage: camangle <yaw> <pitch>"}));
    EXPECT_EQ(run("/camangle 90 -45"), (Lines{"Camera aimed"}));
    // The command takes degrees and the camera holds radians: 90 becomes pi/2 and -45 becomes
    // -pi/4.
    EXPECT_FLOAT_EQ(free_camera.yaw, (float)M_PI / 2);
    EXPECT_FLOAT_EQ(free_camera.pitch, -(float)M_PI / 4);
    EXPECT_EQ(free_camera.yaw_rate, 0); // it stops turning
    EXPECT_EQ(free_camera.pitch_rate, 0);
    // Drops the pointer to the local bike and also sets up the last check: without a bike the same
    // command is no longer handled.
    race.slots[3].bike = nullptr;
    EXPECT_EQ(run("/camangle 10 10", false), Lines{});
}
