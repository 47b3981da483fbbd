// The layer's software mixer: 8-bit sources mixed through a gain table into
// blocks of unsigned 8-bit frames. Gain changes wait for a zero crossing so
// they never click; the voice limit bounds the work per block.
#pragma once

#include <cstdint>
#include <vector>

struct SoftwareMixer;
struct AudioSource;

inline constexpr int gain_levels = 32;
inline constexpr int position_shift = 16; // fixed-point fraction bits of a play position

struct SampleData {
    int references;
    int length;
    std::vector<uint8_t> samples;
};

struct SourceHalf {
    AudioSource *source;
    int gain;
    int last_gain;
    int64_t position; // sample index << position_shift
    SourceHalf *previous;
    SourceHalf *next;
};

struct AudioSource {
    SoftwareMixer *mixer; // null once the mixer is gone
    SampleData *data;
    int stored_rate;
    int playback_rate;
    int volume;
    int pan;
    bool loop;
    bool playing;
    bool stereo;
    bool restart_pending;
    bool finished;
    SourceHalf half[2]; // left, right (right only on a stereo output)
    AudioSource *older; // every source of the mixer, to let go of them when it closes
    AudioSource *newer;
};

struct SoftwareMixer {
    std::vector<uint8_t> output;
    std::vector<int32_t> accumulator[2];
    int voice_limit;
    bool stereo;
    int rate;
    int frames;
    SourceHalf *lists[2][gain_levels];
    int16_t gain_table[gain_levels][256];
    bool gain_table_built;
    AudioSource *sources; // newest
};

// Null when the memory cannot be had.
SoftwareMixer *create_mixer(int rate, int frames, bool stereo, int voice_limit);
// Sources still held by the game stay valid to free; their other operations do nothing.
void destroy_mixer(SoftwareMixer *m);
// Mixes one block into m->output (frames x channels bytes).
void mix_block(SoftwareMixer &m);

AudioSource *mixer_create_source(SoftwareMixer &m, int count, const uint8_t *samples, int rate);
AudioSource *mixer_duplicate_source(AudioSource &s);
void mixer_free_source(AudioSource *s);
void mixer_play(AudioSource &s);
void mixer_stop(AudioSource &s);
void mixer_set_rate(AudioSource &s, int rate);
void mixer_set_volume(AudioSource &s, int volume);
void mixer_set_pan(AudioSource &s, int pan);
void mixer_set_loop(AudioSource &s, bool loop);
int mixer_position(const AudioSource &s);
void mixer_write(AudioSource &s, int count, const uint8_t *samples, int position);

// Blocks of 1/64 s queued ahead of the device for a mix-ahead in milliseconds.
int mixahead_blocks(int milliseconds);
