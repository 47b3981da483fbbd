// The driver table and the operations that go to the current driver.
#include <cstdlib>

#include "platform/audio_driver.h"
#include "platform/platform.h"

namespace
{
// Routes sound calls to the one open device through its driver's function table. open_sound or
// open_readback sets the current driver and device, and close_sound clears them. Calls on a source
// first check with live() that its mixer belongs to the open device, then go through the table.
// The mixed_ functions further down are table entries for drivers built on the shared mixer; they
// hold the device's mixer lock during the mixer call if the device is marked locked.
struct Audio {
    // Driver and device are set together and cleared together, so either both are null or neither
    // is.
    const AudioDriver *driver = nullptr;
    SoundDevice *device = nullptr;
};
Audio audio;

// The lock of the device a source belongs to, when it has one.
struct SourceLock {
    // Left empty when no lock is needed, and an empty guard releases nothing at the end.
    std::unique_lock<std::mutex> guard;
    explicit SourceLock(AudioSource *s)
    {
        if (audio.device && audio.device->locked && s && s->mixer == audio.device->mixer)
            guard = std::unique_lock<std::mutex>(audio.device->mixer_lock);
    }
};

// A source whose device has closed has no driver to answer; it can only be freed.
bool live(AudioSource *s)
{
    // Reads the source's own memory, so the pointer must not have been freed; a source whose
    // device has closed is still fine to ask about.
    return s && s->mixer && audio.device && s->mixer == audio.device->mixer;
}
} // namespace

SoundDevice *open_sound(Window *w)
{
    if (audio.driver)
        return nullptr;
    // No system mixer on this platform: the "dsnd" option has nothing to choose.
    if (option_flag("waveout", 1)) {
        SoundDevice *d = sdl_audio_driver.open(w);
        if (d) {
            // Recorded only after a successful open, so a failed one leaves the way free for
            // another try.
            audio.driver = &sdl_audio_driver;
            audio.device = d;
            return d;
        }
    }
    return nullptr;
}

SoundDevice *open_readback(Window *w, int rate, int frames_per_block)
{
    // Replacing a current driver would strand its sources and its thread.
    if (audio.driver)
        return nullptr;
    SoundDevice *d = readback_driver.open_readback(w, rate, frames_per_block);
    if (d) {
        audio.driver = &readback_driver;
        audio.device = d;
    }
    return d;
}

void close_sound(SoundDevice *device)
{
    // A null device, or one that is not the current one, is ignored, so closing twice in a row
    // does nothing the second time.
    if (!audio.driver || !device || device != audio.device)
        return;
    audio.driver->close(device);
    // From here on live() is false for the sources the closed device left behind, and calls on
    // them return 0 or null.
    audio.driver = nullptr;
    audio.device = nullptr;
}

int update_sound(SoundDevice *device)
{
    // The device is not looked at, so the result is 1 even for null.
    return 1;
}

const uint8_t *read_back(SoundDevice *device)
{
    // read_back is an optional entry of the driver table; a driver without it gives null.
    if (!audio.driver || device != audio.device || !audio.driver->read_back)
        return nullptr;
    return audio.driver->read_back(device);
}

AudioSource *create_source(SoundDevice *device, int count, const uint8_t *samples, int rate)
{
    if (!audio.driver || !device || device != audio.device)
        return nullptr;
    return audio.driver->create_source(device, count, samples, rate);
}

AudioSource *duplicate_source(AudioSource *source)
{
    return live(source) ? audio.driver->duplicate_source(source) : nullptr;
}

// Null is ignored, and a source may be freed before or after its device closes.
void free_source(AudioSource *source)
{
    if (live(source))
        audio.driver->free_source(source);
    else if (source)
        mixer_free_source(source); // its mixer is gone; only the memory is left
}

// Returns 0 for a null source or one whose device has closed, otherwise the driver's answer. The
// calls below that change a source keep the same rule.
int play_source(AudioSource *source)
{
    return live(source) ? audio.driver->play(source) : 0;
}

