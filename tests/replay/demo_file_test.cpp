// Demo files without a track: the header, reading blocks and frames, the
// recorder's blocks read back, backups and renaming, and undoing gates.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "replay_fixture.h"

namespace
{
// Every "@" name goes to a fresh home directory.
class DemoHome
{
  public:
    DemoHome()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/trialto_replay_XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        setenv("HOLM_LOGFILE", (dir + "/log.txt").c_str(), 1);
        // The environment is set first, so that the roots looked up after this reset lie in the
        // new directory.
        reset_data_roots();
        home = roots(0);
    }
    ~DemoHome()
    {
        reset_data_roots();
        // With an error_code remove_all reports a failure instead of throwing, and a throw from a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The name is appended without a separator, so home is taken to end in a slash.
    bool exists(const std::string &name) const { return std::filesystem::exists(home + name); }
    std::string dir, home;
};

// Builds demo files byte by byte. Each call returns the object itself, so a block header and its
// entries can be chained in the order they have in the file.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes &text(const char *t)
    {
        data.insert(data.end(), t, t + strlen(t));
        return *this;
    }
    Bytes &u32(uint32_t v)
    {
        // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; i++)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes &byte(int v)
    {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes &fill(int n, int v)
    {
        data.insert(data.end(), n, static_cast<uint8_t>(v));
        return *this;
    }
    // A version 6 block; the link follows from the previous block's size.
    Bytes &block(int type, int tick, uint32_t size, uint32_t *previous)
    {
        // Writes the header only; the caller appends the body. The link is the previous size XOR
        // this one, so knowing either size gives the other and blocks can be followed both ways.
        // The first block has 0 before it and its link is its own size; 132 after 45 gives 169.
        u32(*previous ^ size).u32(static_cast<uint32_t>(tick)).byte(type);
        *previous = size;
        return *this;
    }
    Bytes &entry(int rider, int tick, int marker)
    {
        // The rider's index and tick come before the state, and the state's bytes are all the
        // marker, so any byte of a stored state tells which entry it came from.
        byte(rider).u32(static_cast<uint32_t>(tick));
        return fill(rider_state_size - 1, marker).byte(marker);
    }
};

// Measures the text with strlen, so it cannot carry a zero byte. The test of malformed headers
// opens its streams with an explicit size instead.
bool header_of(const char *text, DemoHeader *h)
{
    DataStream *s = open_memory_data(text, strlen(text));
    bool ok = read_demo_header(s, h);
    close_data(s);
    return ok;
}

TEST(DemoHeader, WrittenHeaderReadsBack)
{
    // Declared before any file is opened, so that the "@demos" names below resolve into the
    // temporary directory.
    DemoHome home;
    DemoHeader h{6, 7680, 2, 1800, "zaroviruru", {}};
    DemoRider a{{"yz250f(2017)", "red", "blue", "", "helmet"}, 5, "1234", "Joe Motocross", 0};
    DemoRider b{{"cr125"}, 1, "7", "", 1};
    h.riders = {a, b};
    DataStream *out = open_data("@demos/h.qzdemo", "wb");
    ASSERT_NE(out, nullptr);
    write_demo_header(out, h);
    close_data(out);

    DataStream *in = open_data("@demos/h.qzdemo", "rb");
    ASSERT_NE(in, nullptr);
    DemoHeader r;
    ASSERT_TRUE(read_demo_header(in, &r));
    EXPECT_EQ(get_byte(in), -1) << "the header ends after the last rider's empty line";
    close_data(in);
    EXPECT_EQ(r.version, 6);
    EXPECT_EQ(r.duration_ticks, 7680);
    EXPECT_EQ(r.extra_laps, 2);
    EXPECT_EQ(r.start_tick, 1800);
    EXPECT_EQ(r.track, "zaroviruru");
    ASSERT_EQ(r.riders.size(), 2u);
    EXPECT_EQ(r.riders[0].field_count, 5);
    EXPECT_EQ(r.riders[0].fields[4], "helmet");
    EXPECT_EQ(r.riders[0].number, "123") << "numbers keep 3 characters";
    EXPECT_EQ(r.riders[0].name, "Joe Motocross");
    EXPECT_EQ(r.riders[1].fields[0], "cr125");
    EXPECT_EQ(r.riders[1].fields[1], "") << "a missing string is written empty";
    // The slot is not part of the file: the second rider was written with slot 1 and comes back
    // with none.
    EXPECT_EQ(r.riders[1].slot, no_slot);
}

TEST(DemoHeader, OldVersionsAndShortFieldLists)
{
    DemoHeader h;
    // In version 5 a rider is two lines, his fields and his number, with no name and no closing
    // empty line. The first line has no start tick here, so the default is used.
    ASSERT_TRUE(header_of("QZ05 2 0\ntrack\nmodel|rider\n12\nmodel\n3\n", &h));
    EXPECT_EQ(h.version, 5);
    EXPECT_EQ(h.start_tick, demo_default_start_tick);
    ASSERT_EQ(h.riders.size(), 2u);
    EXPECT_EQ(h.riders[0].field_count, 2);
    EXPECT_EQ(h.riders[1].field_count, 1);
    EXPECT_EQ(h.riders[1].number, "3");
    // Version 6 may leave out the start tick as well. Lines after the name are passed over until
    // the empty line that ends the rider.
    ASSERT_TRUE(header_of("QZ06 1 0 3\nt\na|b|c|d|e\n1\nname\nextra line\n\n", &h));
    EXPECT_EQ(h.start_tick, demo_default_start_tick);
    EXPECT_EQ(h.riders[0].name, "name");
}

TEST(DemoHeader, MalformedHeadersAreRefused)
{
    std::string long_line(demo_line_max + 1, 'x');
    // Cases are std::string so that they carry their own length. The last one states it, since
    // converting from a plain literal would stop at the zero byte and turn it into a different
    // case.
    const std::string cases[] = {
        "",
        "QZ06 1\nt\n",                           // two values
        "QZ03 0 0 0 0\nt\n",                     // unknown version
        "QZ07 0 0 0 0\nt\n",                     // unknown version
        "XX06 0 0 0 0\nt\n",                     // not a demo
        "QZ06 0 0 0 0\n",                        // no track line
        "QZ06 0 0 0 0\nt",                       // track line unterminated
        "QZ06 1 0 0 0\nt\na|b\n1\nname\n",       // no closing empty line
        "QZ05 2 0 0 0\nt\na\n1\n",               // a rider short
        "QZ06 -1 0 0 0\nt\n",                    // negative riders
        "QZ06 100000000 0 0 0\nt\n",             // more riders than slots
        "QZ06 0 0 0 0\n" + long_line + "\n",     // over-long line
        std::string("QZ06 0 0 0 0\nt\0x\n", 18), // a zero byte in a line
    };
    for (const std::string &c : cases) {
        DataStream *s = open_memory_data(c.data(), c.size());
        DemoHeader h;
        EXPECT_FALSE(read_demo_header(s, &h)) << c;
        close_data(s);
    }
}

// Playback over bytes in memory, with rider i playing in slot 10 + i.
class PlayBytes : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset_histories();
        clear_messages();
        race.tick = 0;
        race.erode = 0;
    }
    void TearDown() override { close_demo_playback(); }
    bool open(const Bytes &b, bool ghost = false)
    {
        if (!open_demo_stream(open_memory_data(b.data.data(), b.data.size()), "memory", ghost))
            return false;
        // Assigned after opening and before the first step, because a version 6 entry goes to the
        // history of the slot its rider has by then.
        for (size_t i = 0; i < demo_playback.riders.size(); i++)
            demo_playback.riders[i].slot = 10 + static_cast<int>(i);
        return true;
    }
    static std::vector<int> ticks(int slot)
    {
        // Gathers the ticks held for a slot, leaving out unused entries. They are sorted because
        // the history's storage order follows its head and not time, which also makes front() the
        // oldest and back() the newest.
        std::vector<int> out;
        for (int i = 0; i < history_length; i++)
            if (history.ticks[slot][i] != history_no_tick)
                out.push_back(history.ticks[slot][i]);
        std::sort(out.begin(), out.end());
        return out;
    }
};

