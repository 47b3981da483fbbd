// A console with its state, its seams and the loop's seams fresh for every
// test, the keys named as the window would name them, and the messages it
// shows collected.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/console.h"
#include "core/main_loop.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/platform.h"

class ConsoleTest : public ::testing::Test
{
  protected:
    int mark = 0; // messages.write_index when the test last looked

    void SetUp() override
    {
        close_console();
        console = Console{};
        console_seams = ConsoleSeams{};
        seams = Seams{};
        app = App{};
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
        console_seams = ConsoleSeams{};
        seams = Seams{};
        settings = Settings{};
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
