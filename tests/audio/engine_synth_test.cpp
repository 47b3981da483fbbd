// The synthesis of one engine voice: the cells and weights of a firing, the
// firing rate from the engine speed, where each recording starts, how many
// samples a frame produces, and the pipe's echoes.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "audio/engine_sound.h"

namespace
{
// rpm rows 2000, 6000, 10000; load columns 0, 1.
SoundTable grid_table(const std::vector<float> &samples)
{
    SoundTable t;
    t.name = "grid";
    t.rows = 3;
    t.columns = 2;
    t.rpm = {2000, 6000, 10000};
    t.load = {0, 1};
    for (int i = 0; i < 6; i++)
        t.cells.push_back({samples.data(), (int)samples.size(), 1, {}});
    return t;
}

EngineProfile plain_profile(const SoundTable *table)
{
    EngineProfile p = default_engine_profile("450f");
    p.table = table;
    for (PipeTap &t : p.pipe)
        t = {1, 0};
    return p;
}

// Runs a voice at a steady engine speed and returns the firing rate it settles on.
float settled_frequency(EngineProfile p, float rpm)
{
    EngineVoice v;
    reset_engine_voice(v, p);
    EngineState s{rpm, 0, 1};
    synthesise_engine(v, s, 8820, nullptr);
    synthesise_engine(v, s, 8820, nullptr);
    return v.frequency;
}
} // namespace

TEST(FiringMix, BilinearWeightsBetweenTheNearestRowsAndColumns)
{
    std::vector<float> one(16, 0.5f);
    SoundTable t = grid_table(one);
    struct Case {
        float rpm, load;
        int cells[4];
        float weights[4];
    } cases[] = {
        // Between rows 0 and 1 a quarter of the way, halfway in load.
        {3000, 0.5f, {0, 2, 1, 3}, {0.375f, 0.125f, 0.375f, 0.125f}},
        {6000, 0, {2, 4, 3, 5}, {1, 0, 0, 0}},              // exactly a row: its lower pair
        {500, 1, {1, 1, 1, 1}, {0, 0, 0, 1}},               // below the table: row 0; load past the last column
        {15000, 0.25f, {4, 4, 5, 5}, {0, 0.75f, 0, 0.25f}}, // above: clamped to the last row
        {8000, 1.5f, {3, 5, 3, 5}, {0, 0, 0.5f, 0.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rpm << " rpm, load " << c.load);
        FiringMix m = firing_mix(t, c.rpm, c.load);
        float sum = 0;
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(m.cells[j], c.cells[j]) << j;
            EXPECT_FLOAT_EQ(m.weights[j], c.weights[j]) << j;
            sum += m.weights[j];
        }
        EXPECT_FLOAT_EQ(sum, 1);
    }
}

TEST(FiringMix, OneCellTablePlaysThatCellWithWeightOne)
{
    std::vector<float> one(16, 0.5f);
    SoundTable t = grid_table(one);
    t.rows = t.columns = 1;
    t.rpm = {5000};
    t.load = {0.5f};
    t.cells.resize(1);
    for (float rpm : {0.0f, 5000.0f, 20000.0f})
        for (float load : {0.0f, 1.0f}) {
            FiringMix m = firing_mix(t, rpm, load);
            float on_cell_0 = 0;
            for (int j = 0; j < 4; j++)
                on_cell_0 += m.cells[j] == 0 ? m.weights[j] : 0;
            EXPECT_FLOAT_EQ(on_cell_0, 1);
        }
}

