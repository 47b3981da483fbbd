// The sound drivers behind platform/audio.h. Every operation goes to the
// current driver; a driver without an operation answers with a fixed result.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "platform/mixer.h"

struct AudioDriver {
    const char *name;
    SoundDevice *(*open)(Window *w);
    SoundDevice *(*open_readback)(Window *w, int rate, int frames);
    void (*close)(SoundDevice *d);
    int (*update)(SoundDevice *d);
    const uint8_t *(*read_back)(SoundDevice *d);
    AudioSource *(*create_source)(SoundDevice *d, int count, const uint8_t *samples, int rate);
    AudioSource *(*duplicate_source)(AudioSource *s);
    void (*free_source)(AudioSource *s);
    int (*play)(AudioSource *s);
    int (*stop)(AudioSource *s);
    int (*set_rate)(AudioSource *s, int rate);
    int (*set_volume)(AudioSource *s, int volume);
    int (*set_pan)(AudioSource *s, int pan);
    int (*set_loop)(AudioSource *s, int loop);
    int (*position)(AudioSource *s);
    int (*write)(AudioSource *s, int count, const uint8_t *samples, int position);
};

// A device fed by the software mixer: the SDL output or readback.
struct SoundDevice {
    const AudioDriver *driver = nullptr;
    SoftwareMixer *mixer = nullptr;
    bool locked = false; // a thread mixes: every operation takes the mixer lock
    std::mutex mixer_lock;

    // The SDL output and its audio thread.
    uint32_t sdl_device = 0;
    std::thread thread;
    std::atomic<bool> closing{false};
    int mixahead = 0;   // blocks queued ahead of the device
    int64_t blocks = 0; // blocks mixed so far
};

extern const AudioDriver sdl_audio_driver;
extern const AudioDriver readback_driver;

// The source operations of every mixer driver, under the mixer lock when the device has one.
AudioSource *mixed_create_source(SoundDevice *d, int count, const uint8_t *samples, int rate);
AudioSource *mixed_duplicate_source(AudioSource *s);
void mixed_free_source(AudioSource *s);
int mixed_play(AudioSource *s);
int mixed_stop(AudioSource *s);
int mixed_set_rate(AudioSource *s, int rate);
int mixed_set_volume(AudioSource *s, int volume);
int mixed_set_pan(AudioSource *s, int pan);
int mixed_set_loop(AudioSource *s, int loop);
int mixed_position(AudioSource *s);
int mixed_write(AudioSource *s, int count, const uint8_t *samples, int position);

// The mix-ahead in blocks and the other output options, read and logged once per open.
struct SoundOptions {
    int rate;
    int voices;
    int mixahead;
};
SoundOptions read_sound_options();
