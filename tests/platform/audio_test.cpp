/*
 * Drives the software mixer through a readback device and compares the mixed bytes with values
 * worked out by hand. The tests open the device, create and start sources, then call block(),
 * which mixes the next stretch and moves playing sources on by as many frames. Output is unsigned
 * 8-bit with 128 as silence, left and right bytes taking turns. Volume changes and stops take
 * effect at a zero crossing inside a block, so many checks look at single frames. Only one driver
 * can be open at a time, so each device has to be closed before the next test opens its own.
 */
#include <gtest/gtest.h>
#include <vector>

#include "log_capture.h"
#include "platform/audio.h"
#include "platform/mixer.h"
#include "platform/options.h"

namespace
{
// A readback device at 22050 Hz with small blocks, closed after each test.
struct Readback : testing::Test {
    SoundDevice *device = nullptr;
    int frames = 48;

    // A failed ASSERT leaves only this function, not the test that called it.
    void open(int block_frames = 48, int rate = 22050)
    {
        frames = block_frames;
        device = open_readback(nullptr, rate, frames);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { close_sound(device); }

    // Copies the block, so a test can keep it while it asks for the next one. Every call advances
    // the mix; two calls never return the same stretch of time.
    std::vector<uint8_t> block()
    {
        const uint8_t *b = read_back(device);
        return std::vector<uint8_t>(b, b + frames * 2);
    }
    // Rate 0 means the samples are already at the output rate, so count is also the length of the
    // source.
    AudioSource *constant_source(int count, uint8_t value, int rate = 0)
    {
        std::vector<uint8_t> samples(count, value);
        return create_source(device, count, samples.data(), rate);
    }
};

// 128 samples: 64 above the middle, then 64 below.
std::vector<uint8_t> square_wave()
{
    std::vector<uint8_t> s(128, 56);
    std::fill(s.begin(), s.begin() + 64, 200);
    return s;
}

// What one sample adds to the output at gain g. The magnitude is reduced by one, scaled and
// truncated before the sign returns, so both sides are symmetric: 200 at gain 15 gives 71 * 15 /
// 32 = 33, 56 gives -33, and 128 gives 0.
int gain_contribution(int u, int g)
{
    int s = u - 128;
    return s > 0 ? (s - 1) * g / 32 : s < 0 ? -((-s - 1) * g / 32) : 0;
}
} // namespace

TEST_F(Readback, SourceLengthFollowsTheOutputRate)
{
    open();
    std::vector<uint8_t> samples(32768, 128);
    AudioSource *own = create_source(device, 32768, samples.data(), 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->data->length, 32768);
    AudioSource *half_rate = create_source(device, 11025, samples.data(), 11025);
    ASSERT_NE(half_rate, nullptr);
    EXPECT_EQ(half_rate->data->length, 22050);

    // At half the output rate each sample is repeated, not blended with the next: 4 * 22050 /
    // 11025 = 8 samples.
    const uint8_t four[] = {10, 20, 30, 40};
    AudioSource *stretched = create_source(device, 4, four, 11025);
    ASSERT_NE(stretched, nullptr);
    std::vector<uint8_t> expected = {10, 10, 20, 20, 30, 30, 40, 40};
    EXPECT_EQ(stretched->data->samples, expected);
    free_source(own);
    free_source(half_rate);
    free_source(stretched);
}

TEST_F(Readback, BadSourcesAreRefused)
{
    open();
    const uint8_t one = 200;
    EXPECT_EQ(create_source(device, 0, &one, 0), nullptr);
    EXPECT_EQ(create_source(device, 1, nullptr, 0), nullptr);
    EXPECT_EQ(create_source(device, 1, &one, -5), nullptr);
    EXPECT_EQ(create_source(device, 1, &one, 1000000), nullptr); // would hold no sample at all
    EXPECT_EQ(create_source(nullptr, 1, &one, 0), nullptr);
    EXPECT_EQ(play_source(nullptr), 0);
    EXPECT_EQ(source_position(nullptr), 0);
    free_source(nullptr);
}

TEST_F(Readback, GainsFromVolumeAndPan)
{
    open();
    AudioSource *s = constant_source(64, 200);
    // Full volume in the centre gives 32767 * 32767 >> 26 = 15 on each side; moved fully to one
    // side, that side gets 31 and the other 0.
    EXPECT_EQ(s->half[0].gain, 15);
    EXPECT_EQ(s->half[1].gain, 15);
    set_source_pan(s, -32768);
    EXPECT_EQ(s->half[0].gain, 31);
    EXPECT_EQ(s->half[1].gain, 0);
    set_source_pan(s, 99999);
    EXPECT_EQ(s->pan, 32767);
    EXPECT_EQ(s->half[0].gain, 0);
    EXPECT_EQ(s->half[1].gain, 31);
    set_source_volume(s, -4);
    EXPECT_EQ(s->half[1].gain, 0);
    free_source(s);

    SoftwareMixer *mono = create_mixer(22050, 16, false, 16);
    const uint8_t v = 200;
    AudioSource *m = mixer_create_source(*mono, 1, &v, 0);
    EXPECT_EQ(m->pan, -32768);
    EXPECT_EQ(m->half[0].gain, 31);
    // A mono source is held at full left, where its one used half has gain 31, so setting the pan
    // changes nothing.
    mixer_set_pan(*m, 0);
    EXPECT_EQ(m->pan, -32768);
    mixer_play(*m);
    // The source is a single sample long and has to loop to be heard at frame 5.
    mixer_set_loop(*m, true);
    mix_block(*mono);
    EXPECT_EQ(mono->output.size(), 16u);
    EXPECT_EQ(mono->output[5], 128 + gain_contribution(200, 31));
    mixer_free_source(m);
    destroy_mixer(mono);
}

// A centred stereo source needs a voice for each side, so 16 voices carry eight sources. Each adds
// 11 * 15 / 32 = 5, which makes 128 + 40 = 168.
TEST_F(Readback, VoiceLimitCountsHalves)
{
    set_option_text("[sound-channels:16]");
    open();
    std::vector<AudioSource *> sources;
    for (int i = 0; i < 10; i++) {
        AudioSource *s = constant_source(1000, 140);
        set_source_loop(s, 1);
        play_source(s);
        sources.push_back(s);
    }
    std::vector<uint8_t> b = block();
    // Eight centred sources fill the sixteen voices; two are silent.
    int heard = 8 * gain_contribution(140, 15);
    EXPECT_EQ(b[0], 128 + heard);
    EXPECT_EQ(b[1], 128 + heard);
    EXPECT_EQ(b[2 * frames - 1], 128 + heard);
    // The silent ones keep their place in time.
    for (AudioSource *s : sources)
        EXPECT_EQ(source_position(s), frames);
    for (AudioSource *s : sources)
        free_source(s);
    // The option text belongs to no device and TearDown leaves it alone, so a test that sets it
    // must clear it again.
    set_option_text(nullptr);
}

TEST_F(Readback, QuieterSourcesGoFirstOverTheLimit)
{
    set_option_text("[sound-channels:2]");
    open();
    AudioSource *quiet = constant_source(1000, 140);
    // Half volume gives gain 7, which would add 2 to the output if it were heard. The quiet source
    // is also played first, so the result shows that loudness and not order decides who gets the
    // two voices.
    set_source_volume(quiet, 16384);
    AudioSource *loud = constant_source(1000, 140);
    play_source(quiet);
    play_source(loud);
    std::vector<uint8_t> b = block();
    EXPECT_EQ(b[0], 128 + gain_contribution(140, 15));
    free_source(quiet);
    free_source(loud);
    set_option_text(nullptr);
}

TEST_F(Readback, VolumeChangeWaitsForTheZeroCrossing)
{
    open(48);
    std::vector<uint8_t> wave = square_wave();
    AudioSource *s = create_source(device, (int)wave.size(), wave.data(), 0);
    set_source_loop(s, 1);
    play_source(s);
    std::vector<uint8_t> first = block();
    EXPECT_EQ(first[0], 128 + gain_contribution(200, 15));
    EXPECT_EQ(source_position(s), 48);

    set_source_volume(s, 0);
    std::vector<uint8_t> second = block();
    // Samples 48-63 are still above the middle: they play at the old gain.
    for (int f = 0; f < 16; f++)
        EXPECT_EQ(second[2 * f], 128 + gain_contribution(200, 15)) << f;
    for (int f = 16; f < 48; f++)
        EXPECT_EQ(second[2 * f], 128) << f;
    EXPECT_EQ(source_position(s), 96);

    // A silent source starts at once.
    set_source_volume(s, 32767);
    std::vector<uint8_t> third = block();
    // Although silent, the source moved on to position 96, in the lower half of the wave, so the
    // sample is 56 and the output 128 - 33 = 95.
    EXPECT_EQ(third[0], 128 + gain_contribution(56, 15));
    free_source(s);
}

TEST_F(Readback, StopWaitsForTheZeroCrossingThenReadsZero)
{
    open(48);
    std::vector<uint8_t> wave = square_wave();
    AudioSource *s = create_source(device, (int)wave.size(), wave.data(), 0);
    EXPECT_EQ(source_position(s), 0);
    play_source(s);
    EXPECT_EQ(source_position(s), 0); // restart pending until the first block
    block();
    EXPECT_EQ(source_position(s), 48);
    stop_source(s);
    std::vector<uint8_t> b = block();
    // The block starts at position 48, so frame 15 plays sample 63, the last one above the middle,
    // and frame 16 is the first after the crossing.
    EXPECT_EQ(b[2 * 15], 128 + gain_contribution(200, 15));
    EXPECT_EQ(b[2 * 16], 128);
    EXPECT_EQ(source_position(s), 0);
    EXPECT_FALSE(s->playing);
    free_source(s);
}

TEST_F(Readback, SourceWithoutLoopStopsAtItsEnd)
{
    open(64);
    AudioSource *s = constant_source(100, 200);
    play_source(s);
    block();
    EXPECT_EQ(source_position(s), 64);
    std::vector<uint8_t> b = block();
    // 36 of the 100 samples are left after the first block, so frame 35 is the last one heard.
    EXPECT_EQ(b[2 * 35], 128 + gain_contribution(200, 15));
    EXPECT_EQ(b[2 * 36], 128);
    EXPECT_EQ(source_position(s), 0);
    EXPECT_FALSE(s->playing);
    // Played again, it starts over.
    play_source(s);
    b = block();
    EXPECT_EQ(b[0], 128 + gain_contribution(200, 15));
    free_source(s);
}

TEST_F(Readback, PlaybackRateStepsWholeSamples)
{
    open(8);
    const uint8_t ramp[] = {130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 255, 255, 255};
    AudioSource *s = create_source(device, 16, ramp, 0);
    // Full left puts gain 31 on the bytes read below, which keeps neighbouring ramp values apart
    // after scaling: 140 adds 10 and 150 adds 20.
    set_source_pan(s, -32768);
    set_source_rate(s, 22050 * 3 / 2);
    play_source(s);
    std::vector<uint8_t> b = block();
    const int picked[] = {0, 1, 3, 4, 6, 7, 9, 10}; // positions 0, 1.5, 3, 4.5 ... truncated
    for (int f = 0; f < 8; f++)
        EXPECT_EQ(b[2 * f], 128 + gain_contribution(ramp[picked[f]], 31)) << f;
    free_source(s);
}

TEST_F(Readback, LongWriteKeepsTheNewestSamples)
{
    open();
    std::vector<uint8_t> zero(32768, 128);
    AudioSource *s = create_source(device, 32768, zero.data(), 0);
    std::vector<uint8_t> input(40000);
    for (size_t i = 0; i < input.size(); i++)
        input[i] = (uint8_t)(i % 251);
    // Only the last 32768 samples fit, so the first 40000 - 32768 = 7232 are lost. Each of the
    // others lands at its index modulo 32768: input 32768 at 0, input 39999 at 7231. The pattern
    // repeats every 251 samples, which does not divide the buffer length, so an older sample left
    // in place would differ.
    EXPECT_EQ(write_source(s, 40000, input.data(), 0), 1);
    const std::vector<uint8_t> &held = s->data->samples;
    EXPECT_EQ(held[7232], input[7232]);
    EXPECT_EQ(held[32767], input[32767]);
    EXPECT_EQ(held[0], input[32768]);
    EXPECT_EQ(held[7231], input[39999]);

    const uint8_t three[] = {1, 2, 3};
    write_source(s, 3, three, -1); // wraps from the end
    EXPECT_EQ(held[32767], 1);
    EXPECT_EQ(held[0], 2);
    EXPECT_EQ(held[1], 3);
    free_source(s);
}

TEST_F(Readback, DuplicatesShareSamples)
{
    open(4);
    AudioSource *a = constant_source(16, 200);
    set_source_volume(a, 20000);
    set_source_loop(a, 1);
    AudioSource *b = duplicate_source(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->volume, 20000);
    EXPECT_TRUE(b->loop);
    EXPECT_FALSE(b->playing);
    EXPECT_EQ(a->data, b->data);
    // The samples must live on for the duplicate after the first source is gone. The duplicate
    // took over volume and loop but not the playing state, so it needs its own play call.
    free_source(a);
    play_source(b);
    // Volume 20000 gives gain 9 instead of 15, so 200 adds 71 * 9 / 32 = 19.
    EXPECT_EQ(block()[0], 128 + gain_contribution(200, (32767 * 20000) >> 26));
    free_source(b);
}

TEST_F(Readback, SourcesOutliveTheirDevice)
{
    open();
    AudioSource *s = constant_source(16, 200);
    play_source(s);
    close_sound(device);
    // Cleared so that TearDown does not close the same device twice. The source is still the
    // test's to free, and until then the calls on it just return 0.
    device = nullptr;
    EXPECT_EQ(play_source(s), 0);
    EXPECT_EQ(source_position(s), 0);
    EXPECT_EQ(write_source(s, 1, nullptr, 0), 0);
    free_source(s);
}

TEST_F(Readback, OneDriverAtATime)
{
    open();
    EXPECT_EQ(open_readback(nullptr, 22050, 48), nullptr);
    EXPECT_EQ(open_sound(nullptr), nullptr);
    EXPECT_EQ(read_back(nullptr), nullptr);
    EXPECT_EQ(update_sound(device), 1);
}

TEST(ReadbackOpen, BadFormatIsRefused)
{
    // Has to exist before the calls below to catch their log lines; the opening line is written
    // even though the format is refused.
    LogCapture capture;
    EXPECT_EQ(open_readback(nullptr, 0, 690), nullptr);
    EXPECT_EQ(open_readback(nullptr, 88320, -1), nullptr);
    EXPECT_NE(capture.text().find("Opening readback audio...\n"), std::string::npos);
}

// Milliseconds times 64 / 1000, held between 1 and 32: 125 gives 8, 1000 would give 64 and is
// capped, and 5 or a negative value still gets one block.
TEST(Mixahead, BlocksOfASixtyFourthSecond)
{
    EXPECT_EQ(mixahead_blocks(125), 8);
    EXPECT_EQ(mixahead_blocks(125) * 1000 / 64, 125);
    EXPECT_EQ(mixahead_blocks(1000), 32);
    EXPECT_EQ(mixahead_blocks(5), 1);
    EXPECT_EQ(mixahead_blocks(-50), 1);
}
