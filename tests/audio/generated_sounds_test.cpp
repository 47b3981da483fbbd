// The engine sounds of the generated game data: every engine kind finds its
// .braap file and sound table, and runs without clipping.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "audio/engine_sound.h"
#include "core/datafile.h"
#include "core/messages.h"

namespace
{
// Points the data lookup at the generated files in the build directory, with a throwaway home
// beside it, and puts the lookup back after the test.
class GeneratedSounds : public ::testing::Test
{
  protected:
    std::string home;

    void SetUp() override
    {
        // The archive stands for the whole generated data set. A skip returns from SetUp here, so
        // nothing below is created or changed.
        if (!std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            GTEST_SKIP() << "build the game_data target first";
        char pattern[] = "/tmp/trialto_sound_XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        reset_data_roots();
        file_list();
        // Drops whatever listing the files reported, so the check at the end of the test sees only
        // messages from loading and running the engines.
        clear_messages();
    }
    void TearDown() override
    {
        free_engine_sound_tables();
        unsetenv("QZ_HOME");
        reset_data_roots();
        // TearDown also runs after a skip, and then no directory was made and the name is still
        // empty.
        if (!home.empty())
            std::filesystem::remove_all(home);
    }
};
} // namespace

TEST_F(GeneratedSounds, EveryEngineKindRunsOnItsOwnSoundWithoutClipping)
{
    struct Case {
        const char *kind, *file, *table;
        // Firings per crankshaft turn: a four-stroke fires every second turn, a two-stroke every
        // turn.
        float f;
    } cases[] = {
        {"450f", "@default450f.braap", "@sounds/four_stroke.soundtable", 0.5f},
        {"250f", "@default250f.braap", "@sounds/four_stroke.soundtable", 0.5f},
        {"250", "@default250.braap", "@sounds/two_stroke.soundtable", 1},
        {"125", "@default125.braap", "@sounds/two_stroke.soundtable", 1},
        {"50", "@default50.braap", "@sounds/two_stroke.soundtable", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EngineProfile p = engine_profile_for("@no_such_texture.png", c.kind);
        EXPECT_EQ(p.name, c.file);
        ASSERT_NE(p.table, nullptr);
        EXPECT_EQ(p.table->name, c.table);
        EXPECT_EQ(p.table->rows, 4);
        EXPECT_EQ(p.table->columns, 2);
        EXPECT_EQ(p.firings_per_revolution, c.f);
        EXPECT_NE(p.pipe[0].gain, 0.0f);

        EngineVoice v;
        reset_engine_voice(v, p);
        std::vector<uint8_t> out(8820);
        int clipped = 0, total = 0, low = 255, high = 0;
        for (float rpm : {1500.0f, 4000.0f, 8000.0f, 12500.0f})
            for (float torque : {-10.0f, 20.0f})
                for (int frame = 0; frame < 4; frame++) {
                    // The voice is not reset between speeds, so the jumps in rpm and torque are
                    // covered too. Each kind makes 4 x 2 x 4 = 32 batches.
                    synthesise_engine(v, {rpm, torque, 1}, (int)out.size(), out.data());
                    for (uint8_t b : out) {
                        clipped += b == 0 || b == 255;
                        low = std::min(low, (int)b);
                        high = std::max(high, (int)b);
                        total++;
                    }
                }
        // 32 batches of 8820 samples are 282240, so fewer than 1411 bytes, about half a percent,
        // may sit at either end of the range.
        EXPECT_LT(clipped, total / 200);
        EXPECT_LT(low, 100); // loud enough to hear over the field
        EXPECT_GT(high, 160);
    }
    EXPECT_STREQ(message_line(0), "");
}
