// Engine profiles: the built-in defaults, the exhaust pipe's taps, .braap
// files found by texture and engine kind, and sound tables with their
// remap lists and sample files.
#include <cmath>

#include "audio_fixture.h"

namespace
{
// Delay in samples at 44100 per second for a pipe length travelled there and back. 5 ft gives
// 441000 / 1140.63 = 386.6, rounded to 387.
int delay_of(float feet)
{
    return (int)std::lround(2 * feet * 44100 / 1140.63f);
}
} // namespace

// The kinds ending in "f" and a null kind get the four-stroke defaults, "250" and "125" the
// two-stroke ones. "50" differs from the two-strokes only in its name and its lower high_torque.
TEST(EngineProfile, BuiltInDefaultsFollowTheEngineKind)
{
    struct Case {
        const char *kind;
        const char *name;
        float f, low, high, closed;
        int first_delay;
    } cases[] = {
        {"450f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 0.5f, delay_of(5.0f)},
        {"250f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 0.5f, delay_of(5.0f)},
        {nullptr, "default_four_stroke", 0.5f, -2.5f, 2.5f, 0.5f, delay_of(5.0f)},
        {"250", "default_two_stroke", 1.0f, -3.5f, 3.5f, 0.75f, delay_of(1.75f)},
        {"125", "default_two_stroke", 1.0f, -3.5f, 3.5f, 0.75f, delay_of(1.75f)},
        {"50", "default_50cc", 1.0f, -3.5f, 1.5f, 0.75f, delay_of(1.75f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "no bike");
        EngineProfile p = default_engine_profile(c.kind);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.firings_per_revolution, c.f);
        EXPECT_EQ(p.low_torque, c.low);
        EXPECT_EQ(p.high_torque, c.high);
        EXPECT_EQ(p.closed_gain, c.closed);
        EXPECT_EQ(p.full_gain, 1.0f);
        EXPECT_EQ(p.min_rpm, 1000);
        EXPECT_EQ(p.pipe[0].delay, c.first_delay);
        // ASSERT leaves the test here on a null table, before the lines below dereference it.
        ASSERT_NE(p.table, nullptr);
        EXPECT_EQ(p.table->rows, 1);
        EXPECT_EQ(p.table->columns, 2);
        // One bias of 0 and one scale of 1 are the neutral lists that a profile file can replace.
        EXPECT_EQ(p.bias, std::vector<float>{0});
        EXPECT_EQ(p.scale, std::vector<float>{1});
    }
}

// Both built-in tables hold one row with two cells: index 0 is the closed throttle, index 1 the
// open one. The expected samples are worked out from the waveform formulas.
TEST(EngineProfile, BuiltInFiringsPlayQuieterAtClosedThrottle)
{
    const SoundTable *t = four_stroke_table();
    ASSERT_EQ(t->cells.size(), 2u);
    const SoundCell &closed = t->cells[0], &open = t->cells[1];
    ASSERT_EQ(open.length, 1024);
    // w(0) = (|sin 0.5246| - 0.5) / 2 with the knock starting at sin 0 = 0.
    EXPECT_NEAR(open.samples[0], (std::fabs(std::sin(0.5246f)) - 0.5f) / 2, 1e-6);
    // The start, two inner points and the last sample show that the factor of 4 holds along the
    // whole firing.
    for (int i : {0, 100, 300, 1023})
        EXPECT_FLOAT_EQ(closed.samples[i], open.samples[i] / 4);
    const SoundCell &two = two_stroke_table()->cells[1];
    EXPECT_EQ(two.samples[600], 0.0f); // silent after the first quarter
    // The tone fades linearly and reaches zero at sample 1023 / 4, about 256. At sample 32 the
    // sine is 0.708 and the fade 0.875, which gives about 0.619.
    EXPECT_NEAR(two.samples[32], std::sin(8 * 3.14159265f * 32 / 1023) * (1 - 4 * 32.0f / 1023), 1e-5);
}

// Tap i is shortened by (i + i * i / 225) * spread / 16. Tap 0 keeps the full length, and at i =
// 15 the bracket is exactly 16, so the last tap loses the whole spread.
TEST(EngineProfile, PipeTapsShortenFromTheFullLengthAndShareTheGain)
{
    EngineProfile p = default_engine_profile("450f");
    // 16 taps over 5 ft with a spread of 0.918: the last one is 5 - 0.918 long.
    EXPECT_EQ(p.pipe[0].delay, delay_of(5.0f));
    EXPECT_EQ(p.pipe[15].delay, delay_of(5.0f - 0.918f));
    float x = 7;
    // For tap 7 the bracket is 7.218, which takes 0.414 ft off the 5 ft and leaves a delay of 355
    // samples.
    EXPECT_EQ(p.pipe[7].delay, delay_of(5.0f - (x + x * x / 225) * 0.918f / 16));
    for (const PipeTap &t : p.pipe)
        EXPECT_FLOAT_EQ(t.gain, -0.85f / 16);
    for (int i = 1; i < pipe_tap_count; i++)
        EXPECT_LE(p.pipe[i].delay, p.pipe[i - 1].delay);

    // A single tap is the whole pipe; taps outside the range keep theirs; the
    // spread never exceeds the length.
    set_engine_pipe(p, 2.0f, 0.5f, -0.5f, 20, 20);
    // The range 20 to 20 is pulled back to the last tap, 15. As the only tap it has the full 2 ft
    // and the whole gain, so the spread of 0.5 plays no part.
    EXPECT_EQ(p.pipe[15].delay, delay_of(2.0f));
    EXPECT_FLOAT_EQ(p.pipe[15].gain, -0.5f);
    // Tap 14 still has its value from the default 5 ft pipe.
    EXPECT_EQ(p.pipe[14].delay, delay_of(5.0f - (14 + 196.0f / 225) * 0.918f / 16));
    set_engine_pipe(p, 1.0f, 3.0f, -1.0f, 0, 1);
    // The spread of 3 is cut to the length of 1, so the second of the two taps ends at length 0
    // instead of a negative delay.
    EXPECT_EQ(p.pipe[1].delay, 0);
}

// Starts from the "450f" defaults and overrides them line by line. The file also has comments
// after values and an unknown word, "wobble", neither of which may stop the reading.
TEST_F(SoundData, BraapFileChangesTheDefaultAndEmptiesThePipeFirst)
{
    write("bikes/red.braap", "# a test engine\n"
                             "minrpm 800   # idles low\n"
                             "lowtorque -1\n"
                             "hightorque 4\n"
                             "bias 10 -10 5\n"
                             "scale 1.5\n"
                             "pipe 3.0 0.5 -0.6 2 3\n"
                             "wobble 12\n");
    EngineProfile p = engine_profile_for("@bikes/red.png", "450f");
    EXPECT_EQ(p.name, "@bikes/red.braap");
    EXPECT_EQ(p.min_rpm, 800);
    EXPECT_EQ(p.low_torque, -1);
    EXPECT_EQ(p.high_torque, 4);
    EXPECT_EQ(p.bias, (std::vector<float>{10, -10, 5}));
    EXPECT_EQ(p.scale, std::vector<float>{1.5f});
    for (int i = 0; i < pipe_tap_count; i++) {
        SCOPED_TRACE(i);
        // The pipe line names taps 2 to 3, which share the gain of -0.6 as -0.3 each. The other
        // taps must be at delay 1 and gain 0, not at the default pipe's values.
        if (i == 2 || i == 3) {
            EXPECT_FLOAT_EQ(p.pipe[i].gain, -0.3f);
        } else {
            EXPECT_EQ(p.pipe[i].delay, 1);
            EXPECT_EQ(p.pipe[i].gain, 0);
        }
    }
    EXPECT_EQ(p.pipe[2].delay, delay_of(3.0f));
    // The last tap of the range is shorter by the whole spread: 3.0 - 0.5.
    EXPECT_EQ(p.pipe[3].delay, delay_of(2.5f));
    EXPECT_EQ(p.table, four_stroke_table()); // no soundtable line
}

// Each file holds a different minrpm, so the value read back proves which file was loaded. The
// order tried is the texture's full name, the name cut at its last "-", then "default" plus the
// engine kind.
TEST_F(SoundData, BraapFileIsFoundByTextureThenFamilyThenEngineKind)
{
    write("default250f.braap", "minrpm 1");
    write("default50.braap", "minrpm 2");
    write("yz-blue.braap", "minrpm 3");
    write("crf-red.braap", "minrpm 4");
    write("crf.braap", "minrpm 5");
    struct Case {
        const char *texture, *kind, *file;
        float min_rpm;
    } cases[] = {
        {"@crf-red.png", "250f", "@crf-red.braap", 4},
        {"@yz-blue-dark.png", "250f", "@yz-blue.braap", 3}, // cut at the last "-"
        {"@crf-green.png", "250f", "@crf.braap", 5},
        {"@kx.png", "250f", "@default250f.braap", 1},
        {"@kx.png", "50", "@default50.braap", 2},
        {nullptr, "250f", "@default250f.braap", 1},
        {"@kx.png", "450f", "", 1000}, // no such file: the built-in sound
        {"@kx.png", "999", "", 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.texture ? c.texture : "null") + " " + c.kind);
        // An empty name means that no file matched, and the profile then shows the built-in
        // minimum of 1000.
        EXPECT_EQ(find_engine_file(c.texture, c.kind), c.file);
        EXPECT_EQ(engine_profile_for(c.texture, c.kind).min_rpm, c.min_rpm);
    }
}

// The file gives rows and columns, one rpm per row, one load per column, then the cells. A cell is
// a remap list ended by -1, a period count and a sample file; a lone -1 is an empty list.
TEST_F(SoundData, SoundTableReadsRowsColumnsRemapsAndSharedSamples)
{
    write_samples("s/a.raw", {0, 16384, -32768, 32767});
    write_samples("s/b.raw", {100, 200});
    write("s/t.soundtable", "SOUNDTABLE 2 1\n2000\n7000\n0\n"
                            "0 5 -1 2.9 @s/a.raw\n"
                            "-1 1 @s/b.raw\n");
    // The blanks around the name check that it is trimmed before the lookup.
    write("e.braap", "soundtable   @s/t.soundtable  \n");
    EngineProfile p = engine_profile_for("@e.png", "250");
    ASSERT_NE(p.table, nullptr);
    const SoundTable &t = *p.table;
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.columns, 1);
    EXPECT_EQ(t.rpm, (std::vector<float>{2000, 7000}));
    EXPECT_EQ(t.load, std::vector<float>{0});
    ASSERT_EQ(t.cells.size(), 2u);
    EXPECT_EQ(t.cells[0].periods, 2);                      // 2.9 truncated
    EXPECT_EQ(t.cells[0].remap, (std::vector<int>{0, 1})); // 5 mod 2
    EXPECT_EQ(t.cells[0].length, 4);
    // Samples are divided by 32768, so 16384 becomes 0.5 and -32768 exactly -1.
    EXPECT_FLOAT_EQ(t.cells[0].samples[1], 0.5f);
    EXPECT_FLOAT_EQ(t.cells[0].samples[2], -1.0f);
    EXPECT_TRUE(t.cells[1].remap.empty());
    EXPECT_EQ(t.cells[1].length, 2);
    // Loaded once per name and shared.
    EXPECT_EQ(load_sound_table("@s/t.soundtable"), p.table);
    // Cells point into the shared sample vector and do not hold a copy, so freeing the sound
    // tables leaves such pointers dangling.
    EXPECT_EQ(load_engine_samples("@s/a.raw")->data(), t.cells[0].samples);
}

