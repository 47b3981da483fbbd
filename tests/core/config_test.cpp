/*
 * Feeds small config texts through the reader into the global settings and key bindings, then
 * checks the values, the messages shown or the text written back. The settings, bindings and
 * messages are global, so each test starts from a reset of the first two, and tests that look at
 * messages clear them by hand. Tests that go through files build a DataTree first, which points
 * the data roots at a temporary directory. Many cases rely on order: a line read later wins over
 * an earlier one, and the bike list has to be set again after a reset.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/bindings.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "data_tree.h"
#include "platform/platform.h"

namespace
{
// Tests also call SetUp by hand, between loop cases or before reading a file back, so that what
// they check comes from the text just read. It leaves the messages alone.
struct ConfigTest : ::testing::Test {
    void SetUp() override
    {
        settings = Settings{};
        reset_bindings();
    }
    void TearDown() override
    {
        settings = Settings{};
        reset_bindings();
    }
    // Resets nothing itself, so successive calls in a test build on each other. The stream is
    // closed before the text can go out of scope.
    static void read_text(const std::string &text)
    {
        DataStream *s = open_memory_data(text.data(), text.size());
        read_config_stream(s);
        close_data(s);
    }
    // The config as write_config_stream writes it.
    static std::string written(const DataTree &t)
    {
        // Lies beside the home and game directories, so the tree's own config is untouched. The
        // stream is closed before the file is read so that buffered bytes reach the disk, and a
        // second call overwrites the first file.
        std::string path = (t.dir / "written").string();
        DataStream *s = open_data(path.c_str(), "wb");
        write_config_stream(s);
        close_data(s);
        return DataTree::read(path);
    }
};

// Holds yz250f in two model years and no plain yz250f, so mapping an old name has a wrong answer
// to avoid. The default 2017 model is not first, so falling back to the first entry would show.
const std::vector<std::string> some_bikes = {"450sxf(2018)", "yz250f(2017)", "yz250f(2008)", "kx250f(2008)", "cr125"};
} // namespace

TEST_F(ConfigTest, NumbersAreClampedAndBadValuesIgnored)
{
    // Three kinds of input: numbers out of range are clamped, 12x is read up to its last digit as
    // 12, and values with no usable number keep the default. 99999999999 does not fit a 32-bit int
    // and counts as unusable, as does nan, which would slip through a plain range comparison.
    read_text("laps=500\nfov=5\nmap_scale=20\nminutes=abc\nxres=12x\nyres=\ndraw_fps=99999999999\n"
              "ghost_fade_distance=nan\n");
    EXPECT_EQ(settings.laps.value, 50);
    EXPECT_EQ(settings.fov.value, 10);
    EXPECT_EQ(settings.map_scale, 8);
    EXPECT_EQ(settings.minutes.value, 0);
    EXPECT_EQ(settings.xres, 12);
    EXPECT_EQ(settings.yres, 480);
    EXPECT_EQ(settings.draw_fps, 0);
    EXPECT_EQ(settings.ghost_fade_distance.value, 10);
    read_text("map_scale=0.01\n");
    EXPECT_EQ(settings.map_scale, 0.125);
}

TEST_F(ConfigTest, ChoicesMatchExactly)
{
    // The lower-case spelling is refused and leaves the default index 0. The next text ends in a
    // carriage return and newline, and the carriage return must be dropped or "Expert" would not
    // match.
    read_text("skill=expert\n");
    EXPECT_EQ(settings.skill.index, 0);
    read_text("skill=Expert\r\n");
    EXPECT_EQ(settings.skill.index, 2);
    // Slots run from 0 to 39, so slot40 is one past the end and must not spill into slot 39.
    read_text("slot05=Robot (4 stroke)\nslot39=Human\nslot40=Robot\n");
    EXPECT_EQ(choice_text(settings.slots[5]), "Robot (4 stroke)");
    EXPECT_EQ(choice_text(settings.slots[39]), "Human");
}

TEST_F(ConfigTest, MalformedLinesAreSkippedOneByOne)
{
    // The fov=20 follows the 3000 x's without a newline, so a reader that cuts lines at its buffer
    // size could take it for a line of its own. The over-long line is dropped whole, leaving
    // server_name at its default. The explicit length 5 keeps the null byte that would otherwise
    // end the literal, and laps=9 shows that reading goes on after all of it.
    std::string text = "no equals sign\n laps=7\nunknown_key=1\n=5\nserver_name=" + std::string(3000, 'x') +
                       "fov=20\n" + std::string("\0\x01\xff=\x02", 5) + "\nlaps=9\n";
    read_text(text);
    EXPECT_EQ(settings.laps.value, 9);
    EXPECT_EQ(settings.fov.value, 110); // the tail of the over-long line is not a line
    EXPECT_EQ(settings.server_name.value, "localhost");
}

TEST_F(ConfigTest, TextsAreCutAndHistoryLinesTooLongAreIgnored)
{
    // Two rules for length: the current server name is cut, 200 characters to 127, while a history
    // entry of 127 is refused outright and one of 126 is kept. The rider name is cut to 63
    // characters and the number to 3.
    std::string long_server(200, 's');
    read_text("server_name=" + long_server + "\nserver_name_hist00=" + std::string(127, 'h') +
              "\nserver_name_hist01=" + std::string(126, 'k') +
              "\nname=Somebody With A Very Long Name That Goes "
              "On And On Past Sixty Three Letters\nnumber=12345\n");
    EXPECT_EQ(settings.server_name.value, std::string(127, 's'));
    EXPECT_EQ(settings.server_name_hist[0], "");
    EXPECT_EQ(settings.server_name_hist[1], std::string(126, 'k'));
    EXPECT_EQ(settings.setup.name.value.size(), 63u);
    EXPECT_EQ(settings.setup.number.value, "123");
}

TEST_F(ConfigTest, OldBikeNamesMapToTheir2008Models)
{
    // No bike list is set yet, so the name itself has to be remembered; set_bike_choices then
    // selects it from the list.
    read_text("bike=yz250f\n");
    EXPECT_STREQ(bike_name(settings.setup), "yz250f(2008)");
    set_bike_choices(settings.setup, some_bikes);
    EXPECT_EQ(choice_text(settings.setup.bike), "yz250f(2008)");
    // With the list in place, the unknown second name is ignored and the first one stands.
    read_text("bike=kx250f\nbike=no such bike\n");
    EXPECT_EQ(choice_text(settings.setup.bike), "kx250f(2008)");

    BikeSetup fresh;
    set_bike_choices(fresh, some_bikes);
    EXPECT_STREQ(bike_name(fresh), "yz250f(2017)");
}

TEST_F(ConfigTest, StabilityPresetAndTheOrderOfItsKeys)
{
    // The stability line applies its preset at the moment it is read. Values after it override the
    // preset, and in the second text the preset comes last and replaces both 33s with 20 and 40.
    read_text("stability=0\nleveling=33\nroll_damping=33\n");
    EXPECT_EQ(settings.setup.leveling.value, 33);
    EXPECT_EQ(settings.setup.roll_damping.value, 33);
    read_text("leveling=33\nroll_damping=33\nstability=0\n");
    EXPECT_EQ(settings.setup.leveling.value, 20);
    EXPECT_EQ(settings.setup.roll_damping.value, 40);
    EXPECT_EQ(settings.setup.restricted_lock.value, 45);

    // The middle is not halfway between the ends: roll damping goes 40, 65, 80 where a straight
    // line would give 60, and restricted lock goes 45, 7.5, 1 where it would give 23. So 50 needs
    // checks of its own.
    apply_stability_preset(50);
    EXPECT_DOUBLE_EQ(settings.setup.roll_damping.value, 65);
    EXPECT_DOUBLE_EQ(settings.setup.restricted_lock.value, 7.5);
    apply_stability_preset(100);
    EXPECT_DOUBLE_EQ(settings.setup.direct_steering.value, 0.125);
    EXPECT_DOUBLE_EQ(settings.setup.restricted_lock.value, 1);
    EXPECT_DOUBLE_EQ(BikeSetup{}.roll_damping.value, 80); // defaults come from stability 100
}

TEST_F(ConfigTest, BindingValues)
{
    // The "(k)" before a key name is optional when read but is always there in the expected
    // output, and blanks before the name are skipped. A pair of numbers marks an axis with its
    // range; keys keep the range 0 to 1. An empty value removes the default key instead of being
    // ignored, and a null written text means the control must be absent from the file.
    struct Case {
        const char *line;
        const char *key_name;
        const char *axis_name;
        float min, max;
        const char *written;
    } cases[] = {
        {"throttle_key=(0.1,0.9)joy0 axis1", nullptr, "joy0 axis1", 0.1f, 0.9f,
         "throttle_key=(0.100000,0.900000)joy0 axis1\n"},
        {"throttle_key=space", "space", nullptr, 0, 1, "throttle_key=(k)space\n"},
        {"throttle_key=(k)space", "space", nullptr, 0, 1, "throttle_key=(k)space\n"},
        {"throttle_key=  left shift", "left shift", nullptr, 0, 1, "throttle_key=(k)left shift\n"},
        {"throttle_key=", nullptr, nullptr, 0, 1, nullptr},
    };
    for (const Case &c : cases) {
        SetUp();
        read_text(std::string(c.line) + "\n");
        InputBinding *b = find_binding("throttle_key");
        ASSERT_NE(b, nullptr);
        // EXPECT_STREQ accepts null and treats two nulls as equal, so the same check covers a
        // binding without a key or an axis.
        EXPECT_STREQ(b->key_name, c.key_name) << c.line;
        EXPECT_STREQ(b->axis_name, c.axis_name) << c.line;
        EXPECT_FLOAT_EQ(b->axis_min, c.min) << c.line;
        EXPECT_FLOAT_EQ(b->axis_max, c.max) << c.line;
        DataTree t;
        std::string out = written(t);
        if (c.written) {
            EXPECT_NE(out.find(c.written), std::string::npos) << c.line;
        } else {
            EXPECT_EQ(out.find("throttle_key="), std::string::npos) << c.line;
        }
    }
}

TEST_F(ConfigTest, WrittenFileStartsAndEndsInTheFixedOrder)
{
    DataTree t;
    std::string out = written(t);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the file.
    EXPECT_EQ(out.rfind("xres=640\nyres=480\ndraw_fps=0\n", 0), 0u);
    // Each text spans the join between neighbouring keys, so finding it proves they are adjacent;
    // the loop then checks that the joins come in this order.
    size_t order[] = {out.find("laps=5.000000\nslot00=Empty\n"),
                      out.find("slot39=Empty\nghost_fade_distance="),
                      out.find("time_trial_abort=Yes\nbike=yz250f(2017)\nname=Joe Motocross\n"),
                      out.find("rider_mass_distribution=0.330000\nvideo_mode=Default Fullscreen\n"),
                      out.find("server_name_hist15=\nground_detail=70.000000\n"),
                      out.find("map_scale=1.000000\nthrottle_key=(k)x\nfront_brake_key=(k)c\n"),
                      out.find("console_key=(k)t\nscreenshot_key=(k)s\n")};
    for (size_t i = 0; i < std::size(order); i++) {
        // Checked first because npos is the largest size_t and would pass the less-than test as a
        // last entry.
        ASSERT_NE(order[i], std::string::npos) << i;
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << i;
        }
    }
    // These two keys are left out of the file on purpose of the format: use_fbo is still accepted
    // when read, as the round trip below shows.
    EXPECT_EQ(out.find("use_fbo"), std::string::npos);
    EXPECT_EQ(out.find("ground_texture_distance"), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(ConfigTest, WriteThenReadReproducesEverySettingButUseFbo)
{
    DataTree t;
    set_bike_choices(settings.setup, some_bikes);
    read_text("xres=1024\nyres=700\ndraw_fps=1\nspy=1\ntrack=mudpit\nrecord=Yes\nskill=Amateur\nminutes=12\n"
              "laps=3\nslot00=Robot (2 stroke)\nghost_fade_distance=3\ntime_trial_abort=No\nbike=cr125\n"
              "name=Ann\nnumber=7\nrider_texture=rider_body-red\nstability=33\nsticky_dab=Yes\n"
              "first_person_height=0.03125\nrider_mass_distribution=0.47\nvideo_mode=Windowed\n"
              "server_name=race.example:1\nserver_name_hist03=old.example\nground_detail=11\n"
              "ground_texture_dim=1024x1024\nuse_fbo=No\nrender_texture=Shaders/Copy\nfov=95\n"
              "billboard_optimize_lookahead=3\nmessage_lines=9\ndemo_backups=4\nmap_scale=2.5\n"
              "pause_key=(-1,1)joy0 axis2\nleft_key=(k)a\n");
    std::string first = written(t);
    Settings changed = settings;

    // Back to defaults, so that every value checked below must come from the written text. The
    // reset also drops the bike list, which is needed to select cr125.
    SetUp();
    set_bike_choices(settings.setup, some_bikes);
    read_text(first);
    EXPECT_EQ(written(t), first);
    // Was set to No, index 0, but is not written, so the reread settings have the default index 1.
    EXPECT_EQ(settings.use_fbo.index, 1);
    EXPECT_EQ(changed.use_fbo.index, 0);
    EXPECT_EQ(settings.xres, 1024);
    EXPECT_EQ(settings.track.value, "mudpit");
    EXPECT_EQ(choice_text(settings.setup.bike), "cr125");
    EXPECT_DOUBLE_EQ(settings.setup.roll_damping.value, changed.setup.roll_damping.value);
    // Numbers are written with six decimals, so a value computed from stability=33 may come back
    // slightly rounded.
    EXPECT_NEAR(settings.setup.restricted_lock.value, changed.setup.restricted_lock.value, 1e-6);
    EXPECT_DOUBLE_EQ(settings.setup.rider_mass_distribution.value, 0.47);
    EXPECT_EQ(choice_text(settings.setup.sticky_dab), "Yes");
    EXPECT_EQ(settings.server_name_hist[3], "old.example");
    EXPECT_EQ(settings.map_scale, 2.5);
    EXPECT_STREQ(find_binding("pause_key")->axis_name, "joy0 axis2");
    EXPECT_FLOAT_EQ(find_binding("pause_key")->axis_min, -1);
    EXPECT_STREQ(find_binding("left_key")->key_name, "a");
}

TEST_F(ConfigTest, WriteConfigReplacesTheFileWhole)
{
    // Must exist before the write, or the config would go to the real data directory.
    DataTree t;
    settings.laps.value = 7;
    ASSERT_TRUE(write_config_checked());
    EXPECT_FALSE(std::filesystem::exists(t.home / "config.partial"));
    std::string good = DataTree::read(t.home / "config");
    EXPECT_NE(good.find("laps=7.000000\n"), std::string::npos);

    // The default is 5, so a 7 after this can come only from the file.
    settings = Settings{};
    read_config();
    EXPECT_EQ(settings.laps.value, 7);

    // A write that cannot complete must leave the previous file as it was.
    std::filesystem::create_directories(t.home / "config.partial");
    // Differs from the stored 7, so a write that got through would show. The directory named
    // config.partial takes the name the new file is first written under, and a directory cannot be
    // opened for writing.
    settings.laps.value = 1;
    EXPECT_FALSE(write_config_checked());
    EXPECT_EQ(DataTree::read(t.home / "config"), good);
}

TEST_F(ConfigTest, MissingConfigLeavesDefaults)
{
    // Needed for its constructor alone: it makes the data roots empty, so there is no config to
    // find.
    DataTree t;
    read_config();
    EXPECT_EQ(settings.laps.value, 5);
    EXPECT_STREQ(find_binding("rewind_key")->key_name, "\\");
}

TEST_F(ConfigTest, GraphicsPresets)
{
    EXPECT_EQ(current_graphics_preset(), 0);
    apply_graphics_preset(1);
    EXPECT_EQ(current_graphics_preset(), 1);
    EXPECT_EQ(choice_text(settings.render_texture), "Hardware/Direct");
    EXPECT_EQ(settings.roost_density.value, 0);
    apply_graphics_preset(3);
    EXPECT_EQ(current_graphics_preset(), 3);
    EXPECT_STREQ(graphics_preset_name(current_graphics_preset()), "High Detail");
    // One value off the preset is enough to make it custom, so code that changes a graphics
    // setting also changes the preset reported.
    set_number(settings.model_detail, 74);
    EXPECT_EQ(current_graphics_preset(), graphics_preset_custom);
    EXPECT_STREQ(graphics_preset_name(graphics_preset_custom), "Custom");
}

TEST_F(ConfigTest, SetupFilesCarryOnlyTheSetupBlock)
{
    DataTree t;
    settings.setup.name.value = "Saved";
    set_number(settings.setup.fork_preload_adjustment, 80);
    // The fresh tree has no setups directory, so opening for writing has to create it.
    DataStream *out = open_data("@setups/fast", "wb");
    ASSERT_NE(out, nullptr);
    write_setup(out);
    // A key from outside the setup block, added by hand. read_setup_stream must pass over it,
    // which leaves laps at 5 below.
    put_string(out, "laps=9\n");
    close_data(out);

    SetUp();
    DataStream *in = open_data("@setups/fast", "rb");
    ASSERT_NE(in, nullptr);
    read_setup_stream(in);
    close_data(in);
    EXPECT_EQ(settings.setup.name.value, "Saved");
    EXPECT_EQ(settings.setup.fork_preload_adjustment.value, 80);
    EXPECT_EQ(settings.laps.value, 5);
}

// Values the game cannot use keep what was there, and each bad line is named
// once, in the log and on the screen.
TEST_F(ConfigTest, UnusableValuesAreNamedAndIgnored)
{
    struct Case {
        const char *line;
        const char *message; // null: the line is fine
    } cases[] = {
        {"laps=abc", "Bad config line for laps: 'abc' is not a number; ignored"},
        {"map_scale=", "Bad config line for map_scale: '' is not a number; ignored"},
        {"xres=wide", "Bad config line for xres: 'wide' is not a whole number; ignored"},
        {"skill=Godlike", "Bad config line for skill: 'Godlike' is not one of its choices; ignored"},
        {"laps=7", nullptr},
    };
    for (const Case &c : cases) {
        clear_messages();
        // There is no reset between cases, so each is compared with the settings just before its
        // own line.
        Settings before = settings;
        read_text(std::string(c.line) + "\n");
        if (c.message) {
            EXPECT_STREQ(message_line(0), c.message) << c.line;
            EXPECT_STREQ(message_line(1), "") << c.line << ": shown once";
            EXPECT_EQ(settings.laps.value, before.laps.value) << c.line;
            EXPECT_EQ(settings.xres, before.xres) << c.line;
            EXPECT_EQ(settings.skill.index, before.skill.index) << c.line;
        } else {
            EXPECT_STREQ(message_line(0), "") << c.line;
        }
    }
}

// A key or axis name that means nothing leaves the control on its default
// key, so no rider is left without a throttle; the name stays for the config.
TEST_F(ConfigTest, UnknownInputNamesKeepTheDefaultKey)
{
    // Covers an unknown key, an axis on a controller that is not there and two good keys. A key
    // may also be given as a number: 0x2c answers to the same id as z.
    struct Case {
        const char *line;
        const char *config_key;
        const char *works_as; // the key the binding answers to
        const char *message;  // null: bound as written
    } cases[] = {
        {"throttle_key=(k)nosuchkey", "throttle_key", "x",
         "Bad config line for throttle_key: no key named 'nosuchkey'; using the default key 'x'"},
        {"left_key=(-1,1)joy9 axis2", "left_key", "left",
         "Bad config line for left_key: no controller axis named 'joy9 axis2'; using the default key 'left'"},
        {"pause_key=(k)Pedal button 3", "pause_key", "pause",
         "Bad config line for pause_key: no key named 'Pedal button 3'; using the default key 'pause'"},
        {"throttle_key=(k)space", "throttle_key", "space", nullptr},
        {"clutch_key=0x2c", "clutch_key", "z", nullptr},
    };
    for (const Case &c : cases) {
        SetUp();
        clear_messages();
        read_text(std::string(c.line) + "\n");
        InputBinding *b = find_binding(c.config_key);
        ASSERT_NE(b, nullptr);
        // Taken before resolving, so the last check can tell that falling back to the default key
        // did not replace the name from the config.
        const char *written_name = b->key_name ? b->key_name : b->axis_name;
        resolve_binding(nullptr, *b);
        EXPECT_EQ(b->key_id, key_id(nullptr, c.works_as)) << c.line;
        // The equality above would also hold if both lookups failed with the same negative id.
        EXPECT_GE(b->key_id, 0) << c.line;
        EXPECT_STREQ(message_line(0), c.message ? c.message : "") << c.line;
        EXPECT_STREQ(b->key_name ? b->key_name : b->axis_name, written_name) << c.line << ": kept for the config";
    }
}

// Files written by earlier builds: read back and written again they must come
// out byte for byte, and a fresh start must write the stored default file.
TEST_F(ConfigTest, StoredFilesWriteBackByteForByte)
{
    struct Case {
        const char *file;
        void (*read)(DataStream *);
        void (*write)(DataStream *);
    };
    // The lambda gives write_setup the plain signature the table needs; without captures it
    // converts to a function pointer.
    const Case cases[] = {
        {"config_defaults", read_config_stream, write_config_stream},
        {"config_changed", read_config_stream, write_config_stream},
        {"setup_changed", read_setup_stream, [](DataStream *s) { write_setup(s); }},
    };
    for (const Case &c : cases) {
        SetUp();
        DataTree t;
        std::string stored = DataTree::read(std::string(TRIALTO_FIXTURES "/settings/") + c.file);
        // DataTree::read gives an empty string for a file it cannot open, so a missing fixture is
        // reported here and not as a mismatch later.
        ASSERT_FALSE(stored.empty()) << c.file;
        DataStream *in = open_memory_data(stored.data(), stored.size());
        c.read(in);
        close_data(in);
        std::string path = (t.dir / "again").string();
        DataStream *out = open_data(path.c_str(), "wb");
        c.write(out);
        close_data(out);
        EXPECT_EQ(DataTree::read(path), stored) << c.file;
    }
    // The last case left its changed setup behind, and the default file can be matched only from a
    // reset state.
    SetUp();
    DataTree t;
    EXPECT_EQ(written(t), DataTree::read(TRIALTO_FIXTURES "/settings/config_defaults"));
}