Bytes two_rider_header()
{
    Bytes b;
    b.text("QZ06 2 0 3 1800\nt\na\n1\nA\n\nb\n2\nB\n\n");
    return b;
}

TEST_F(PlayBytes, BlocksOfEveryKindAreReadAndAnOddStatesBlockIsSkipped)
{
    Bytes b = two_rider_header();
    uint32_t prev = 0;
    // An entry is 44 bytes, so a block of 45 cannot be a whole number of them and is skipped as a
    // unit. Its size still enters the next block's link.
    b.block(demo_block_states, 100, 45, &prev).fill(45, 0xee);
    b.block(demo_block_states, 116, 3 * 44, &prev).entry(0, 104, 1).entry(1, 104, 2).entry(0, 108, 3);
    b.block(demo_block_message, 116, 5, &prev).text("hello");
    b.block(demo_block_erode, 116, 8, &prev).text("erode 77");
    b.block(9, 116, 4, &prev).u32(0);                                // unknown: skipped
    b.block(demo_block_states, 132, 44, &prev).entry(7, 112, 4);     // rider 7 is unknown
    // The header promises two entries and the data ends after one. The entry that is there is
    // still stored, which is why slot 11 has tick 112 below.
    b.block(demo_block_states, 132, 2 * 44, &prev).entry(1, 112, 5); // cut short
    race.tick = 50;
    ASSERT_TRUE(open(b));
    demo_player_step();
    EXPECT_EQ(demo_playback.first_tick, 116) << "the skipped block does not count";
    EXPECT_EQ(race.tick, 116) << "playback jumps to the first states block";
    EXPECT_EQ(ticks(10), (std::vector<int>{104, 108}));
    EXPECT_EQ(ticks(11), (std::vector<int>{104, 112}));
    EXPECT_EQ(history.states[11][history.head[11]].bytes[state_gear], 5);
    EXPECT_STREQ(message_line(0), "hello");
    EXPECT_EQ(race.erode, 77);
    EXPECT_TRUE(demo_playback.ended) << "the cut block ends playback";
}