int stop_source(AudioSource *source)
{
    return live(source) ? audio.driver->stop(source) : 0;
}

int set_source_rate(AudioSource *source, int rate)
{
    return live(source) ? audio.driver->set_rate(source, rate) : 0;
}

int set_source_volume(AudioSource *source, int volume)
{
    return live(source) ? audio.driver->set_volume(source, volume) : 0;
}

int set_source_pan(AudioSource *source, int pan)
{
    return live(source) ? audio.driver->set_pan(source, pan) : 0;
}

int set_source_loop(AudioSource *source, int loop)
{
    return live(source) ? audio.driver->set_loop(source, loop) : 0;
}

int source_position(AudioSource *source)
{
    // 0 is also a real position, so it does not tell a dead source from one at its start.
    return live(source) ? audio.driver->position(source) : 0;
}

int write_source(AudioSource *source, int count, const uint8_t *samples, int position)
{
    return live(source) ? audio.driver->write(source, count, samples, position) : 0;
}

// ---- the source operations shared by the mixer drivers

AudioSource *mixed_create_source(SoundDevice *d, int count, const uint8_t *samples, int rate)
{
    // There is no source yet for SourceLock to look at, so the lock comes from the device. The
    // guard is declared outside the if so that it is held until the function returns.
    std::unique_lock<std::mutex> guard;
    if (d->locked)
        guard = std::unique_lock<std::mutex>(d->mixer_lock);
    return mixer_create_source(*d->mixer, count, samples, rate);
}

AudioSource *mixed_duplicate_source(AudioSource *s)
{
    SourceLock lock(s);
    return mixer_duplicate_source(*s);
}

void mixed_free_source(AudioSource *s)
{
    // The guard refers to the device's mutex, not to anything in the source, so it can still be
    // released after the source is freed.
    SourceLock lock(s);
    mixer_free_source(s);
}

int mixed_play(AudioSource *s)
{
    SourceLock lock(s);
    mixer_play(*s);
    return 1;
}

int mixed_stop(AudioSource *s)
{
    SourceLock lock(s);
    mixer_stop(*s);
    return 1;
}

int mixed_set_rate(AudioSource *s, int rate)
{
    SourceLock lock(s);
    mixer_set_rate(*s, rate);
    return 1;
}

int mixed_set_volume(AudioSource *s, int volume)
{
    SourceLock lock(s);
    mixer_set_volume(*s, volume);
    return 1;
}

int mixed_set_pan(AudioSource *s, int pan)
{
    SourceLock lock(s);
    mixer_set_pan(*s, pan);
    return 1;
}

int mixed_set_loop(AudioSource *s, int loop)
{
    SourceLock lock(s);
    mixer_set_loop(*s, loop != 0);
    return 1;
}

int mixed_position(AudioSource *s)
{
    SourceLock lock(s);
    // The value is read under the lock, but the mixer may have moved on by the time the caller
    // uses it.
    return mixer_position(*s);
}

int mixed_write(AudioSource *s, int count, const uint8_t *samples, int position)
{
    SourceLock lock(s);
    mixer_write(*s, count, samples, position);
    return 1;
}

SoundOptions read_sound_options()
{
    SoundOptions o;
    o.voices = option_int("sound-channels", 16);
    o.rate = option_int("sound-rate", 22050);
    o.mixahead = mixahead_blocks(option_int("sound-mixahead", 125));
    // A rate below one frame per block would give empty blocks.
    if (o.rate < 8000 || o.rate > 192000) {
        // A rate of 4000 is logged and becomes 22050; it is not raised to the nearest allowed
        // value.
        log_printf("unrecognized setting for %s\n", "sound-rate");
        o.rate = 22050;
    }
    // A negative count becomes 0 without a log line.
    if (o.voices < 0)
        o.voices = 0;
    return o;
}