TEST(EnginePitch, FiringRateFollowsTheEngineSpeed)
{
    EngineProfile four = default_engine_profile("450f"), two = default_engine_profile("125");
    EngineProfile no_floor = four;
    no_floor.min_rpm = 0;
    struct Case {
        const char *what;
        const EngineProfile *p;
        float rpm, hz;
    } cases[] = {
        {"four-stroke stalled: minimum rpm", &four, 0, 1000 * 0.5f / 60},
        {"four-stroke idle", &four, 1800, 15},
        {"four-stroke rev limit", &four, 12000, 100},
        {"two-stroke idle", &two, 1800, 30},
        {"two-stroke rev limit", &two, 12750, 212.5f},
        {"no minimum rpm: the 5 Hz floor", &no_floor, 0, 5},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(settled_frequency(*c.p, c.rpm), c.hz, 1e-3) << c.what;
}

TEST(EnginePitch, BiasAndScaleVaryEachFiring)
{
    EngineProfile p = default_engine_profile("250");
    p.bias = {0, 100};
    p.scale = {1, 1, 2};
    EXPECT_FLOAT_EQ(firing_rpm(p, 3000, 0), 3000);
    EXPECT_FLOAT_EQ(firing_rpm(p, 3000, 1), 3100);
    EXPECT_FLOAT_EQ(firing_rpm(p, 3000, 2), 6000);
    EXPECT_FLOAT_EQ(firing_rpm(p, 3000, 5), 6200);
    EXPECT_FLOAT_EQ(firing_rpm(p, 500, 0), 1000); // the minimum rpm
}

namespace
{
// Whole runs of equal output bytes after the first firing: (byte, length).
std::vector<std::pair<int, int>> output_runs(const std::vector<uint8_t> &out)
{
    std::vector<std::pair<int, int>> runs;
    size_t i = 0;
    while (i < out.size() && out[i] == 127)
        i++;
    for (; i < out.size(); i++) {
        if (runs.empty() || runs.back().first != out[i])
            runs.push_back({out[i], 0});
        runs.back().second++;
    }
    // The first and the last run may be cut by the batch's ends.
    if (runs.size() < 2)
        return {};
    return std::vector<std::pair<int, int>>(runs.begin() + 1, runs.end() - 1);
}

int level_byte(float s)
{
    return (int)std::lround(s * 127 + 127);
}

// Four cycles of 100 samples, each cycle a constant: 0.1, 0.2, 0.3, 0.4.
struct CycleTable {
    std::vector<float> samples = std::vector<float>(400);
    SoundTable table;
    CycleTable()
    {
        for (int i = 0; i < 400; i++)
            samples[i] = 0.1f * (1 + i / 100);
        table = grid_table(samples);
        for (SoundCell &c : table.cells)
            c.periods = 4;
    }
};
} // namespace

TEST(EngineSynth, EachFiringPlaysTheNextCycleForOneFiringPeriod)
{
    CycleTable t;
    EngineProfile p = plain_profile(&t.table);
    p.firings_per_revolution = 1;
    EngineVoice v;
    reset_engine_voice(v, p);
    // The first batch moves from the starting 1000 rpm; the second holds 3000,
    // 50 firings a second.
    synthesise_engine(v, {3000, 0, 1}, 8820, nullptr);
    std::vector<uint8_t> out(44100);
    synthesise_engine(v, {3000, 0, 1}, (int)out.size(), out.data());
    EXPECT_FLOAT_EQ(v.frequency, 50);
    std::vector<std::pair<int, int>> runs = output_runs(out);
    ASSERT_GE(runs.size(), 30u);
    int first_cycle = (int)std::lround((runs[0].first - 127) / 12.7) - 1;
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].first, level_byte(0.1f * (1 + (i + first_cycle) % 4)));
        EXPECT_NEAR(runs[i].second, 882, 1);
    }
}

TEST(EngineSynth, RemapOfZerosAlwaysStartsTheFirstCycle)
{
    CycleTable t;
    for (SoundCell &c : t.table.cells)
        c.remap = {0};
    EngineProfile p = plain_profile(&t.table);
    EngineVoice v;
    reset_engine_voice(v, p);
    std::vector<uint8_t> out(44100);
    synthesise_engine(v, {6000, 0, 1}, (int)out.size(), out.data());
    int first_cycle = 0, other = 0;
    for (uint8_t b : out) {
        first_cycle += b == level_byte(0.1f);
        other += b != level_byte(0.1f) && b != 127;
    }
    EXPECT_GT(first_cycle, 39000); // all after the first firing, 0.1 s in
    EXPECT_EQ(other, 0);
}

TEST(EngineSynth, PipeEchoesWhatTheVoiceProduced)
{
    // One short click at the first firing, then silence: the pipe repeats it
    // after each tap's delay.
    std::vector<float> click(400, 0.0f);
    click[0] = 0.5f;
    SoundTable t = grid_table(click);
    EngineProfile p = plain_profile(&t);
    p.pipe[0] = {300, -0.5f};
    EngineVoice v;
    reset_engine_voice(v, p);
    synthesise_engine(v, {0, 0, 0}, 8820, nullptr);
    int first = -1;
    for (int i = 0; i < engine_ring_size && first < 0; i++)
        if (v.ring[i] == 0.5f)
            first = i;
    ASSERT_GE(first, 0);
    EXPECT_FLOAT_EQ(v.ring[(first + 300) % engine_ring_size], -0.25f);
    EXPECT_FLOAT_EQ(v.ring[(first + 600) % engine_ring_size], 0.125f);
}

TEST(EngineSynth, FramesProduceWhatKeepsTheWriterATenthOfASecondAhead)
{
    struct Case {
        int play, write, due;
    } cases[] = {
        {0, engine_first_write, engine_max_batch}, // a new voice: at most 0.2 s
        {1000, 5000, 410},
        {1000, 5410, 0},
        {32000, 100, 4410 - 868},
        {5000, 4000, 5410},              // behind playback: back to 0.1 s ahead
        {20000, 1000, engine_max_batch}, // far behind: catches up in steps of 0.2 s
    };
    for (auto c : cases)
        EXPECT_EQ(engine_samples_due(c.play, c.write), c.due) << c.play << " " << c.write;
}

TEST(EngineSynth, RunningEnginesStayWithinTheSampleRange)
{
    for (const char *kind : {"450f", "250", "50"}) {
        SCOPED_TRACE(kind);
        EngineVoice v;
        reset_engine_voice(v, default_engine_profile(kind));
        std::vector<uint8_t> out(8820);
        float peak = 0;
        for (float rpm : {1500.0f, 6000.0f, 11000.0f})
            for (int frame = 0; frame < 10; frame++) {
                synthesise_engine(v, {rpm, 3, 1}, (int)out.size(), out.data());
                for (int i = 0; i < 8820; i++)
                    peak = std::max(peak, std::fabs(v.ring[(v.write - 1 - i) & (engine_ring_size - 1)]));
            }
        EXPECT_GT(peak, 0.05f);
        EXPECT_LE(peak, 16.0f);
    }
}
