// The SDL audio device fed by the software mixer: an audio thread mixes
// blocks of 1/64 s and keeps the mix-ahead queued in front of the device, so
// a source change is heard after at most that long.
#include <SDL.h>
#include <chrono>
#include <system_error>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/platform.h"

namespace
{
// Runs until closing is set. Only the mix and the copy of its result are made under mixer_lock;
// queueing and waiting happen outside it, so a source operation never has to wait for the device
// to play something.
void audio_thread(SoundDevice *d)
{
    log_printf("Audio thread begin\n");
    SoftwareMixer &m = *d->mixer;
    const uint32_t block_bytes = (uint32_t)m.output.size();
    std::vector<uint8_t> block(block_bytes);
    while (!d->closing) {
        d->blocks++;
        {
            std::lock_guard<std::mutex> guard(d->mixer_lock);
            mix_block(m);
            // The copy lets the block be queued after the lock is released, while a source
            // operation may already be changing the mixer.
            block.assign(m.output.begin(), m.output.end());
        }
        if (SDL_QueueAudio(d->sdl_device, block.data(), block_bytes) != 0)
            log_printf("Audio thread: Write error\n");
        // The first mixahead - 1 blocks go out back to back to fill the queue. With a mixahead of
        // 4, blocks 1 to 3 skip the wait; from block 4 on the thread waits until at most 3 blocks
        // are queued, then mixes the next.
        if (d->blocks < d->mixahead)
            continue;
        // Wait for the oldest queued block to be played.
        const uint32_t limit = (uint32_t)(d->mixahead - 1) * block_bytes;
        auto since = std::chrono::steady_clock::now();
        // Closing is tested here too, so the join in sdl_close need not wait for the queue to play
        // out.
        while (!d->closing && SDL_GetQueuedAudioSize(d->sdl_device) > limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A device that stops taking data would hold the thread here for good. After a second
            // the queue is emptied, which brings it under the limit, and mixing goes on.
            if (std::chrono::steady_clock::now() - since > std::chrono::seconds(1)) {
                SDL_ClearQueuedAudio(d->sdl_device);
                log_printf("Audio thread: Timeout on fragment %d\n", (int)d->blocks);
                since = std::chrono::steady_clock::now();
            }
        }
    }
    log_printf("Audio thread end\n");
}

bool device_is_stereo()
{
    SDL_AudioSpec format;
    char *name = nullptr;
    // Without a way to ask, stereo: the mixer's two channels fold down cleanly.
    if (SDL_GetDefaultAudioInfo(&name, &format, 0) != 0)
        return true;
    // SDL hands ownership of the name to the caller, so it is freed although only the channel
    // count is used.
    SDL_free(name);
    return format.channels >= 2;
}

void log_found_device()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    const char *name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    log_printf("Found a %s%s%s\n", driver ? driver : "sound device", name ? " " : "", name ? name : "");
}

// Doubles from 256 until one block fits, but stops at 8192: a block of 689 frames (44100 / 64)
// gives 1024.
uint16_t device_buffer_frames(int frames)
{
    uint16_t n = 256;
    while (n < frames && n < 8192)
        n *= 2;
    return n;
}

void sdl_close(SoundDevice *d);

// Common exit of sdl_open once the SoundDevice exists. It closes the half-built device, which also
// gives back the audio subsystem.
SoundDevice *fail(SoundDevice *d, const char *text)
{
    log_printf("%s", text);
    sdl_close(d);
    return nullptr;
}

SoundDevice *sdl_open(Window *w)
{
    log_printf("Opening SDL audio...\n");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_printf("No audio device\n");
        log_printf("%s\n", SDL_GetError());
        return nullptr;
    }
    log_found_device();
    SoundOptions o = read_sound_options();
    bool stereo = device_is_stereo();
    log_printf("SDL audio rate: %d\n", o.rate);
    log_printf("SDL audio channels: %d\n", o.voices);
    // Blocks turned into milliseconds: 4 blocks are logged as 62.
    log_printf("SDL audio mixahead: %d\n", o.mixahead * 1000 / 64);

    SoundDevice *d = new SoundDevice;
    d->driver = &sdl_audio_driver;
    d->mixahead = o.mixahead;
    d->locked = true;
    SDL_AudioSpec want{};
    want.freq = o.rate;
    want.format = AUDIO_U8;
    want.channels = stereo ? 2 : 1;
    want.samples = device_buffer_frames(o.rate / 64);
    // The zeroed callback in want is what allows SDL_QueueAudio. With no changes allowed, SDL
    // converts to the hardware's format itself, so the mixer's bytes can be queued as they are.
    d->sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!d->sdl_device) {
        log_printf("%s\n", SDL_GetError());
        return fail(d, "Can't open SDL audio\n");
    }
    d->mixer = create_mixer(o.rate, o.rate / 64, stereo, o.voices);
    if (!d->mixer)
        return fail(d, "malloc() failed\n");
    try {
        // Started last, because the thread uses the mixer and the SDL device at once.
        d->thread = std::thread(audio_thread, d);
    } catch (const std::system_error &) {
        return fail(d, "Can't create thread\n");
    }
    // SDL opens a device paused; until this call, queued blocks only pile up.
    SDL_PauseAudioDevice(d->sdl_device, 0);
    log_printf("Audio opened!\n");
    return d;
}

void sdl_close(SoundDevice *d)
{
    log_printf("Closing audio\n");
    // The thread goes first, since it uses both the SDL device and the mixer. It is not joinable
    // when opening failed before it started.
    if (d->thread.joinable()) {
        d->closing = true;
        d->thread.join();
        d->closing = false;
    }
    if (d->sdl_device) {
        SDL_ClearQueuedAudio(d->sdl_device);
        SDL_CloseAudioDevice(d->sdl_device);
    }
    destroy_mixer(d->mixer);
    delete d;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int sdl_update(SoundDevice *d)
{
    return 1;
}
} // namespace

const AudioDriver sdl_audio_driver = {
    "sdl",
    sdl_open,
    nullptr,
    sdl_close,
    sdl_update,
    nullptr,
    mixed_create_source,
    mixed_duplicate_source,
    mixed_free_source,
    mixed_play,
    mixed_stop,
    mixed_set_rate,
    mixed_set_volume,
    mixed_set_pan,
    mixed_set_loop,
    mixed_position,
    mixed_write,
};
