// The input line: editing keys, the history of lines run, scrolling the
// message lines, and chat with its two-second spam guard.
#include "console_fixture.h"

TEST_F(ConsoleTest, EditingKeysWorkOnTheLineAtTheCursor)
{
    type("/fov 9");
    press(fixed_keys.left);
    press(8); // backspace: the blank before the 9
    type("5");
    EXPECT_EQ(console.line.value, "/fov59");
    press(127); // delete: the 9 at the cursor
    EXPECT_EQ(console.line.value, "/fov5");
    EXPECT_EQ(console_input_text(), "> /fov5");
    type(std::string(200, 'x'));
    EXPECT_EQ(console.line.value.size(), (size_t)console_line_max);
}

TEST_F(ConsoleTest, HandledLinesGoIntoTheHistoryNewestFirst)
{
    type("/togglefps");
    press(fixed_keys.enter);
    type("/toggletime");
    press(fixed_keys.keypad_enter);
    EXPECT_EQ(console.line.value, "");
    EXPECT_EQ(console.history_count, 3);
    EXPECT_EQ(console.history[1], "/toggletime");
    EXPECT_EQ(console.history[2], "/togglefps");

    type("/half");
    press(fixed_keys.up);
    EXPECT_EQ(console.line.value, "/toggletime");
    press(fixed_keys.up);
    press(fixed_keys.up); // stops at the oldest
    EXPECT_EQ(console.line.value, "/togglefps");
    EXPECT_EQ(console.input.text_cursor, 10);
    press(fixed_keys.down);
    press(fixed_keys.down);
    EXPECT_EQ(console.line.value, "/half"); // the line being edited came back
    press(fixed_keys.down);
    EXPECT_EQ(console.browse, 0);

    // A line that is not handled stays as typed and is not remembered.
    set_console_input("/nosuchcommand");
    press(fixed_keys.enter);
    EXPECT_EQ(console.line.value, "/nosuchcommand");
    EXPECT_EQ(console.history_count, 3);
}

TEST_F(ConsoleTest, HistoryKeepsTheNewestNinetyNineLines)
{
    for (int i = 0; i < 150; i++) {
        set_console_input("/bbopt " + std::to_string(i));
        press(fixed_keys.enter);
    }
    EXPECT_EQ(console.history_count, console_history_size);
    EXPECT_EQ(console.history[1], "/bbopt 149");
    EXPECT_EQ(console.history[99], "/bbopt 51");
}

TEST_F(ConsoleTest, PageKeysScrollTheMessageLinesWithinTheRing)
{
    for (int i = 0; i < 60; i++)
        show_message("line %d", i);
    Lines view = console_view_lines();
    ASSERT_EQ(view.size(), (size_t)console_shown_lines);
    EXPECT_EQ(view.front(), "line 10");
    EXPECT_EQ(view.back(), "line 59");

    press(fixed_keys.page_up);
    press(fixed_keys.page_up);
    view = console_view_lines();
    EXPECT_EQ(view.front(), "line 8");
    EXPECT_EQ(view[console_shown_lines - 2], "line 56");
    EXPECT_EQ(view.back(), console_scrolled_marker);

    for (int i = 0; i < 5; i++)
        press(fixed_keys.page_down);
    EXPECT_EQ(console.scroll, 0);
    for (int i = 0; i < 1200; i++)
        press(fixed_keys.page_up);
    EXPECT_EQ(console.scroll, console_scroll_max);

    console.scroll = 0;
    show_message("%f\n", 1.5); // a line ending in a newline takes one row
    EXPECT_EQ(console_view_lines().back(), "1.500000");
}

TEST_F(ConsoleTest, ChatWaitsTwoSecondsBetweenLines)
{
    app.game_clock = 10;

    EXPECT_EQ(run("hello"), (Lines{"Not connected to server"}));
    join_server();
    app.game_clock = 11.5;
    type("again");
    press(fixed_keys.enter);
    EXPECT_EQ(shown(), (Lines{"No one likes a spammer"}));
    EXPECT_EQ(console.line.value, "again"); // kept for a later try
    app.game_clock = 12.0;
    press(fixed_keys.enter);
    EXPECT_EQ(shown(), (Lines{"No one likes a spammer"})); // exactly 2 s is still too soon
    app.game_clock = 12.01;
    press(fixed_keys.enter);
    EXPECT_EQ(shown(), Lines{});
    EXPECT_EQ(sent(item_text), (Lines{"again"}));
    EXPECT_EQ(console.line.value, "");
    EXPECT_EQ(console.history[1], "again");
}
