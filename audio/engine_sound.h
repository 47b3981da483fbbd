// Engine sound: every bike has its own voice, synthesised sample by sample
// from its engine speed and load. At each firing of the engine four recorded
// single firings (the two nearest rpm rows times the two nearest load columns
// of the engine's sound table) are started, resampled so that one recorded
// cycle lasts one firing period and mixed with bilinear weights; the sum runs
// through the exhaust pipe's echoes into a looping 8-bit source of the
// platform's audio output. The source's playback rate carries the Doppler
// shift, its volume the distance and its pan the side of the listener.
//
// The synthesis and the placement are plain computations on the records
// below; only the voice table touches the sound output. Main thread only.
//
// Lifetimes: sound tables and sample files are loaded once per name and
// shared until free_engine_sound_tables (when the audio closes); a voice
// lives from the frame after its bike joins the race until release_engine_voice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioSource;
struct DataStream;
struct SoundDevice;

inline constexpr int engine_ring_size = 32768;    // samples of a voice's source and ring
inline constexpr int engine_sample_rate = 44100;  // the rate the voices are synthesised at
inline constexpr int engine_first_write = 11025;  // where a new voice starts writing
inline constexpr int engine_lead_samples = 4410;  // the writer stays 0.1 s ahead of playback
inline constexpr int engine_max_batch = 8820;     // at most 0.2 s per call
inline constexpr float speed_of_sound = 1140.63f; // feet per second
inline constexpr int pipe_tap_count = 16;
inline constexpr int engine_list_max = 100; // bias and scale entries
inline constexpr int firing_voice_count = 4;
inline constexpr int voice_position_shift = 10; // fixed-point fraction bits of a firing voice

// One recorded firing run: `periods` firing cycles in `length` samples (-1..1).
struct SoundCell {
    const float *samples;
    int length;
    int periods;            // at least 1
    std::vector<int> remap; // cycles to start, each below `periods`; empty: the firing counter
};

// Cells row-major: row r (rpm), column c (load) is cells[r * columns + c].
struct SoundTable {
    std::string name;
    int rows, columns;
    std::vector<float> rpm, load;
    std::vector<SoundCell> cells;
};

struct PipeTap {
    int delay; // samples
    float gain;
};

struct EngineProfile {
    std::string name; // the built-in default it started from, or the .braap file
    const SoundTable *table;
    float firings_per_revolution;  // 0.5 four-stroke, 1 two-stroke
    float low_torque, high_torque; // torques at load 0 and load 1
    float closed_gain, full_gain;  // volume at closed and full throttle
    float min_rpm;
    PipeTap pipe[pipe_tap_count];
    std::vector<float> bias;  // 1 ... engine_list_max entries
    std::vector<float> scale; // 1 ... engine_list_max entries
};

// One recorded firing being played into the sum.
struct FiringVoice {
    const float *samples; // null: silent
    int length;
    int64_t position; // samples << voice_position_shift
    int64_t step;
    float gain;
};

struct EngineVoice {
    EngineProfile profile;
    AudioSource *source;     // null without a sound output: nothing is written
    std::vector<float> ring; // the voice's own output, for the pipe's echoes
    int write;               // next ring position
    uint32_t phase;          // firing phase, 24-bit fraction
    uint32_t firings;        // firing counter
    float frequency;         // firings per second
    float last_rpm;
    FiringVoice voices[firing_voice_count];
    float volume_factor; // 0 mutes a replayed rider that has run out of records
};

// What the synthesis reads from a bike at one frame.
struct EngineState {
    float rpm;
    float torque;   // lbf ft, as the engine delivers it now
    float throttle; // 0..1
};

// The ear: the last camera drawn and the viewed bike's velocity.
struct Listener {
    float position[3];
    float velocity[3];
    float right[3]; // the camera's right direction
};

// How a voice is heard this frame.
struct VoicePlacement {
    int rate;   // playback rate, Hz
    int volume; // 0 ... 32767
    int pan;    // -32767 left ... 32767 right
};

// ---- Profiles (engine_profile.cpp) ----

