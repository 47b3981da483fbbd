// The race session: the race tick and the race reset, in the order demos and
// the determinism of robot races rely on, calling the replay, the robots and
// the online client directly. What only the game does (roost, engine voices,
// telemetry) or only the server does differently reaches them through
// `race_seams` (race/race.h).
#pragma once

#include <functional>
#include <string>

// ---- Track ----

// How the reset loads and releases the race's track. The game and the GL
// tools add the renderer's and the editor's parts around the track's own
// data (ui/track_setup.h); unset, the track's own data alone, headless.
struct TrackSetupSeams {
    std::function<bool(const std::string &dir)> load; // calls load_track
    std::function<void()> release;                    // calls release_race_track
};
extern TrackSetupSeams track_setup_seams;

// Lets go of the robots' lines of the track, then of the race's track.
void release_race_track();

// ---- Reset ----

// Sets up a race: lineup null means a time trial. False when the track
// could not be loaded; then no track is loaded and no slot has a bike.
bool reset_race(const int *lineup, bool play_demo, bool record, int time_limit_ticks, int laps, int skill);
// After the frame's ticks: the player's bike marked changed
// (mark_local_bike_changed) is built again where it stands.
void rebuild_changed_local_bike();

// ---- Tick ----

void race_tick();

// ---- Time trial ----

// Puts the player three gates before the end of the first lap for a new attempt.
void restart_time_trial();
// The race tick's time-trial steps: the laps of the player and the ghost
// before the tick, and the lap events after it.
void note_time_trial_laps(int *player, int *ghost);
void time_trial_lap_events(int player_before, int ghost_before);

// ---- Demos being watched ----

// Skip (+) or rewind (-) while only demo riders are on the track.
void seek_demo(double seconds);

// ---- Points series ----

// Builds the lineup, selects the event's track and resets the race. False
// when every event is done or the race could not be set up.
bool start_series_event(int index);
// "Enter Next Event": only when the series is not the running one; the
// event started becomes the running event.
bool enter_next_event(int index);
// "Practice Next Event": the same race, never committed.
bool practice_next_event(int index);

// ---- Warp mode ----

// Slot i's entry moves to slot i + 1, the last one's to slot 0.
void rotate_lineup(int *lineup);
// After each frame's ticks with "--warp": once the race is over, the next
// one starts with the lineup rotated.
void warp_after_ticks();
