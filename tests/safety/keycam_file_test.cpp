// Key-camera files that no "writekeys" makes: ticks that are no race ticks,
// numbers that are not finite, lines out of tick order. None may overflow the
// tick arithmetic of playback or "deletekey" (the sanitizer build would stop),
// and the list read is always in tick order.
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/datafile.h"

namespace
{
// Runs each table entry through read_key_frames as an in-memory stream, then compares the result
// and the ticks left in console.keys with what the entry expects. The surviving list is next
// probed with key_camera_view and delete_key_frame at extreme ticks. All of these work on the
// global console.keys, so the test restores it from a copy around each deletion and the fixture
// empties it afterwards.
struct KeyFile {
    const char *what;
    const char *text;
    bool ok;
    std::vector<int> ticks; // of the keyframes kept
};

// A false ok can still come with ticks: reading stops at the first bad line but keeps the frames
// before it, in order. "negative tick" keeps 5 and never reaches 9; "unsorted with a bad line"
// still ends as 100, 300.
const KeyFile key_files[] = {
    {"ticks far apart", "0 0 0 0 0 0 1 60 0\n0 0 0 0 0 0 1 60 2000000000\n", true, {0, 2000000000}},
    {"negative tick", "0 0 0 0 0 0 1 60 5\n0 0 0 0 0 0 1 60 -2000000000\n0 0 0 0 0 0 1 60 9\n", false, {5}},
    {"negative then huge", "0 0 0 0 0 0 1 60 -2000000000\n0 0 0 0 0 0 1 60 2000000000\n", false, {}},
    {"past an int", "0 0 0 0 0 0 1 60 1\n0 0 0 0 0 0 1 60 2147483648\n", false, {1}},
    {"far past a long", "0 0 0 0 0 0 1 60 99999999999999999999999\n", false, {}},
    {"largest tick", "0 0 0 0 0 0 1 60 2147483647\n0 0 0 0 0 0 1 60 0\n", true, {0, 2147483647}},
    {"unsorted", "1 0 0 0 0 0 1 60 300\n2 0 0 0 0 0 1 60 100\n3 0 0 0 0 0 1 60 200\n", true, {100, 200, 300}},
    {"unsorted with a bad line", "1 0 0 0 0 0 1 60 300\n2 0 0 0 0 0 1 60 100\nx\n", false, {100, 300}},
    {"infinite position", "1e999 0 0 0 0 0 1 60 3\n", false, {}},
    {"not a number", "0 0 0 0 0 0 1 nan 3\n", false, {}},
    {"tick missing", "0 0 0 0 0 0 1 60\n", false, {}},
    {"tick not a number", "0 0 0 0 0 0 1 60 x\n", false, {}},
    {"plus sign and trailing words", "0 0 0 0 0 0 1 60 +12 later\n", true, {12}},
};

class KeyCameraFiles : public ::testing::TestWithParam<KeyFile>
{
  protected:
    void TearDown() override { console.keys.clear(); }
};

TEST_P(KeyCameraFiles, ReadInTickOrderAndPlayWithoutOverflow)
{
    const KeyFile &f = GetParam();
    std::string text = f.text;
    DataStream *s = open_memory_data((const uint8_t *)text.data(), text.size());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_key_frames(s), f.ok);
    close_data(s);
    std::vector<int> ticks;
    for (const KeyFrame &k : console.keys)
        ticks.push_back(k.tick);
    EXPECT_EQ(ticks, f.ticks);
    std::vector<KeyFrame> kept = console.keys;
    // INT_MIN against a key at 2000000000 is a distance that no int can hold.
    for (int tick : {INT_MIN, -1, 0, 150, 1000000000, INT_MAX}) {
        KeyCameraView view;
        EXPECT_EQ(key_camera_view(tick, &view), !kept.empty());
        // Every key kept from the table has fov 60, so any blend or clamp must stay near it. With
        // no keys the view is not looked at.
        if (!kept.empty()) {
            EXPECT_GE(view.fov, 59.9f);
            EXPECT_LE(view.fov, 60.1f);
        }
        console.keys = kept;
        delete_key_frame(tick);
        // Three keys become two, while one or none gives 0; the test also keeps 0 - 1 from
        // wrapping in size_t.
        EXPECT_EQ(console.keys.size(), kept.size() < 2 ? 0 : kept.size() - 1);
        console.keys = kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, KeyCameraFiles, ::testing::ValuesIn(key_files),
                         [](const ::testing::TestParamInfo<KeyFile> &info) {
                             // Test names may not hold spaces, so "ticks far apart" becomes
                             // ticks_far_apart. Two entries must not end up with the same name.
                             std::string name;
                             for (const char *c = info.param.what; *c; c++)
                                 name += isalnum((unsigned char)*c) ? *c : '_';
                             return name;
                         });
} // namespace
