// The game's sound: the output opened at start-up (or the readback driver
// when the player records the sound to a file), every race bike's engine
// voice set once per frame, and the audio closed at shutdown. Lives from
// open_game_sound to close_game_sound; the frame loop calls it each frame.
#pragma once

struct SoundDevice;
struct Window;
enum class ViewMode;

// Opens the output (or readback and the recording file with --record-audio,
// nothing with --nosound) and installs the race's and the out-of-memory exit's sound seams.
// A failed open leaves the game silent.
void open_game_sound(Window *window);
// Releases the voices, closes the output and the recording, frees the sound
// tables. Safe to call again (the fatal-error path calls it too).
void close_game_sound();
SoundDevice *game_sound_device();

// After each frame is drawn: every race bike's voice follows its engine,
// heard from the last camera drawn; then the output's per-frame update.
void engine_sound_frame();
// With --record-audio, after each tick: one mixed block appended to the file.
void record_audio_block();

// The console's "pipe": the viewed bike's exhaust pipe from the arguments.
// False when the viewed slot has no bike.
bool tune_viewed_pipe(const char *arguments);

// The volume of the whole frame (0 ... 1): silent while paused or editing,
// quiet behind a menu unless the player's own bike is viewed (then silent).
float frame_sound_volume(bool paused, ViewMode mode, bool menu_open, bool local_viewed, double volume_setting);
// One slot's share: nothing for a rider who is not there at this tick, the
// competitor volume for every slot but the viewed one.
float slot_sound_volume(float frame_volume, bool present, bool viewed, double competitor_volume);