// The built-in default for an engine kind: "50..." the 50 cc sound, kinds
// ending in "f" and null the four-stroke, any other kind the two-stroke.
EngineProfile default_engine_profile(const char *engine_kind);
// Sets taps first ... last (clamped to 0 ... 15) of a pipe length feet long
// whose taps spread over min(length, spread) feet, sharing the gain.
void set_engine_pipe(EngineProfile &p, float length, float spread, float gain, int first, int last);
// The console's "pipe" arguments ("%f %f %f %d %d"); values not given are
// the 250f and 450f pipe for those kinds and the two-stroke pipe otherwise.
void tune_engine_pipe(EngineProfile &p, const char *engine_kind, const char *arguments);
// Reads a .braap file over the profile: the pipe is emptied first, then each
// known line changes what it names.
void read_engine_file(EngineProfile &p, DataStream *stream);
// The .braap file of a bike from its texture name and engine kind; "" when none opens.
std::string find_engine_file(const char *texture, const char *engine_kind);
// The default for the engine kind, changed by the bike's .braap file if one is found.
EngineProfile engine_profile_for(const char *texture, const char *engine_kind);
// Load 0 ... 1 of an engine torque.
float engine_load(const EngineProfile &p, float torque);
// Volume of the throttle opening, between the closed- and full-throttle gains.
float throttle_gain(const EngineProfile &p, float throttle);

// ---- Sound tables (sound_table.cpp) ----

// Loaded once per name; null (and a message) when it cannot be read.
const SoundTable *load_sound_table(const char *name);
// Reads a table from an open stream; false (and a message) when it is broken.
bool read_sound_table(DataStream *stream, SoundTable *out);
// Sample files: raw signed 16-bit little-endian mono; null when unreadable.
const std::vector<float> *load_engine_samples(const char *name);
// The built-in one-row tables.
const SoundTable *four_stroke_table();
const SoundTable *two_stroke_table();
// Forgets every loaded table and sample file (the built-in tables stay).
void free_engine_sound_tables();

// ---- Synthesis (engine_synth.cpp) ----

// The four cells of one firing and their bilinear weights, in the order
// (lower row, lower column), (upper row, lower column), (lower row, upper
// column), (upper row, upper column).
struct FiringMix {
    int cells[4];
    float weights[4];
};
FiringMix firing_mix(const SoundTable &table, float rpm, float load);
// The firing frequency after bias, scale and the minimum rpm for firing n at rpm.
float firing_rpm(const EngineProfile &p, float rpm, uint32_t n);
// A fresh voice: silent, writing from engine_first_write, 10 firings a second.
void reset_engine_voice(EngineVoice &v, const EngineProfile &p);
// Samples to produce now for a play position.
int engine_samples_due(int play_position, int write_position);
// Produces `count` samples at the ring's write position, interpolating the rpm
// from the last call's; `out` (may be null) gets them as unsigned bytes.
void synthesise_engine(EngineVoice &v, const EngineState &state, int count, uint8_t *out);

// ---- Placement (engine_place.cpp) ----

// Doppler rate, distance volume and pan of a bike heard by the listener,
// with the frame's volume factor (0 ... 1).
VoicePlacement place_voice(const float position[3], const float velocity[3], const Listener &listener,
                           float volume_factor);
// The Doppler factor alone; 1 when the bike is at the listener.
float doppler_factor(const float position[3], const float velocity[3], const Listener &listener);

// ---- The voices of the race slots (engine_voices.cpp) ----

// Starts a slot's voice on the device (a looping silent source); without a
// device the voice exists but nothing is played or written.
EngineVoice *start_engine_voice(int slot, SoundDevice *device, const EngineProfile &p);
EngineVoice *engine_voice(int slot); // null when the slot has none
// Frees the source and the voice; nothing when the slot has none.
void release_engine_voice(int slot);
void release_all_engine_voices();
// One frame of a voice: new samples up to the lead, written into the source,
// then its rate, volume and pan. The volume (0 ... 1) is scaled by the
// voice's own factor and by the throttle between the profile's gains.
void update_engine_voice(EngineVoice &v, const EngineState &state, const float position[3], const float velocity[3],
                         const Listener &listener, float volume);