TEST_F(PlayBytes, ReadingStopsSixtyFourTicksAheadOfTheRace)
{
    Bytes b = two_rider_header();
    uint32_t prev = 0;
    // Writes a block every 16 ticks from 0 to 320, one entry in each.
    for (int t = 0; t <= 320; t += 16)
        b.block(demo_block_states, t, 44, &prev).entry(0, t, 0);
    ASSERT_TRUE(open(b));
    demo_player_step();
    // From tick 0 the limit is 64. The block at 64 does not pass it, so the one at 80 is read too
    // and reading stops there. From tick 100 the limit is 164 and the last block is 176.
    EXPECT_EQ(ticks(10).back(), 80) << "up to the first block more than 64 ticks ahead";
    race.tick = 100;
    demo_player_step();
    EXPECT_EQ(ticks(10).back(), 176);
    EXPECT_FALSE(demo_playback.ended);
    race.tick = 300;
    demo_player_step();
    EXPECT_EQ(ticks(10).back(), 320);
    EXPECT_TRUE(demo_playback.ended);

    // Back to tick 200: reading starts again at a block at most 64 ticks before it.
    position_demo_for_tick(200);
    // Emptied so that the ticks found below are just those read after the rewind. For tick 200
    // reading starts at or before 136, which is the block at 128, and ends with the first past
    // 264, at 272.
    reset_histories();
    race.tick = 200;
    demo_player_step();
    EXPECT_EQ(ticks(10).front(), 128) << "rewinding re-reads only the blocks it needs";
    EXPECT_EQ(ticks(10).back(), 272);
    EXPECT_FALSE(demo_playback.ended);
    // Sixty-four ticks before 40 would be negative, so reading starts at the first block.
    position_demo_for_tick(40);
    reset_histories();
    race.tick = 40;
    demo_player_step();
    EXPECT_EQ(ticks(10).front(), 0);
    EXPECT_EQ(ticks(10).back(), 112);
}

TEST_F(PlayBytes, AGhostStartsAtTheRaceTick)
{
    Bytes b = two_rider_header();
    uint32_t prev = 0;
    b.block(demo_block_states, 1000, 2 * 44, &prev).entry(0, 996, 0).entry(0, 1000, 0);
    race.tick = 40000;
    ASSERT_TRUE(open(b, true));
    // Ordinary playback moves the race to the demo's tick; a ghost has its states moved to the
    // race instead. The first block's tick 1000 becomes 40000, so the entry at 996 lands on 39996.
    demo_player_step();
    EXPECT_EQ(race.tick, 40000);
    EXPECT_EQ(ticks(10), (std::vector<int>{39996, 40000}));
}

TEST_F(PlayBytes, AVersionFiveDemoPlaysFromTheTickPlaybackBegan)
{
    Bytes b;
    b.text("QZ05 2 0 3\nt\na\n1\nb\n2\n");
    // Version 5 has no blocks and no ticks: a frame is one state for each rider in turn, and a
    // frame lasts one tick. The values 0 to 2 and 100 to 102 tell the riders apart.
    for (int frame = 0; frame < 3; frame++)
        b.fill(rider_state_size, frame).fill(rider_state_size, 100 + frame);
    b.fill(rider_state_size, 9); // the last frame holds the first rider only
    ASSERT_TRUE(open(b));
    Bike *fake = reinterpret_cast<Bike *>(&b); // only looked at, never used
    // The riders are dealt out to the replayed slots in order, the first to slot 2 and the second
    // to slot 5, instead of the slots that open() gave them.
    race.slots[2] = {fake, slot_replayed, {}};
    race.slots[5] = {fake, slot_replayed, {}};
    race.tick = 500;
    demo_player_step();
    // Taken out again right after the step, before anything can treat the pointer as a real bike.
    race.slots[2].bike = race.slots[5].bike = nullptr;
    EXPECT_EQ(ticks(2), (std::vector<int>{500, 501, 502, 503}));
    EXPECT_EQ(ticks(5), (std::vector<int>{500, 501, 502}));
    EXPECT_EQ(history.states[5][history.head[5]].bytes[0], 102);
    // The second rider has no state in the last frame, so he is marked silent after tick 502.
    EXPECT_TRUE(demo_playback.silent[5]);
    EXPECT_TRUE(demo_playback.ended);
    EXPECT_EQ(history.format, 5);
}