// A table that fails in any cell or in its header is dropped as a whole, and the engine kind's
// built-in table stays. The cases are a remap entry that is no number, a missing sample file in
// the second column, zero rows, and a file that ends before its loads.
TEST_F(SoundData, BrokenSoundTableIsReportedAndTheDefaultKept)
{
    write_samples("s/a.raw", {1, 2, 3});
    struct Case {
        const char *table;
        const char *cell_message; // "" when only the table's message is shown
    } cases[] = {
        {"SOUNDTABLE 1 1\n1000\n0\n0 x -1 1 @s/a.raw\n", "(0, 0) Bad remap entry"},
        {"SOUNDTABLE 1 2\n1000\n0 1\n-1 1 @s/a.raw\n-1 1 @s/missing.raw\n", "(0, 1) Error reading '@s/missing.raw'"},
        {"SOUNDTABLE 0 1\n", ""},
        {"SOUNDTABLE 1 1\n1000\n", ""},
        {"SOUNDTABLE 1 1\n1000\n0\n-1 1 @s/a.raw\n", nullptr}, // fine
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // Tables are cached by name and each case rewrites the same file, so without this a table
        // loaded earlier could be returned again.
        free_engine_sound_tables();
        clear_messages();
        write("s/t.soundtable", c.table);
        write("e.braap", "soundtable @s/t.soundtable\n");
        EngineProfile p = engine_profile_for("@e.png", "125");
        // A null message marks the good table, which must replace the built-in one.
        if (!c.cell_message) {
            EXPECT_NE(p.table, two_stroke_table());
            continue;
        }
        EXPECT_EQ(p.table, two_stroke_table());
        EXPECT_EQ(newest_message(), "Error reading '@s/t.soundtable'");
        if (*c.cell_message) {
            // The cell's message is reported before the table's, so it is one line older.
            EXPECT_STREQ(message_line(1), c.cell_message);
        }
    }
}

