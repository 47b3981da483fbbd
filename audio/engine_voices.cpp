// The engine voices of the 160 rider slots and their sound sources.
#include <memory>

#include "audio/engine_sound.h"
#include "core/app.h"
#include "platform/audio.h"

namespace
{
// Owns one voice per slot and keeps its looping source fed. start_engine_voice replaces whatever
// the slot held, update_engine_voice then runs on it once per frame, and release_engine_voice ends
// it. Pointers handed out stay valid only until that slot is released or started again.
std::unique_ptr<EngineVoice> voices[slot_count];
} // namespace

EngineVoice *start_engine_voice(int slot, SoundDevice *device, const EngineProfile &p)
{
    if (slot < 0 || slot >= slot_count)
        return nullptr;
    release_engine_voice(slot);
    auto v = std::make_unique<EngineVoice>();
    reset_engine_voice(*v, p);
    v->source = nullptr;
    if (device) {
        // 128 is the middle of the unsigned 8-bit range, so the loop is silent before the first
        // samples arrive. The source is as long as the ring, so one write position serves both.
        std::vector<uint8_t> silence(engine_ring_size, 128);
        v->source = create_source(device, engine_ring_size, silence.data(), 0);
        if (v->source) {
            set_source_loop(v->source, 1);
            set_source_volume(v->source, 0);
            play_source(v->source);
        }
    }
    voices[slot] = std::move(v);
    return voices[slot].get();
}

EngineVoice *engine_voice(int slot)
{
    return slot >= 0 && slot < slot_count ? voices[slot].get() : nullptr;
}

void release_engine_voice(int slot)
{
    EngineVoice *v = engine_voice(slot);
    if (!v)
        return;
    // The voice holds a plain pointer that its destructor does not free, so the source has to go
    // first.
    if (v->source)
        free_source(v->source);
    voices[slot].reset();
}

void release_all_engine_voices()
{
    for (int i = 0; i < slot_count; i++)
        release_engine_voice(i);
}

void update_engine_voice(EngineVoice &v, const EngineState &state, const float position[3], const float velocity[3],
                         const Listener &listener, float volume)
{
    // Without a source nothing would be heard: the synthesis is skipped too.
    if (!v.source)
        return;
    // synthesise_engine moves v.write on, so the starting position is kept for write_source.
    int start = v.write;
    // With playback at 1000 and the writer at 5000, 410 samples are due, restoring the lead of
    // 4410. The result is capped at engine_max_batch, the size of the buffer below.
    int count = engine_samples_due(source_position(v.source), start);
    uint8_t bytes[engine_max_batch];
    synthesise_engine(v, state, count, bytes);
    if (count > 0)
        write_source(v.source, count, bytes, start);
    float loudness = volume * v.volume_factor * throttle_gain(v.profile, state.throttle);
    VoicePlacement place = place_voice(position, velocity, listener, loudness);
    set_source_rate(v.source, place.rate);
    set_source_volume(v.source, place.volume);
    set_source_pan(v.source, place.pan);
}