TEST_F(PlayBytes, AVersionFourDemoKeepsItsShortRecordsUnconverted)
{
    Bytes b;
    b.text("QZ04 1 0 3\nt\na\n1\n");
    b.fill(rider_state_v4_size, 7).fill(rider_state_v4_size, 8);
    ASSERT_TRUE(open(b));
    EXPECT_EQ(history.format, 4);
    Bike *fake = reinterpret_cast<Bike *>(&b);
    race.slots[0] = {fake, slot_replayed, {}};
    demo_player_step();
    race.slots[0].bike = nullptr;
    EXPECT_EQ(ticks(0), (std::vector<int>{0, 1}));
    const RiderState &s = history.states[0][history.head[0]];
    EXPECT_EQ(s.bytes[rider_state_v4_size - 1], 8);
    // The short record fills the front of the state and the byte after it is zero, so nothing from
    // an earlier record shows through.
    EXPECT_EQ(s.bytes[rider_state_v4_size], 0);
    close_demo_playback();
    // Closing playback sets the format back, so a version 4 demo does not affect how later states
    // are read.
    EXPECT_EQ(history.format, 5);
}

// ---- Recording ----

class Recorder : public BikeOnFlatGround
{
  protected:
    DemoHome home;
    void SetUp() override
    {
        BikeOnFlatGround::SetUp();
        race.slots[0] = {bike, slot_local, {}};
        race.local_slot = 0;
        race.online = false;
        clear_messages();
    }
    void TearDown() override
    {
        // Recording and playback end while the bike still exists; the base class takes down its
        // setup last. The home directory is a member and goes after TearDown, when the demo file
        // has been closed.
        stop_demo_recording();
        close_demo_playback();
        race.slots[0] = {};
        race.local_slot = no_slot;
        settings.demo_backups = 0;
        BikeOnFlatGround::TearDown();
    }
};

TEST_F(Recorder, RecordedStatesReadBackAsTheyWereTaken)
{
    ASSERT_TRUE(start_demo_recording(demo_default_name, true));
    std::vector<RiderState> taken;
    for (int t = 0; t <= 40; t++) {
        // The bike moves half a foot each tick, so neighbouring states differ and one stored under
        // the wrong tick would be noticed.
        move_bike(bike, 0.5f, 0, 0);
        demo_recorder_step(t, t == 0);
        // The recorder takes a state every fourth tick. Encoding the same pose here gives 11
        // expected states, for ticks 0 to 40.
        if (t % 4 == 0) {
            RiderState s;
            encode_rider_state(bike, &s);
            taken.push_back(s);
        }
    }
    const char chat[] = "a message";
    // One less than the array's size leaves the terminating zero out of the block.
    write_demo_block(demo_block_message, 40, chat, sizeof chat - 1);
    stop_demo_recording();

    reset_histories();
    race.slots[0] = {};
    race.tick = 0;
    ASSERT_TRUE(open_demo_playback(demo_default_name, false));
    ASSERT_EQ(demo_playback.riders.size(), 1u);
    EXPECT_EQ(demo_playback.riders[0].number, "7");
    EXPECT_EQ(demo_playback.riders[0].name, settings.setup.name.value);
    demo_playback.riders[0].slot = 3;
    // One step reads the whole recording, because its last tick, 40, is within the 64 ticks read
    // ahead.
    demo_player_step();
    EXPECT_TRUE(demo_playback.ended);
    EXPECT_STREQ(message_line(0), "a message");
    for (int t = 0; t <= 40; t += 4) {
        HistoryPose p;
        ASSERT_TRUE(history_pose(3, t, &p));
        // The newer tick being t itself means that the pose is the recorded state and not one
        // between two records.
        EXPECT_EQ(p.newer_tick, t);
        EXPECT_EQ(memcmp(p.pose.bytes, taken[t / 4].bytes, rider_state_size), 0) << "tick " << t;
    }
}

