// Demo files: a race recorded as the riders' compact states plus the events
// that changed it, played back through the state histories, rewound and
// skipped, and raced against as a time-trial ghost.
//
// Layout of a ".qzdemo" file (version 6, the one written): a text header
//   "QZ06 riders duration_ticks extra_laps start_tick\n", "track\n", then per
//   rider "model|rider|bike|wheel|head\n" "number\n" "name\n" "\n";
// then blocks, little-endian:
//   0  u32  link: payload size of the previous block XOR this one's (0 before the first)
//   4  i32  tick of the block
//   8  u8   type (demo_block_*)
//   9  payload
// A states payload is entries of 44 bytes: rider number in the file (u8),
// tick (i32), RiderState (39). The links let a reader walk back block by
// block. Versions 4 and 5 (read only) hold one frame per tick after the
// header: one record per rider, 26 bytes (4) or a RiderState (5).
// The head, the entry and every block type with its payload rule are listed
// once, in replay/demo_blocks.h; the recorder and the player both use it.
//
// One recording and one playback exist at a time (global records below);
// recording runs from a race setup to the next, playback until the file ends.
#pragma once

#include <string>
#include <vector>

#include "core/app.h"
#include "replay/rider_state.h"
#include "track/gates.h"

struct DataStream;

inline constexpr int demo_entry_size = 1 + 4 + rider_state_size;
inline constexpr int demo_block_header_size = 9;
inline constexpr int demo_line_max = 1024;
inline constexpr int demo_payload_max = 1023; // messages, erode settings and erosion read at once
inline constexpr int demo_read_ahead_ticks = 64;
inline constexpr int demo_blocks_per_step = 128;
inline constexpr int demo_default_start_tick = 14 * 128;
inline constexpr const char *demo_default_name = "@demos/default.qzdemo";

enum DemoBlockType {
    demo_block_states = 1,
    demo_block_message = 2,
    demo_block_erode = 3,
    demo_block_erosion = 5,
};

struct DemoRider {
    // Model, rider, bike, wheel and head texture names; fields past
    // `field_count` were absent from the file.
    std::string fields[5];
    int field_count;
    std::string number; // at most 3 characters
    std::string name;
    int slot; // where it plays, no_slot until placed
};

struct DemoHeader {
    int version;
    int duration_ticks;
    int extra_laps;
    int start_tick;
    std::string track;
    std::vector<DemoRider> riders;
};

struct DemoRecording {
    DataStream *file;       // null: nothing is recorded
    int previous_size;      // payload size of the last block written
    std::string new_name;   // set by "namedemo": the name the file gets when recording stops
    bool lap;               // the time trial's "lastlap"
    int riders[slot_count]; // recorded slots in file order
    int rider_count;
};
extern DemoRecording demo_recording;

struct DemoPlayback {
    DataStream *file; // null: nothing plays
    std::string name;
    std::string track; // the header's: the race is set up on it
    int duration_ticks, extra_laps, start_tick;
    int version;
    int record_size; // versions 4 and 5: bytes per rider per frame
    std::vector<DemoRider> riders;
    bool ghost;        // a time-trial ghost: starts when it is opened
    int first_tick;    // -1 until the first states block is read
    int tick_offset;   // added to recorded ticks
    int next_tick;     // read while the race tick is at least this minus the read-ahead
    bool started;      // versions 4 and 5: frames are counted from the first step's tick
    bool ended;        // the file ran out or a block was cut short
    int previous_size; // payload size of the last block read
    long next_block;
    long first_block;
    long last_erosion;       // offset of the last erosion block applied, -1 for none
    bool silent[slot_count]; // versions 4 and 5: the slot's rider has run out of records
};
extern DemoPlayback demo_playback;

// The file chosen for playback (menu or command line); empty: the default demo.
extern std::string demo_playback_choice;

// ---- Header ----

// False for anything short, unterminated, of an unknown version or with an
// impossible rider count; `out` is then unusable.
bool read_demo_header(DataStream *stream, DemoHeader *out);
void write_demo_header(DataStream *stream, const DemoHeader &header);

// ---- Recording ----

// Moves "@demos/default%02d.qzdemo" k to k + 1 and the default demo to 00,
// keeping `count` (clamped to 0..100) backups.
void rotate_demo_backups(int count);
// Opens the file and writes the header for the race as it stands. False (and
// nothing recorded) when the file cannot be opened.
bool start_demo_recording(const char *name, bool rotate_backups);
// Encodes the local riders every 4th tick, writes a states block every 16th;
// `forced` does both now.
void demo_recorder_step(int tick, bool forced);
// One block into the recording (the network client's messages and erosion).
void write_demo_block(int type, int tick, const void *payload, int size);
// Closes the file; a name set by "namedemo" is given to it now.
void stop_demo_recording();
// "namedemo": answers with a message.
void name_demo(const char *name);
// "demobackups": answers with a message.
void set_demo_backups(int count);

// ---- Playback ----

// Reads the header; false (no demo riders) when the file is missing or bad.
bool open_demo_playback(const char *name, bool ghost);
// The same over an open stream, which playback then owns.
bool open_demo_stream(DataStream *stream, const char *name, bool ghost);
void close_demo_playback();
// Feeds the histories of the demo riders up to a little past the race tick.
void demo_player_step();
// Recorder step for the new tick, then the player step.
void demo_step(int tick);

// ---- Race setup ----

// At a reset: keeps the last recording, stops playback, opens the demo to
// play when asked. The demo's track, or "" when none plays.
std::string open_race_demos(bool play_demo);
// After the bikes are made: demo riders take the empty slots, every history
// is emptied, recording starts when asked.
void start_race_demos(bool record);
// Makes a replayed rider of a demo rider in the slot.
void make_demo_rider(DemoRider &rider, int slot);

// ---- Seeking ----

// Puts the file where reading for race tick c must start.
void position_demo_for_tick(int c);
// Gate positions passed after tick c are undone.
void step_back_gates(GateProgress *gates, int c);

// ---- Time trial ----

std::string lap_demo_name(const char *which); // "@<track dir>/<which>.qzdemo"
// "lastlap" is recorded from now on.
bool start_lap_recording();
// The attempt just recorded becomes the ghost to beat.
bool keep_fast_lap();
// Whether the track has a "fastlap" demo.
bool fast_lap_exists();
// The fastest lap rides as a ghost from now on.
bool open_ghost();

// Fills the race's replay seams and the loop's seek.
void init_replay();
