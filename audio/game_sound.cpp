// The game's sound output and the per-frame engine voices of the race.
#include "audio/game_sound.h"

#include "audio/engine_sound.h"
#include "core/app.h"
#include "core/datafile.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "race/race.h"
#include "render/bike_files.h"
#include "render/scene.h"
#include "render/texture.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "sim/bike.h"
#include "sim/engine.h"

namespace
{
// The recording rate is 690 frames for each of the 128 ticks a second.
constexpr int record_rate = 88320;
// At 128 ticks a second this gives exactly record_rate (690 * 128 = 88320), so the two constants
// must change together or the recording drifts from the simulation.
constexpr int record_frames = 690;

struct GameSound {
    SoundDevice *device = nullptr;
    DataStream *recording = nullptr;
    // Only compared by address, which is how voice_for notices that a slot now holds a different
    // bike.
    const Bike *owners[slot_count] = {}; // the bike each voice was built for
};
GameSound game_sound;

void vector_of(const dReal *v, float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = (float)v[i];
}

// The texture the bike is drawn with, else its model's default.
const char *bike_texture_name(const Bike *bike)
{
    unsigned t = bike->resources.textures[bike_texture_bike];
    const char *name = t ? texture_name(t) : nullptr;
    return name ? name : bike->model.bike_texture;
}

// Keeps the slot's voice while the same bike holds it; otherwise builds a fresh profile, so pipe
// changes made through tune_viewed_pipe last only as long as the voice.
EngineVoice *voice_for(int slot, const Bike *bike)
{
    EngineVoice *v = engine_voice(slot);
    if (v && game_sound.owners[slot] == bike)
        return v;
    // A bike that joined since the last frame (or took the slot's place).
    EngineProfile p = engine_profile_for(bike_texture_name(bike), bike->model.engine_kind);
    game_sound.owners[slot] = bike;
    return start_engine_voice(slot, game_sound.device, p);
}

// A replayed rider is there while its history reaches the current tick.
bool rider_present(int slot)
{
    if (race.slots[slot].kind != slot_replayed)
        return true;
    int newest = history_newest_tick(slot);
    // The sentinel is tested before it can enter the sum. With a newest tick of 1000 the rider
    // stays present through tick 1000 + history_extrapolation_ticks.
    return newest != history_no_tick && newest + history_extrapolation_ticks >= race.tick;
}

Listener frame_listener()
{
    Listener l{};
    for (int i = 0; i < 3; i++) {
        l.position[i] = scene_camera.eye[i];
        l.right[i] = scene_camera.rotation[i][0];
    }
    const Bike *viewed = slot_bike(app.viewed_slot);
    // The ear moves with the viewed bike, so both Doppler terms of that bike are equal and its
    // pitch stays unshifted at any speed below that of sound. Otherwise the velocity stays zero
    // from the initialiser.
    if (viewed && !app.paused)
        vector_of(dBodyGetLinearVel(viewed->bodies[body_frame]), l.velocity);
    return l;
}

void release_slot_voice(int slot)
{
    release_engine_voice(slot);
    // A slot outside the array must not write to owners.
    if (slot >= 0 && slot < slot_count)
        game_sound.owners[slot] = nullptr;
}
} // namespace

// Pause and editor win over an open menu. With a setting of 10, riding gives 1 * 10 * 0.1 = 1, and
// a menu over another rider's bike gives 0.25.
float frame_sound_volume(bool paused, ViewMode mode, bool menu_open, bool local_viewed, double volume_setting)
{
    float base = 1;
    if (paused || mode == ViewMode::editor)
        base = 0;
    else if (menu_open)
        base = local_viewed ? 0.0f : 0.25f;
    return base * (float)volume_setting * 0.1f;
}

// Absence is tested first, so it silences even the viewed slot. A frame volume of 0.8 and a
// competitor setting of 5 give 0.8 * 5 * 0.1 = 0.4.
float slot_sound_volume(float frame_volume, bool present, bool viewed, double competitor_volume)
{
    if (!present)
        return 0;
    return viewed ? frame_volume : frame_volume * (float)competitor_volume * 0.1f;
}

void open_game_sound(Window *window)
{
    // Recording takes precedence over no_sound. The file and the device open independently, so
    // record_audio_block checks both.
    if (!app.flags.record_audio.empty()) {
        game_sound.recording = open_data(app.flags.record_audio.c_str(), "wb");
        game_sound.device = open_readback(window, record_rate, record_frames);
    } else if (!app.flags.no_sound) {
        game_sound.device = open_sound(window);
    }
    seams.close_sound = close_game_sound;
    race_seams.release_voice = release_slot_voice;
}

// The order matters: voices go first, while the device that plays them is open, and the tables
// last, because voice profiles point into them. Nulling both handles lets a second call skip what
// is already closed.
void close_game_sound()
{
    for (int i = 0; i < slot_count; i++)
        release_slot_voice(i);
    if (game_sound.device)
        close_sound(game_sound.device);
    game_sound.device = nullptr;
    if (game_sound.recording)
        close_data(game_sound.recording);
    game_sound.recording = nullptr;
    free_engine_sound_tables();
}

SoundDevice *game_sound_device()
{
    return game_sound.device;
}

void engine_sound_frame()
{
    if (!game_sound.device)
        return;
    bool local_viewed = app.viewed_slot == race.local_slot;
    float frame =
        frame_sound_volume(app.paused, app.view_mode, app.menu_page >= 0, local_viewed, settings.volume.value);
    Listener listener = frame_listener();
    for (int slot = 0; slot < slot_count; slot++) {
        const Bike *bike = race.slots[slot].bike;
        if (!bike) {
            // The bike has left the slot, so its voice must not keep looping.
            if (engine_voice(slot))
                release_slot_voice(slot);
            continue;
        }
        EngineVoice *v = voice_for(slot, bike);
        if (!v)
            continue;
        // A demo rider who ran out of records falls silent.
        v->volume_factor = demo_playback.file && demo_playback.silent[slot] ? 0.0f : 1.0f;
        float volume =
            slot_sound_volume(frame, rider_present(slot), slot == app.viewed_slot, settings.comp_volume.value);
        EngineState state{engine_rpm(bike), engine_torque(bike), bike->controls.throttle};
        float position[3], velocity[3];
        vector_of(dBodyGetPosition(bike->bodies[body_frame]), position);
        vector_of(dBodyGetLinearVel(bike->bodies[body_frame]), velocity);
        update_engine_voice(*v, state, position, velocity, listener, volume);
    }
    update_sound(game_sound.device);
}

// True means only that a bike is viewed; without a voice, as when there is no sound device,
// nothing is changed.
bool tune_viewed_pipe(const char *arguments)
{
    const Bike *bike = slot_bike(app.viewed_slot);
    if (!bike)
        return false;
    if (EngineVoice *v = engine_voice(app.viewed_slot))
        tune_engine_pipe(v->profile, bike->model.engine_kind, arguments);
    return true;
}

void record_audio_block()
{
    if (!game_sound.recording || !game_sound.device)
        return;
    const uint8_t *block = read_back(game_sound.device);
    // Appends 690 * 2 = 1380 bytes; a tick without a block adds nothing to the file.
    if (block)
        put_block(game_sound.recording, block, record_frames * 2);
}
