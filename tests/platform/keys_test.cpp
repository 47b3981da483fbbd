/*
 * Checks the translation between key names and numeric ids, the naming and numbering of input
 * devices, and access to buttons and axes by name. key_id turns a name into an id and key_name
 * turns it back. The device tests register devices in a window's input state and point them at its
 * event queue, so a button change can be read back with next_event. The fixture adds the layer's
 * aliases before each test and destroys the devices after it.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "log_capture.h"
#include "platform/window.h"

namespace
{
// The id is computed from the name, so the name comes first; both are chosen against the devices
// already in w.input, so the device is added last. Callers must not delete the result, since the
// fixture's TearDown disposes of it.
InputDevice *add_device(Window &w, const char *instance, int axes, int buttons, bool relative = false)
{
    InputDevice *d = new InputDevice;
    d->name = unique_device_name(w.input, instance);
    d->id = unique_device_id(w.input, d->name);
    d->axis_count = axes;
    d->button_count = buttons;
    d->relative = relative;
    d->events = &w.events;
    add_input_device(w.input, d);
    return d;
}

// Devices point into w.events, so they are destroyed in TearDown, while w still exists.
struct WindowWithDevices : testing::Test {
    Window w;
    void SetUp() override { add_layer_aliases(true); }
    void TearDown() override { destroy_input_devices(w.input); }
};
} // namespace

TEST(KeyNames, ResolveTable)
{
    add_layer_aliases(true);
    struct Case {
        const char *name;
        int id;
    };
    // Case is ignored and an underscore stands for a space. A hex name is a code added to 4096:
    // 0x1c is 28, giving 4124. Codes end at 0x1ff, so 0x200 gives -1.
    const Case cases[] = {
        {"page_up", 4096 + 329},
        {"PAGE UP", 4096 + 329},
        {"Page Up", 4096 + 329},
        {"0x1c", 4124},
        {"0x1ff", 4096 + 0x1ff},
        {"0x200", -1},
        {"Space", 4096 + 57},
        {" ", 4096 + 57},
        {"Pause", 4096 + 69},
        {"Num Lock", 4096 + 325},
        {"keypad_enter", 4096 + 284},
        {"Close", 57005},
        {"close", 57005},
        {"Mouse Left", 8192},
        {"mouse_right", 8194},
        {"cursor-middle", 8193},
        {"Esc", 4097},
        {"esc", 4097},
        {"no such key", -1},
        {"", -1},
        {"joystick-a-1", -1},
        {"0x-1", -1},
        {"Left Alt", 4096 + 56},
    };
    for (const Case &c : cases)
        EXPECT_EQ(key_id(nullptr, c.name), c.id) << c.name;
    EXPECT_EQ(key_id(nullptr, nullptr), -1);
}

TEST(KeyNames, NamesOfIds)
{
    EXPECT_STREQ(key_name(nullptr, 4096 + 57), "Space");
    EXPECT_STREQ(key_name(nullptr, 4096 + 329), "Page Up");
    EXPECT_STREQ(key_name(nullptr, 4096 + 0x1ff), "0x1ff");
    EXPECT_STREQ(key_name(nullptr, 57005), "Close");
    EXPECT_STREQ(key_name(nullptr, 8194), "Mouse Right");
    EXPECT_EQ(key_name(nullptr, 65), nullptr);
    EXPECT_EQ(key_name(nullptr, -5), nullptr);
    // The id has 7 in its upper 16 bits as the device and 1 below as the button; without a window
    // there is no device to name.
    EXPECT_EQ(key_name(nullptr, 7 << 16 | 1), nullptr);
    // Stored once: equal names are equal pointers.
    EXPECT_EQ(key_name(nullptr, 4096 + 28), key_name(nullptr, 4096 + 28));
}

TEST(KeyNames, EveryNameRoundTrips)
{
    for (int i = 0; i < key_name_table_size; i++) {
        const char *name = key_name_table[i].name;
        // A single space resolves to the same id as "Space", and that id is named "Space", so this
        // entry cannot round trip.
        if (strcmp(name, " ") == 0)
            continue;
        int id = key_id(nullptr, name);
        ASSERT_EQ(id, 4096 + key_name_table[i].code) << name;
        EXPECT_STREQ(key_name(nullptr, id), name);
    }
    // Covers codes without a table entry too: they get a hex name such as 0x1ff, which key_id must
    // read back.
    for (int code = 0; code < 512; code++) {
        const char *name = key_name(nullptr, 4096 + code);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(key_id(nullptr, name), 4096 + code) << name;
    }
}

TEST(KeyNames, RelaxedComparison)
{
    // Underscore and tab match a space one for one; a missing or an extra separator is a mismatch.
    EXPECT_TRUE(relaxed_name_equal("page_up", "Page Up"));
    EXPECT_TRUE(relaxed_name_equal("page\tup", "Page Up"));
    EXPECT_FALSE(relaxed_name_equal("page up ", "Page Up"));
    EXPECT_FALSE(relaxed_name_equal("pageup", "Page Up"));
}

TEST_F(WindowWithDevices, ControllersWithTheSameNameGetSuffixesAndIds)
{
    InputDevice *a = add_device(w, "Game Pad", 2, 4);
    InputDevice *b = add_device(w, "Game Pad", 2, 4);
    EXPECT_STREQ(a->name, "GamePad");
    EXPECT_STREQ(b->name, "GamePad#2");
    // Even characters summed in 16 bits plus 256 times the odd ones in 8 bits.
    EXPECT_EQ(a->id, 10344);
    // For "GamePad#2" the characters at even places sum to 410 and those at odd places to 330,
    // which is 74 in 8 bits: 74 * 256 + 410 = 19354.
    EXPECT_EQ(b->id, 19354);
    EXPECT_STREQ(add_device(w, "Mr. Joy Stick", 1, 1)->name, "MrJoyStick");
    EXPECT_STREQ(add_device(w, "Game Pad", 1, 1)->name, "GamePad#3");
}

TEST_F(WindowWithDevices, TakenIdsMoveOn)
{
    InputDevice *a = add_device(w, "Pad", 1, 1);
    // The same name gives the same sum, which the first device already holds, so the next number
    // is taken.
    EXPECT_EQ(unique_device_id(w.input, "Pad"), a->id + 1);
    EXPECT_EQ(unique_device_id(w.input, ""), 1); // 0 is never an id
}

TEST_F(WindowWithDevices, ButtonNamesBindTheDevice)
{
    EXPECT_EQ(key_id(&w, "joystick-a-1"), -1);
    InputDevice *pad = add_device(w, "Joystick 1", 2, 2);
    ASSERT_STREQ(pad->name, "Joystick1");
    EXPECT_FALSE(pad->buttons_bound);

    // Unbound: pressing gives no event.
    device_button_changed(*pad, 0, true, 10);
    InputEvent e;
    EXPECT_FALSE(next_event(&w, &e));
    // Lets the button go again, so it is up when the device gets bound below.
    device_button_changed(*pad, 0, false, 11);

    // Looking up a button name has a side effect: it sets buttons_bound, and from then on changes
    // of this device's buttons reach the event queue.
    int id = key_id(&w, "joystick-a-1");
    EXPECT_EQ(id, pad->id << 16 | 0);
    EXPECT_TRUE(pad->buttons_bound);
    EXPECT_EQ(key_id(&w, "Joystick1 button 1"), pad->id << 16 | 1);
    EXPECT_EQ(key_id(&w, "Joystick1.key[2]"), -1); // only two buttons
    EXPECT_EQ(key_id(&w, "Joystick2.key[0]"), -1);
    // Button 0 leaves the low 16 bits clear, so id | 1 is the id of button 1.
    EXPECT_STREQ(key_name(&w, id | 1), "Joystick1 button 1");

    device_button_changed(*pad, 1, true, 20);
    device_button_changed(*pad, 1, true, 21); // no change, no event
    ASSERT_TRUE(next_event(&w, &e));
    EXPECT_EQ(e.id, pad->id << 16 | 1);
    EXPECT_TRUE(e.pressed);
    EXPECT_FALSE(next_event(&w, &e));
}

TEST_F(WindowWithDevices, AxesByNameAndAlias)
{
    InputDevice *pad = add_device(w, "Game Pad", 3, 0);
    InputDevice *mouse = add_device(w, "Mouse", 2, 3, true);
    struct Case {
        const char *name;
        InputDevice *device;
        int index;
    };
    // Indexes count from 0, so 2 is the pad's last axis and both 3 and -1 are refused. Unlike key
    // names, device names here are matched by case: "gamepad axis 1" finds nothing.
    const Case cases[] = {
        {"GamePad axis 2", pad, 2},     {"GamePad.axis[0]", pad, 0},
        {"GamePad axis 3", nullptr, 0}, {"GamePad axis -1", nullptr, 0},
        {"mouse-y", mouse, 1},          {"gamepad axis 1", nullptr, 0},
        {"nothing", nullptr, 0},        {"", nullptr, 0},
    };
    for (const Case &c : cases) {
        AxisHandle *h = open_axis(&w, c.name);
        if (!c.device) {
            EXPECT_EQ(h, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->device, c.device);
        EXPECT_EQ(h->index, c.index);
        close_axis(h);
    }
    // Each handle opened in the loop was closed again, so the count must be back at 0.
    EXPECT_EQ(pad->open_count, 0);
    EXPECT_EQ(open_axis(nullptr, "GamePad axis 0"), nullptr);
    EXPECT_EQ(read_axis(nullptr), 0);
    close_axis(nullptr);
}

TEST_F(WindowWithDevices, RelativeAxisGivesMotionSinceLastRead)
{
    InputDevice *mouse = add_device(w, "Mouse", 2, 3, true);
    AxisHandle *x = open_axis(&w, "mouse-x");
    ASSERT_NE(x, nullptr);
    // Motion adds up between reads: 12 - 2 gives 10 on the first read, and the second finds
    // nothing new.
    mouse->axes[0] += 12;
    mouse->axes[0] -= 2;
    EXPECT_EQ(read_axis(x), 10);
    EXPECT_EQ(read_axis(x), 0);
    close_axis(x);
}

TEST_F(WindowWithDevices, AxisNamesListAbsoluteAxesOnly)
{
    add_device(w, "Game Pad", 2, 1);
    add_device(w, "Mouse", 2, 3, true);
    // The relative mouse is left out, so the list ends after the pad's two axes.
    const char *const *names = axis_names(&w);
    EXPECT_STREQ(names[0], "GamePad axis 0");
    EXPECT_STREQ(names[1], "GamePad axis 1");
    EXPECT_STREQ(names[2], "");
    EXPECT_STREQ(axis_names(nullptr)[0], "");
}

TEST(DeviceTime, StampsNeverLieInTheFuture)
{
    InputDevice d;
    // The device clock is 1000 ms ahead at first, and that correction is kept. 5400 then becomes
    // 4400, already below the current 4600. The last call still subtracts 1000 although the stamp
    // 5000 lies well before 9000.
    EXPECT_EQ(device_event_time(d, 5000, 4000), 4000);
    EXPECT_EQ(d.correction_ms, 1000);
    EXPECT_EQ(device_event_time(d, 5400, 4600), 4400);
    EXPECT_EQ(device_event_time(d, 5000, 9000), 4000);
}

TEST(Aliases, SecondAliasIsRefused)
{
    LogCapture log;
    EXPECT_EQ(add_alias("test-alias-x", "Page Up"), 1);
    EXPECT_EQ(key_id(nullptr, "test-alias-x"), 4096 + 329);
    // A refused alias changes nothing: the name still leads to Page Up, and the refusal is logged.
    EXPECT_EQ(add_alias("test-alias-x", "Page Down"), 0);
    EXPECT_EQ(key_id(nullptr, "test-alias-x"), 4096 + 329);
    EXPECT_EQ(add_alias(nullptr, "x"), 0);
    EXPECT_NE(log.text().find("Second alias for 'test-alias-x' ('Page Down') ignored\n"), std::string::npos);
}