TEST_F(Recorder, BackupsKeepTheNewestRecordingsFirst)
{
    settings.demo_backups = 3;
    // The start ticks run from 1000 to 1004. The newest stays in the default file, the three
    // before it move down through 00, 01 and 02, and the recording of 1000 is dropped.
    for (int i = 0; i < 5; i++) {
        race.start_tick = 1000 + i; // tells the recordings apart
        ASSERT_TRUE(start_demo_recording(demo_default_name, true));
        stop_demo_recording();
    }
    auto start_of = [](const char *name) {
        DataStream *s = open_data(name, "rb");
        DemoHeader h{};
        bool ok = s && read_demo_header(s, &h);
        if (s)
            close_data(s);
        // A file that does not open or has no valid header gives -1, which matches none of the
        // start ticks.
        return ok ? h.start_tick : -1;
    };
    EXPECT_EQ(start_of(demo_default_name), 1004);
    EXPECT_EQ(start_of("@demos/default00.qzdemo"), 1003);
    EXPECT_EQ(start_of("@demos/default01.qzdemo"), 1002);
    EXPECT_EQ(start_of("@demos/default02.qzdemo"), 1001);
    EXPECT_FALSE(home.exists("demos/default03.qzdemo"));
}

TEST_F(Recorder, NamedDemoIsRenamedWhenRecordingStops)
{
    name_demo("first");
    EXPECT_STREQ(message_line(0), "Not currently recording a demo");
    ASSERT_TRUE(start_demo_recording(demo_default_name, true));
    // The ending ".qzdemo" has 7 characters, so name and ending together come to demo_line_max,
    // and that is already refused.
    name_demo(std::string(demo_line_max - 7, 'x').c_str());
    EXPECT_STREQ(message_line(0), "Name too long");
    name_demo("whoops.qzdemo");
    EXPECT_STREQ(message_line(0), "Demo name updated");
    // The last name given wins, and the file is not renamed until recording stops, so no file
    // named whoops is left behind.
    name_demo("best");
    stop_demo_recording();
    EXPECT_TRUE(home.exists("demos/best.qzdemo"));
    EXPECT_FALSE(home.exists("demos/whoops.qzdemo"));
    EXPECT_FALSE(home.exists("demos/default.qzdemo"));
    set_demo_backups(4);
    EXPECT_STREQ(message_line(0), "Now keeping 4 demo backups");
    EXPECT_EQ(settings.demo_backups, 4);
}

TEST_F(Recorder, NothingIsWrittenWithoutPendingStates)
{
    ASSERT_TRUE(start_demo_recording(demo_default_name, false));
    auto size = [&] {
        // Buffered bytes do not count in the file's size, so they are flushed before it is read.
        flush_data(demo_recording.file);
        return std::filesystem::file_size(home.home + "demos/default.qzdemo");
    };
    for (int t = 1; t < 4; t++)
        demo_recorder_step(t, false); // no 4th tick: nothing taken
    auto header = size();
    // Tick 4 takes a state but keeps it pending, so the file does not grow. Tick 16 then writes
    // both states as one block under a single header.
    demo_recorder_step(4, false);
    EXPECT_EQ(size(), header);
    demo_recorder_step(16, false);
    EXPECT_EQ(size(), header + demo_block_header_size + 2 * demo_entry_size) << "ticks 4 and 16";
}

struct GateCase {
    std::vector<int> times;
    int position, c, expected;
};

TEST(StepBackGates, PositionsPassedAfterTheTickOrWithoutTimeAreUndone)
{
    // In the first case the gate passed at 30 is after tick 25 and is undone, leaving 2, while a
    // gate passed at the very tick stays. With -1 between 10 and 30, undoing 30 exposes a position
    // without a time, which goes too and leaves 1. Position 4 with two times drops the two untimed
    // ones and then 20.
    const GateCase cases[] = {
        {{10, 20, 30}, 3, 25, 2}, {{10, 20, 30}, 3, 30, 3}, {{10, 20, 30}, 3, 5, 0},
        {{10, -1, 30}, 3, 25, 1}, {{10, 20}, 4, 15, 1},     {{}, 0, 10, 0},
    };
    for (const GateCase &c : cases) {
        // GateProgress holds a pointer to writable times, so it gets a copy and the const case
        // stays as it is.
        std::vector<int> times = c.times;
        GateProgress g{c.position, times.data(), static_cast<int>(times.size()), static_cast<int>(times.size()), 0};
        step_back_gates(&g, c.c);
        EXPECT_EQ(g.position, c.expected) << "from " << c.position << " to tick " << c.c;
    }
}
} // namespace
