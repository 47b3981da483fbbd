// The readback driver: the software mixer without a device. The game takes
// each block itself (to record sound), on the main thread, so no lock.
#include "platform/audio_driver.h"
#include "platform/platform.h"

namespace
{
SoundDevice *readback_open(Window *w, int rate, int frames)
{
    log_printf("Opening readback audio...\n");
    SoftwareMixer *m = create_mixer(rate, frames, true, option_int("sound-channels", 16));
    if (!m) {
        log_printf("Malloc failed\n");
        return nullptr;
    }
    SoundDevice *d = new SoundDevice;
    d->driver = &readback_driver;
    d->mixer = m;
    log_printf("Audio opened!\n");
    return d;
}

void readback_close(SoundDevice *d)
{
    destroy_mixer(d->mixer);
    delete d;
}

int readback_update(SoundDevice *d)
{
    return 1;
}

const uint8_t *readback_block(SoundDevice *d)
{
    mix_block(*d->mixer);
    return d->mixer->output.data();
}
} // namespace

const AudioDriver readback_driver = {
    "readback",        nullptr,        readback_open,       readback_close,
    readback_update,   readback_block, mixed_create_source, mixed_duplicate_source,
    mixed_free_source, mixed_play,     mixed_stop,          mixed_set_rate,
    mixed_set_volume,  mixed_set_pan,  mixed_set_loop,      mixed_position,
    mixed_write,
};
