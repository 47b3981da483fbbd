// Sound output: sources of unsigned 8-bit mono samples that play once or in a
// loop at a settable rate, volume and pan, mixed by the layer's own software
// mixer. Behind the operations stands the current driver: the SDL audio
// device (an audio thread feeds it blocks of 1/64 s) or the readback driver,
// whose blocks the game takes itself to record sound. Without a device every
// operation is harmless and the game runs silent.
#pragma once

#include <cstdint>

struct Window;
struct SoundDevice;
struct AudioSource;

SoundDevice *open_sound(Window *w); // null: no sound
// Stereo at the given rate, mixed only when read_back asks; null on failure.
SoundDevice *open_readback(Window *w, int rate, int frames_per_block);
void close_sound(SoundDevice *device);
int update_sound(SoundDevice *device);
// One mixed block: frames x 2 bytes, left then right, unsigned 8-bit. Null
// without a readback device. Valid until the next call.
const uint8_t *read_back(SoundDevice *device);

// rate 0: the device's own rate.
AudioSource *create_source(SoundDevice *device, int count, const uint8_t *samples, int rate);
AudioSource *duplicate_source(AudioSource *source);
void free_source(AudioSource *source);
int play_source(AudioSource *source);
int stop_source(AudioSource *source);
int set_source_rate(AudioSource *source, int rate);
int set_source_volume(AudioSource *source, int volume); // 0 ... 32767
int set_source_pan(AudioSource *source, int pan);       // -32768 left ... 32767 right
int set_source_loop(AudioSource *source, int loop);
int source_position(AudioSource *source); // sample index, 0 when not playing
int write_source(AudioSource *source, int count, const uint8_t *samples, int position);
