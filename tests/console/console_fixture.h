// A console with its state fresh for every test, the keys named as the
// window would name them, and the messages it shows collected; a connection
// whose items stay queued, and the free camera, for the commands to reach.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/settings.h"
#include "net/client.h"
#include "platform/platform.h"
#include "race/race.h"
#include "track/camera.h"
#include "ui/console_line.h"
#include "ui/main_loop.h"

class ConsoleTest : public ::testing::Test
{
  protected:
    int mark = 0; // messages.write_index when the test last looked

    void SetUp() override
    {
        close_console();
        console = Console{};
        seams = Seams{};
        app = App{};
        leave_server();
        settings = Settings{};
        clear_messages();
        reset_fixed_keys();
        FixedKeys &k = fixed_keys;
        k.up = key_id(nullptr, "up");
        k.down = key_id(nullptr, "down");
        k.left = key_id(nullptr, "left");
        k.right = key_id(nullptr, "right");
        k.enter = key_id(nullptr, "enter");
        k.keypad_enter = key_id(nullptr, "keypad enter");
        k.page_up = key_id(nullptr, "page up");
        k.page_down = key_id(nullptr, "page down");
        mark = messages.write_index;
    }
    void TearDown() override
    {
        close_console();
        seams = Seams{};
        settings = Settings{};
        leave_server();
        race.tick = 0;
    }

    // Online as far as the console can tell: placed in a race, every item
    // it sends kept in the outgoing queue.
    static void join_server()
    {
        client_send_seam = [](const uint8_t *, int) {};
        connection.slot = 0;
    }
    static void leave_server()
    {
        client_send_seam = nullptr;
        reset_connection();
        connection.rider_info_changed = false;
    }
    // The texts of the queued items of one type.
    static std::vector<std::string> sent(int type)
    {
        std::vector<std::string> texts;
        for (const PendingItem &p : connection.out.packets)
            if (p.item.type == type)
                texts.push_back(p.item.text);
        return texts;
    }
    static void aim_free_camera(float x, float y, float z, float yaw, float pitch)
    {
        free_camera.position[0] = x;
        free_camera.position[1] = y;
        free_camera.position[2] = z;
        free_camera.yaw = yaw;
        free_camera.pitch = pitch;
    }

    // The messages shown since the last call.
    std::vector<std::string> shown()
    {
        std::vector<std::string> lines;
        for (int i = mark; i != messages.write_index; i = (i + 1) % message_ring_size)
            lines.push_back(messages.lines[i]);
        mark = messages.write_index;
        return lines;
    }
    // Runs a line and returns what it showed.
    std::vector<std::string> run(const char *line, bool expect_handled = true)
    {
        shown();
        EXPECT_EQ(run_console_line(line), expect_handled) << line;
        return shown();
    }
    void type(const std::string &text)
    {
        for (char c : text)
            console_page_key((unsigned char)c);
    }
    void press(int key) { console_page_key(key); }
};

using Lines = std::vector<std::string>;
