/*
 * Runs the sound layer on SDL's dummy driver, so no audio hardware is needed: a looping source is
 * played, changed while the audio thread runs, and freed before its device is closed. The log is
 * then searched for each stage.
 */
#include <gtest/gtest.h>
#include <vector>

#include "log_capture.h"
#include "platform/audio.h"
#include "platform/options.h"

TEST(SdlAudio, DummyDevicePlaysASource)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture capture;
    set_option_text("[sound-rate:22050][sound-mixahead:125]");
    SoundDevice *device = open_sound(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(open_sound(nullptr), nullptr); // one driver at a time

    std::vector<uint8_t> samples(32768);
    // A square wave around 128, the middle of unsigned 8-bit samples: 32 samples at 188, then 32
    // at 68.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (uint8_t)(128 + (i % 64 < 32 ? 60 : -60));
    AudioSource *s = create_source(device, (int)samples.size(), samples.data(), 0);
    ASSERT_NE(s, nullptr);
    set_source_loop(s, 1);
    play_source(s);
    // The audio thread mixes in the background; wait until the source has moved on.
    int position = 0;
    // Waits at most 200 times 10 ms, about 2 s, so a stalled thread fails the test instead of
    // hanging it.
    for (int i = 0; i < 200 && position == 0; i++) {
        sleep_for(0, 10000);
        position = source_position(s);
    }
    EXPECT_GT(position, 0);
    set_source_volume(s, 1000);
    set_source_pan(s, -20000);
    write_source(s, 100, samples.data(), position);
    EXPECT_EQ(update_sound(device), 1);
    free_source(s);
    close_sound(device);

    // Read only after close_sound, so that the thread's last line is included.
    std::string text = capture.text();
    for (const char *line :
         {"Opening SDL audio...\n", "SDL audio rate: 22050\n", "SDL audio channels: 16\n", "SDL audio mixahead: 125\n",
          "Audio opened!\n", "Audio thread begin\n", "Audio thread end\n", "Closing audio\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Timeout"), std::string::npos);
    set_option_text(nullptr);
}

TEST(SdlAudio, SwitchedOffMeansSilent)
{
    set_option_text("[waveout:off]");
    EXPECT_EQ(open_sound(nullptr), nullptr);
    set_option_text(nullptr);
}
