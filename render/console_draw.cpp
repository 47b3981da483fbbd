/*
 * Draws the console's message lines from the top down, then the input line below them with an
 * underscore at the cursor.
 */
#include "render/console_draw.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/console.h"
#include "render/text.h"

namespace
{
constexpr TextColour message_grey = {0.75f, 0.75f, 0.75f, 1};
constexpr TextColour input_white = {1, 1, 1, 1};
constexpr float left_margin = 0.5f;
// Message rows start at 0.5, so one row stays blank above the input.
constexpr float input_row = console_shown_lines + 1.5f;

void draw_input_line()
{
    std::string text = console_input_text();
    draw_text_shadow(left_margin, -input_row, input_white, text.c_str(), text_no_escapes);
    // The cursor counts from the end of the prompt; values below 0 or past the text are clamped to
    // its ends.
    size_t cursor = std::strlen(console_prompt) + (size_t)std::max(console.input.text_cursor, 0);
    std::string before = text.substr(0, std::min(cursor, text.size()));
    float x = left_margin + current_text_width(before.c_str(), text_no_escapes);
    draw_text(x, -input_row, input_white, "_", text_no_escapes);
}
} // namespace

void draw_console_page()
{
    text_mode(console_text_lines);
    std::vector<std::string> lines = console_view_lines();
    for (int row = 0; row < (int)lines.size(); row++)
        draw_text(left_margin, -(row + 0.5f), message_grey, lines[row].c_str());
    draw_input_line();
}