// Load is the torque's place between low_torque and high_torque, held to 0..1: 1.25 gives (1.25 +
// 2.5) / 5 = 0.75, and 30 stops at 1. Throttle gain runs linearly from closed_gain to full_gain,
// so half throttle gives 0.75.
TEST(EngineProfile, LoadAndThrottleGain)
{
    EngineProfile p = default_engine_profile("450f");
    struct Case {
        float torque, load;
    } loads[] = {{-2.5f, 0}, {0, 0.5f}, {2.5f, 1}, {30, 1}, {-12, 0}, {1.25f, 0.75f}};
    for (auto c : loads)
        EXPECT_FLOAT_EQ(engine_load(p, c.torque), c.load) << c.torque;
    EXPECT_FLOAT_EQ(throttle_gain(p, 0), 0.5f);
    EXPECT_FLOAT_EQ(throttle_gain(p, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(throttle_gain(p, 1), 1.0f);
    p.low_torque = p.high_torque = 1; // no span: a step instead of a division by 0
    EXPECT_EQ(engine_load(p, 0.5f), 0);
    EXPECT_EQ(engine_load(p, 1.5f), 1);
}

// The arguments are length, spread, gain, first and last tap, and those left out come from the
// engine kind. "4" changes just the length and keeps the four-stroke gain of -0.85 over all 16
// taps.
TEST(EngineProfile, ConsolePipeFillsMissingValuesByEngineKind)
{
    struct Case {
        const char *kind, *arguments;
        float length, gain;
        int first, last;
    } cases[] = {
        {"450f", "", 5.0f, -0.85f, 0, 15},
        {"250f", "4", 4.0f, -0.85f, 0, 15},
        {"125", "", 1.75f, -0.75f, 0, 15},
        {"50", "2 0.5 -0.4 3 3", 2.0f, -0.4f, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EngineProfile p = default_engine_profile(c.kind);
        // The taps are wiped first, so the values checked below can only come from the call and
        // not from the default profile.
        for (PipeTap &t : p.pipe)
            t = {1, 0};
        tune_engine_pipe(p, c.kind, c.arguments);
        EXPECT_EQ(p.pipe[c.first].delay, (int)std::lround(2 * c.length * 44100 / 1140.63f));
        // The gain is split over the taps in the range: -0.85 / 16 for a full pipe, the whole -0.4
        // for the single tap 3.
        EXPECT_FLOAT_EQ(p.pipe[c.last].gain, c.gain / (c.last - c.first + 1));
        // When the range starts later, tap 0 lies outside it and must still be silent.
        if (c.first > 0) {
            EXPECT_EQ(p.pipe[0].gain, 0);
        }
    }
}
