// Engine voices on the readback output: a running engine is heard, the
// voice limit keeps the nearest bikes, voices come and go with the race's
// bikes, and the sound can be recorded to a file.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "audio/engine_sound.h"
#include "audio/game_sound.h"
#include "core/app.h"
#include "core/datafile.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "platform/options.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/world.h"

namespace
{
constexpr int block_frames = 512;

// A readback output at 22050 Hz, closed after each test.
class Voices : public ::testing::Test
{
  protected:
    SoundDevice *device = nullptr;

    void open(int voice_limit)
    {
        set_option_text(("[sound-channels:" + std::to_string(voice_limit) + "]").c_str());
        device = open_readback(nullptr, 22050, block_frames);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        release_all_engine_voices();
        close_sound(device);
        set_option_text(nullptr);
    }
    // `frames` frames of the game: every bike's voice, then the output mixes
    // what a frame of 1/43 s plays. Returns the mixed bytes after the first
    // `settle` frames.
    std::vector<uint8_t> run(const std::vector<std::vector<float>> &bikes, int frames, int settle = 10)
    {
        Listener l{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
        float still[3] = {0, 0, 0};
        std::vector<uint8_t> heard;
        for (int f = 0; f < frames; f++) {
            for (size_t i = 0; i < bikes.size(); i++)
                update_engine_voice(*engine_voice((int)i), {6000, 3, 1}, bikes[i].data(), still, l, 1);
            const uint8_t *b = read_back(device);
            if (f >= settle)
                heard.insert(heard.end(), b, b + block_frames * 2);
        }
        return heard;
    }
    void start_voices(int count)
    {
        for (int i = 0; i < count; i++)
            ASSERT_NE(start_engine_voice(i, device, default_engine_profile("450f")), nullptr);
    }
};
} // namespace

TEST_F(Voices, RunningEngineIsHeardWithoutClipping)
{
    open(16);
    start_voices(1);
    EngineVoice *v = engine_voice(0);
    ASSERT_NE(v->source, nullptr);
    std::vector<uint8_t> heard = run({{0, 0, -5}}, 60);
    int low = 255, high = 0, moving = 0;
    for (size_t i = 0; i < heard.size(); i++) {
        low = std::min(low, (int)heard[i]);
        high = std::max(high, (int)heard[i]);
        moving += i >= 2 && heard[i] != heard[i - 2];
    }
    EXPECT_LT(low, 118);
    EXPECT_GT(high, 138);
    EXPECT_GT(low, 0);
    EXPECT_LT(high, 255);
    EXPECT_GT(moving, (int)heard.size() / 8); // a waveform, not a stuck offset
}

TEST_F(Voices, NewVoiceIsSilentUntilItsFirstFrame)
{
    open(16);
    start_voices(1);
    for (int i = 0; i < 4; i++) {
        const uint8_t *b = read_back(device);
        for (int j = 0; j < block_frames * 2; j++)
            ASSERT_EQ(b[j], 128);
    }
}

TEST_F(Voices, VoiceLimitKeepsTheNearestBike)
{
    // One near bike straight ahead and five far ones: with a limit of two
    // halves only the near bike's two halves are mixed, so the output is
    // exactly what the near bike alone makes.
    std::vector<std::vector<float>> near = {{0, 0, -10}};
    std::vector<std::vector<float>> crowd = {{0, 0, -10},    {0, 0, -150}, {40, 0, -160},
                                             {-30, 0, -200}, {0, 0, 170},  {90, 0, 90}};
    open(2);
    start_voices(1);
    std::vector<uint8_t> alone = run(near, 40);
    release_all_engine_voices();
    close_sound(device);

    open(2);
    start_voices((int)crowd.size());
    EXPECT_EQ(run(crowd, 40), alone);
    release_all_engine_voices();
    close_sound(device);

    // Without the limit the far bikes are heard too.
    open(16);
    start_voices((int)crowd.size());
    EXPECT_NE(run(crowd, 40), alone);
}

TEST_F(Voices, ReleasedVoiceLeavesTheSlotAndTheMix)
{
    open(16);
    start_voices(2);
    run({{0, 0, -5}, {0, 0, -5}}, 12);
    release_engine_voice(1);
    EXPECT_NE(engine_voice(0), nullptr);
    EXPECT_EQ(engine_voice(1), nullptr);
    release_engine_voice(1); // twice is harmless
    release_engine_voice(160);
    EXPECT_EQ(engine_voice(-1), nullptr);
}

TEST(FrameVolume, PauseMenusAndCompetitors)
{
    struct Case {
        const char *what;
        bool paused;
        ViewMode mode;
        bool menu, local_viewed;
        float volume;
    } cases[] = {
        {"riding", false, ViewMode::chase, false, true, 1.0f},
        {"paused", true, ViewMode::chase, false, true, 0},
        {"editing", false, ViewMode::editor, false, true, 0},
        {"menu over the player's bike", false, ViewMode::rider, true, true, 0},
        {"menu over another rider", false, ViewMode::camera, true, false, 0.25f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(frame_sound_volume(c.paused, c.mode, c.menu, c.local_viewed, 10), c.volume) << c.what;
    EXPECT_FLOAT_EQ(frame_sound_volume(false, ViewMode::chase, false, true, 4), 0.4f);
    EXPECT_FLOAT_EQ(slot_sound_volume(0.5f, true, true, 8), 0.5f);
    EXPECT_FLOAT_EQ(slot_sound_volume(0.5f, true, false, 8), 0.4f);
    EXPECT_FLOAT_EQ(slot_sound_volume(0.5f, false, true, 8), 0);
}

// The game's sound on real bikes: voices appear for the race's bikes, go
// when a rider is removed or a slot empties, and --record-audio writes one
// block a tick.
class GameSoundTest : public ::testing::Test
{
  protected:
    std::string recording;

    void SetUp() override
    {
        char pattern[] = "/tmp/trialto_sound_XXXXXX";
        recording = std::string(mkdtemp(pattern)) + "/out.raw";
        create_physics_world();
        race_seams = {};
        for (RaceSlot &s : race.slots)
            s = RaceSlot{};
        race.local_slot = no_slot;
        app.flags.record_audio = recording;
        app.viewed_slot = 0;
        app.paused = false;
        app.menu_page = -1;
        app.view_mode = ViewMode::chase;
    }
    void TearDown() override
    {
        for (int i = 0; i < slot_count; i++)
            if (race.slots[i].bike)
                remove_rider(i);
        close_game_sound();
        destroy_physics_world();
        race_seams = {};
        seams = {};
        app.flags.record_audio.clear();
        std::filesystem::remove_all(std::filesystem::path(recording).parent_path());
    }
    void add_bike(int slot, const char *model)
    {
        race.slots[slot].bike = create_bike(model, slot, "1", nullptr, nullptr, nullptr, nullptr);
        race.slots[slot].kind = slot_robot;
    }
};

TEST_F(GameSoundTest, VoicesFollowTheRaceBikes)
{
    open_game_sound(nullptr);
    ASSERT_NE(game_sound_device(), nullptr);
    ASSERT_TRUE(race_seams.release_voice);
    add_bike(0, "450sxf(2018)");
    add_bike(7, "cr125");
    add_bike(9, "rs50cr");
    engine_sound_frame();
    ASSERT_NE(engine_voice(0), nullptr);
    ASSERT_NE(engine_voice(7), nullptr);
    EXPECT_EQ(engine_voice(1), nullptr);
    EXPECT_EQ(engine_voice(0)->profile.firings_per_revolution, 0.5f);
    EXPECT_EQ(engine_voice(7)->profile.firings_per_revolution, 1.0f);
    EXPECT_EQ(engine_voice(9)->profile.high_torque, 1.5f);
    EXPECT_NE(engine_voice(0)->source, nullptr);

    remove_rider(7);
    EXPECT_EQ(engine_voice(7), nullptr);
    // A slot emptied without the race's removal loses its voice at the next frame.
    destroy_bike(race.slots[9].bike);
    race.slots[9].bike = nullptr;
    engine_sound_frame();
    EXPECT_EQ(engine_voice(9), nullptr);
    EXPECT_NE(engine_voice(0), nullptr);
    // A new rider in a freed slot gets a fresh voice.
    add_bike(7, "kx250f(2018)");
    engine_sound_frame();
    ASSERT_NE(engine_voice(7), nullptr);
    EXPECT_EQ(engine_voice(7)->profile.firings_per_revolution, 0.5f);
}

TEST_F(GameSoundTest, RecordingAppendsOneBlockATick)
{
    open_game_sound(nullptr);
    add_bike(0, "450sxf(2018)");
    engine_sound_frame();
    for (int i = 0; i < 5; i++)
        record_audio_block();
    ASSERT_TRUE(seams.close_sound);
    seams.close_sound();
    EXPECT_EQ(engine_voice(0), nullptr);
    EXPECT_EQ(game_sound_device(), nullptr);
    EXPECT_EQ(std::filesystem::file_size(recording), 5u * 1380);
    seams.close_sound(); // the fatal path may close again
}

TEST_F(GameSoundTest, NoSoundOpensNothing)
{
    app.flags.record_audio.clear();
    app.flags.no_sound = true;
    open_game_sound(nullptr);
    app.flags.no_sound = false;
    EXPECT_EQ(game_sound_device(), nullptr);
    add_bike(0, "450sxf(2018)");
    engine_sound_frame(); // silent: no voice is built
    EXPECT_EQ(engine_voice(0), nullptr);
}
