#include <GL/gl.h>
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/window.h"

namespace
{
struct OpenWindow : testing::Test {
    Window *w = nullptr;
    void SetUp() override
    {
        w = open_window("Trialto test", 320, 240, 24, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { close_window(w); }

    void drain()
    {
        InputEvent e;
        while (next_event(w, &e)) {
        }
    }
};
} // namespace

TEST_F(OpenWindow, ClearsToTheGameColourAndSwaps)
{
    int width = 0, height = 0;
    // A freshly mapped window may take a moment to become visible.
    for (int i = 0; i < 100 && !begin_frame(w, &width, &height); i++) {
        drain();
        sleep_for(0, 10000);
    }
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    glClearColor(0.196078f, 0.6f, 0.8f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The front buffer of a swapped window is not readable on every X server;
    // the drawn frame is read from the back buffer just before it is shown.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    unsigned char pixel[3] = {};
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(swap_frame(w), 1);
    EXPECT_NEAR(pixel[0], 50, 1);
    EXPECT_NEAR(pixel[1], 153, 1);
    EXPECT_NEAR(pixel[2], 204, 1);
    EXPECT_NE(gl_proc_address("glGenBuffers"), nullptr);
}

TEST_F(OpenWindow, ModesListEndsWithZeros)
{
    const DisplayMode *m = display_modes();
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m[0].width, 0);
    int n = 0;
    while (m[n].width || m[n].height || m[n].bits)
        n++;
    EXPECT_GE(n, 1);
}

TEST_F(OpenWindow, KeysCharactersAndCloseBecomeEvents)
{
    drain();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(w->native);
    e.key.keysym.scancode = SDL_SCANCODE_PAGEUP;
    SDL_PushEvent(&e);
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    e.type = SDL_KEYDOWN; // Delete types character 127, which the text fields take
    e.key.keysym.scancode = SDL_SCANCODE_DELETE;
    e.key.keysym.sym = SDLK_DELETE;
    SDL_PushEvent(&e);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    strcpy(text.text.text, "a\xc3\xa9");
    SDL_PushEvent(&text);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&button);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(w->native);
    SDL_PushEvent(&close);

    std::vector<std::pair<int, int>> got;
    InputEvent ev;
    while (next_event(w, &ev))
        got.push_back({ev.id, ev.pressed});
    std::vector<std::pair<int, int>> expected = {
        {4096 + 329, 1}, {4096 + 28, 1}, {13, 1},   {4096 + 28, 0}, {4096 + 339, 1},
        {127, 1},        {'a', 1},       {0xe9, 1}, {8194, 1},      {57005, 1},
    };
    EXPECT_EQ(got, expected);
}

// SDL's millisecond stamps and the layer's clock tick out of phase; events
// stamped alike must still come out in the order they happened. Each round
// pushes the events just after SDL's millisecond turns and handles them a
// little before it turns again, so that some round's handling straddles a turn.
TEST_F(OpenWindow, ManyQuickKeysKeepTheirOrder)
{
    drain();
    SDL_Event e{};
    e.key.windowID = SDL_GetWindowID(w->native);
    e.key.keysym.scancode = SDL_SCANCODE_PAGEUP;
    uint64_t per_us = SDL_GetPerformanceFrequency() / 1000000;
    for (int wait_us = 900; wait_us <= 1000; wait_us += 5) {
        uint32_t start = SDL_GetTicks();
        while (SDL_GetTicks() == start) {
        }
        uint64_t turned = SDL_GetPerformanceCounter();
        for (int i = 0; i < 200; i++) {
            e.type = i % 2 ? SDL_KEYUP : SDL_KEYDOWN;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        while (SDL_GetPerformanceCounter() - turned < wait_us * per_us) {
        }
        std::vector<int> pressed;
        InputEvent ev;
        while (next_event(w, &ev))
            pressed.push_back(ev.pressed);
        ASSERT_EQ(pressed.size(), 200u);
        for (int i = 0; i < 200; i++)
            ASSERT_EQ(pressed[i], i % 2 ? 0 : 1) << "event " << i << " handled " << wait_us << " us after the turn";
    }
}

TEST_F(OpenWindow, PointerDevicesAndAliases)
{
    AxisHandle *x = open_axis(w, "cursor-x");
    AxisHandle *mx = open_axis(w, "mouse-x");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(mx, nullptr);
    read_axis(x);
    read_axis(mx);
    EXPECT_EQ(read_axis(mx), 0); // no motion since the previous read
    EXPECT_EQ(key_id(w, "mouse-left") >> 16, key_id(w, "Mouse.key[0]") >> 16);
    EXPECT_GT(key_id(w, "mouse-left"), 65535);
    close_axis(x);
    close_axis(mx);
}

TEST_F(OpenWindow, ModeSwitchIsCarriedOutWithTheMessages)
{
    EXPECT_EQ(switch_video_mode(w, 400, 300, 24), 1);
    drain();
    EXPECT_FALSE(w->fullscreen_active);
    EXPECT_EQ(w->width, 400);
    EXPECT_EQ(w->height, 300);
}

// The first run's "Default Fullscreen": the desktop's size and its display
// mode untouched.
TEST(FullScreenWindow, WithoutASizeCoversTheDesktopWithoutAModeSwitch)
{
    Window *w = open_window("Trialto test", 0, 0, 24 | window_fullscreen, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    SDL_DisplayMode desktop{}, current{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0);
    EXPECT_EQ(current.w, desktop.w);
    EXPECT_EQ(current.h, desktop.h);
    EXPECT_EQ(SDL_GetWindowFlags(w->native) & SDL_WINDOW_FULLSCREEN_DESKTOP, (Uint32)SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(w->fullscreen_mode.width, desktop.w);
    EXPECT_EQ(w->fullscreen_mode.height, desktop.h);
    close_window(w);
}

TEST_F(OpenWindow, ControllersPluggedInLaterAppearWithTheirButtons)
{
    // SDL drops controller input while none of its windows has the keyboard
    // focus, which another test's window may hold on the shared display.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = "Game Pad";
    int first = SDL_JoystickAttachVirtualEx(&desc);
    int second = SDL_JoystickAttachVirtualEx(&desc);
    if (first < 0 || second < 0)
        GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    drain();
    AxisHandle *axis = open_axis(w, "GamePad#2 axis 1");
    ASSERT_NE(axis, nullptr);
    InputDevice *pad = axis->device;
    EXPECT_EQ(pad->id, 19354);
    AxisHandle *other = open_axis(w, "GamePad.axis[0]");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->device, pad);
    close_axis(other);

    SDL_Joystick *stick = SDL_JoystickOpen(second);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    SDL_JoystickSetVirtualButton(stick, 0, 1); // not bound yet: no event
    drain();
    EXPECT_EQ(read_axis(axis), -32767);

    int id = key_id(w, "GamePad#2 button 3");
    EXPECT_EQ(id, 19354 << 16 | 3);
    SDL_JoystickSetVirtualButton(stick, 3, 1);
    SDL_JoystickUpdate();
    InputEvent e{};
    bool found = false;
    while (next_event(w, &e))
        found = found || (e.id == id && e.pressed);
    EXPECT_TRUE(found);
    EXPECT_STREQ(key_name(w, id), "GamePad#2 button 3");
    const char *const *names = axis_names(w);
    bool listed = false;
    for (int i = 0; names[i][0]; i++)
        listed = listed || strcmp(names[i], "GamePad#2 axis 1") == 0;
    EXPECT_TRUE(listed);
    close_axis(axis);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(first);
    drain();
}
