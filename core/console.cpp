// The console's input line: editing, history and scrolling the message
// lines. Running a line is ui/console_line.cpp.
#include "core/console.h"

#include <algorithm>

#include "core/datafile.h"
#include "core/fixed_keys.h"
#include "core/messages.h"

Console console;

Console::Console()
{
    input.kind = WidgetKind::text;
    input.text_insert = true;
}

namespace
{
bool is_key(int key, int fixed)
{
    // A negative fixed key counts as unassigned, so it cannot match even an equal key code.
    return fixed >= 0 && key == fixed;
}

void browse_history(int direction)
{
    Console &c = console;
    // The shown text is stored before moving, so edits to the current line or to an older entry
    // are still there on return. With history_count 3, going up from 0 visits 1 and 2, then stays
    // at 2.
    c.history[c.browse] = c.line.value;
    c.browse = std::clamp(c.browse + direction, 0, c.history_count - 1);
    set_console_input(c.history[c.browse]);
}

void edit_line(int key)
{
    console.input.text = &console.line; // the record may have been copied since
    text_item_key(console.input, key);
}

} // namespace

// The line just run becomes entry 1; the oldest falls off the end.
void remember_console_line(const std::string &text)
{
    Console &c = console;
    // Runs from the oldest down so each entry is copied before it is overwritten. At 100 entries
    // it starts at 99, whose old text is lost.
    for (int i = std::min(c.history_count, console_history_size - 1); i >= 2; i--)
        c.history[i] = c.history[i - 1];
    c.history[1] = text.substr(0, console_line_max);
    c.history[0].clear();
    c.history_count = std::min(c.history_count + 1, console_history_size);
    c.browse = 0;
    set_console_input("");
}

void set_console_input(const std::string &text)
{
    set_text(console.line, text);
    // Measured on the stored line, not the argument, so the cursor fits whatever set_text kept.
    console.input.text_cursor = (int)console.line.value.size();
}

bool console_buffer_key(int key)
{
    const FixedKeys &k = fixed_keys;
    if (is_key(key, k.enter) || is_key(key, k.keypad_enter))
        return false;
    if (is_key(key, k.up))
        browse_history(+1);
    else if (is_key(key, k.down))
        browse_history(-1);
    else if (is_key(key, k.page_up))
        console.scroll = std::min(console.scroll + 1, console_scroll_max);
    else if (is_key(key, k.page_down))
        console.scroll = std::max(console.scroll - 1, 0);
    else
        edit_line(key);
    return true;
}

std::vector<std::string> console_view_lines()
{
    std::vector<std::string> lines(console_shown_lines);
    for (int row = 0; row < console_shown_lines; row++) {
        // Message numbers count back from the newest: with scroll 0, row 0 shows message 49 and
        // row 49 message 0.
        std::string text = message_line(console.scroll + console_shown_lines - 1 - row);
        lines[row] = text.substr(0, text.find_first_of("\r\n")); // one row each
    }
    // The marker takes the place of the bottom message while the view is scrolled back.
    if (console.scroll > 0)
        lines.back() = console_scrolled_marker;
    return lines;
}

std::string console_input_text()
{
    return std::string(console_prompt) + console.line.value;
}

void close_console()
{
    if (console.sending.file)
        close_data(console.sending.file);
    // Resetting the file to null makes a second call harmless.
    console.sending = FileSend{};
}
