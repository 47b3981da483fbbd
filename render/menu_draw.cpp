/*
 * Draws the open menu page and notes where its items, bars and texts landed in window pixels.
 * draw_menu first measures the page into a Layout counted in text lines, then switches to a text
 * mode with that many lines and draws the backdrop, the build label and the quit page, the console
 * or the items with any table below them. Measuring and drawing rely on the same gaps, scales and
 * label texts, so a change to one side needs the same change on the other. Rows grow downwards in
 * the layout and in the recorded boxes but are negated for drawing.
 */
#include "render/menu_draw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/menu.h"
#include "core/settings.h"
#include "core/version.h"
#include "net/client.h"
#include "race/race.h"
#include "race/series.h"
#include "render/console_draw.h"
#include "render/gl_caps.h"
#include "render/text.h"
#include "sim/bike.h"

namespace
{
constexpr TextColour white = {1, 1, 1, 1};
constexpr TextColour grey = {0.6f, 0.6f, 0.6f, 1};
constexpr TextColour highlight = {1, 0.85f, 0.2f, 1};
constexpr TextColour red = {1, 0.15f, 0.1f, 1};
constexpr TextColour backdrop = {0, 0, 0, 0.6f};
constexpr TextColour selected_band = {1, 1, 1, 0.15f};
constexpr TextColour bar_back = {1, 1, 1, 0.25f};
constexpr TextColour bar_fill = {0.9f, 0.75f, 0.2f, 0.9f};

// Columns of one item: label from `label_x`, value from `value_x` to
// `value_end`, a note after it.
struct Columns {
    // measure_column fills these from an x of 0; page_layout then shifts them to the column's
    // place on the screen.
    float label_x = 0, value_x = 0, value_end = 0;
};

// Where a page's items go, in text lines. The columns are as wide as the
// widest text they hold; a page too wide for the window gets more (and so
// smaller) lines.
struct Layout {
    float lines;     // text lines on the screen height
    float width;     // the frame's width in lines
    float pixels;    // window pixels per line
    float first_row; // the row of the first item
    Columns columns[2];
};

constexpr float bar_width = 6; // a number's bar, in lines
// Scale of items marked small. measure_column and draw_item both apply it, so the measured width
// fits the drawn one.
constexpr float small_print = 0.75f;

// Any column number other than 1 falls back to the left column, which keeps the index within the
// array.
Columns item_columns(const Layout &l, int column)
{
    return l.columns[column == 1 ? 1 : 0];
}

// Turns lines into window pixels measured from the top left: at 20 pixels per line, row 5 covers
// 100 to 120.
MenuRect pixel_rect(const Layout &l, float x0, float row, float x1, float rows = 1)
{
    return {x0 * l.pixels, row * l.pixels, x1 * l.pixels, (row + rows) * l.pixels, true};
}

// Empty texts leave no box.
void record_box(const Layout &l, float x0, float row, float x1, float rows, const std::string &text)
{
    if (!text.empty())
        menu_text_boxes.push_back({x0 * l.pixels, row * l.pixels, x1 * l.pixels, (row + rows) * l.pixels, text});
}

// Text at a row, shadowed, with its box kept for the layout checks.
void draw_boxed(const Layout &l, float x, float row, TextColour colour, const std::string &text)
{
    draw_text_shadow(x, -row, colour, text.c_str());
    record_box(l, x, row, x + current_text_width(text.c_str()), 1, text);
}

// Shrinks the text when the wanted scale would leave less than half a line at either side. In a
// frame 40 wide, a text of width 30 asked for at scale 2 gets 39 / 30 = 1.3 and starts at 0.5. The
// lower bound on w covers an empty text.
void draw_centred_boxed(const Layout &l, float row, float scale, TextColour colour, const std::string &text)
{
    float w = current_text_width(text.c_str());
    scale = std::min(scale, (l.width - 1) / std::max(w, 1e-3f));
    float x = (l.width - w * scale) / 2;
    // The position and scale go into the matrix and the text is drawn at the origin, so the shadow
    // shrinks with the letters.
    glPushMatrix();
    glTranslatef(x, -row, 0);
    glScalef(scale, scale, 1);
    draw_text_shadow(0, 0, colour, text.c_str());
    glPopMatrix();
    record_box(l, x, row, x + w * scale, scale, text);
}

// Rows of the items: the right-hand column sits beside the last items of
// the left one.
std::vector<float> item_rows(const std::vector<MenuItem> &items, float first_row)
{
    std::vector<float> rows(items.size());
    int right = (int)std::count_if(items.begin(), items.end(), [](const MenuItem &i) { return i.column == 1; });
    float row = first_row;
    int first_right = -1;
    for (int i = 0; i < (int)items.size(); i++) {
        if (items[i].column == 0) {
            rows[i] = row++;
            continue;
        }
        if (first_right < 0)
            first_right = i;
        // Index of the left item to share a row with, assuming the right-hand items follow the
        // left ones. With six left items and two right ones, items 6 and 7 get 4 and 5. When there
        // are more right items than left, the index starts below 0 and those items take new rows.
        int beside = first_right - right + (i - first_right);
        rows[i] = beside >= 0 ? rows[beside] : row++;
    }
    return rows;
}

// ---- The series screen: heading and table under the items ----

constexpr TextColour player_blue = {0.75f, 0.75f, 1, 1};
constexpr TextColour row_shade = {1, 1, 1, 0.08f};

// Null when the selection is outside the list, so callers must check. The pointer goes into
// series_state.list and holds only while that list is unchanged.
const Series *shown_series()
{
    int i = series_state.selected;
    return i >= 0 && i < (int)series_state.list.size() ? &series_state.list[i] : nullptr;
}

// The heading and its gap, then per section a header row, a row per rider
// and a blank line.
float series_table_lines()
{
    const Series *s = shown_series();
    if (!s)
        return 0;
    // Rounds up: 12 rounds at 5 to a section would need (12 + 4) / 5 = 3. At least one section is
    // counted, matching the loop in draw_series_screen, which draws a table even for a series
    // without rounds.
    int sections = std::max(1, (series_round_count(*s) + series_rounds_per_section - 1) / series_rounds_per_section);
    return 2 + sections * (s->rider_count + 3);
}

// The first column is the rider's number, the last his total, and those between come from cells
// shifted by one. The total is made on the spot, so the caller lends a string for the returned
// reference to point to; the next call for a total overwrites it.
const std::string &series_cell(const SeriesTable &t, const SeriesTableRow &r, size_t column, std::string &total)
{
    if (column == 0)
        return r.number;
    if (column + 1 < t.header.size())
        return r.cells[column - 1];
    total = std::to_string(r.total);
    return total;
}

// Columns as wide as their widest text; a section wider than the frame is
// drawn smaller. Returns the row after it.
float draw_series_section(const Layout &l, const SeriesTable &t, float row)
{
    // Running left edges: x[c] is where column c starts, and the extra last entry is the width of
    // the whole section.
    std::vector<float> x(t.header.size() + 1, 0);
    std::string total;
    for (size_t c = 0; c < t.header.size(); c++) {
        float w = current_text_width(t.header[c].c_str());
        for (const SeriesTableRow &r : t.rows)
            w = std::max(w, current_text_width(series_cell(t, r, c, total).c_str()));
        x[c + 1] = x[c] + w + 1.5f;
    }
    // Never enlarges, and leaves a line free at each side of the frame.
    float scale = std::min(1.0f, (l.width - 2) / x.back());
    glPushMatrix();
    glTranslatef((l.width - x.back() * scale) / 2, -row, 0);
    glScalef(scale, scale, 1);
    for (size_t c = 0; c < t.header.size(); c++)
        draw_text_shadow(x[c], 0, grey, t.header[c].c_str());
    for (size_t i = 0; i < t.rows.size(); i++) {
        float y = -1.0f - (float)i;
        // Every second row gets a faint band, drawn before its texts so that it lies behind them.
        if (i % 2 == 1)
            fill_rect(row_shade, -0.5f, y, x.back(), y - 1);
        TextColour colour = t.rows[i].player ? player_blue : white;
        for (size_t c = 0; c < t.header.size(); c++)
            draw_text_shadow(x[c], y, colour, series_cell(t, t.rows[i], c, total).c_str());
    }
    glPopMatrix();
    // Header, riders and one blank line, times the scale, because a shrunken section also takes
    // less height.
    return row + (float)(t.rows.size() + 2) * scale;
}

void draw_series_screen(const Layout &l, float row)
{
    const Series *s = shown_series();
    if (!s)
        return;
    draw_text_centred(0, l.width, -row, white, series_heading(*s).c_str());
    row += 2;
    int rounds = series_round_count(*s);
    // The first section is drawn even with 0 rounds; each pass starts where the previous section
    // ended.
    for (int first = 0; first == 0 || first < rounds; first += series_rounds_per_section)
        row = draw_series_section(l, series_standings(*s, first), row);
}

// Measuring the whole list keeps the column still while the player steps through the choices.
float widest_choice(const ChoiceSetting &c)
{
    if (c.choices.size() > 64) // long lists (tracks, bikes): the one shown
        return current_text_width(choice_text(c).c_str());
    float w = 0;
    for (const std::string &t : c.choices)
        w = std::max(w, current_text_width(t.c_str()));
    return w;
}

float value_width(const MenuItem &item)
{
    switch (item.kind) {
    case WidgetKind::choice:
        return widest_choice(*item.choice);
    case WidgetKind::number: {
        // Copies set to the two ends of the range, so the real setting is untouched. Counting
        // their texts keeps the column from moving as the value changes.
        NumberSetting low = *item.number, high = *item.number;
        low.value = low.min, high.value = high.max;
        float text =
            std::max({current_text_width(number_text(*item.number).c_str()),
                      current_text_width(number_text(low).c_str()), current_text_width(number_text(high).c_str())});
        // The bar and the half-line gap must agree with the number case of draw_value.
        return bar_width + 0.5f + text;
    }
    case WidgetKind::text:
        // Room for the cursor is counted even when the item is not selected, so selecting it does
        // not widen the column.
        return current_text_width((item.text->value + "_").c_str());
    case WidgetKind::binding:
        // Leaves room for the key prompt as well as for the current binding.
        return std::max(current_text_width(binding_text(*item.binding).c_str()), current_text_width("<<PRESS A KEY>>"));
    default:
        return 0;
    }
}

// Must list the same kinds that value_width and draw_value handle; the others are measured as
// using the whole row.
bool has_value(const MenuItem &item)
{
    return item.kind == WidgetKind::choice || item.kind == WidgetKind::number || item.kind == WidgetKind::text ||
           item.kind == WidgetKind::binding;
}

// A plain label carries its note inside its own text, which is why draw_item does not draw a note
// for that kind again.
std::string label_text(const MenuItem &item)
{
    std::string label = item.label;
    if (item.kind == WidgetKind::label && item.note)
        label += item.note();
    return label;
}

// Widths of one column, from its own x = 0; returns the column's full width.
float measure_column(const MenuPage &page, int column, Columns *c)
{
    float label = 0, value = 0, note = 0, spanning = 0;
    for (const MenuItem &item : page.items) {
        if (item.column != column || item.empty)
            continue;
        float w = current_text_width(label_text(item).c_str());
        if (item.small) {
            spanning = std::max(spanning, w * small_print);
            continue;
        }
        // Without this split, one long button would push the values of the whole column to the
        // right.
        if (!has_value(item)) {
            spanning = std::max(spanning, w); // buttons and lines use the whole row
            continue;
        }
        label = std::max(label, w);
        value = std::max(value, value_width(item));
        if (item.note)
            note = std::max(note, current_text_width(item.note().c_str()));
    }
    c->label_x = 0;
    // A label width of 10, values of 8 and a note of 4 put the values at 11.5, their end at 19.5
    // and the column's end at 24.25. The 0.75 before the note must match draw_item.
    c->value_x = label > 0 ? label + 1.5f : spanning; // no values: labels only
    c->value_end = c->value_x + value;
    float end = c->value_end + (note > 0 ? 0.75f + note : 0);
    return std::max(end, spanning);
}

// ---- The Multiplayer page: the riders of the race on the server ----

struct SlotRow {
    // In the order of the headings in draw_slot_table.
    std::string cells[5];
    bool player;
};

// Empty unless the client is placed or racing, and then no table is drawn. The player's own ping
// and name come from local state, not from the riders table, so his row needs no known entry
// there.
std::vector<SlotRow> slot_rows()
{
    std::vector<SlotRow> rows;
    if (connection.state != conn_placed && connection.state != conn_racing)
        return rows;
    for (int s = 0; s < slot_count; s++) {
        const Bike *bike = slot_bike(s);
        bool local = s == connection.slot;
        if (!bike || (!local && !connection.riders[s].known))
            continue;
        int ping = local ? connection.ping : connection.riders[s].ping;
        std::string name = local ? settings.setup.name.value : connection.riders[s].info.name;
        // A std::string must not be built from a null pointer, so a missing model name becomes an
        // empty cell.
        const char *model = bike->model.model_name ? bike->model.model_name : "";
        // Ping is held in ticks of 1/128 s: 13 ticks show as 101 ms.
        rows.push_back({{std::to_string(s), std::to_string(ping * 1000 / 128), bike->resources.number, model, name}, local});
    }
    return rows;
}

void draw_slot_table(const Layout &l, float row)
{
    std::vector<SlotRow> rows = slot_rows();
    if (rows.empty())
        return;
    static const char *const heads[5] = {"Slot", "Ping", "No.", "Bike", "Name"};
    // One entry more than there are columns; the last holds the table's width, used to centre it.
    std::vector<float> x(6, 0);
    for (int c = 0; c < 5; c++) {
        float w = current_text_width(heads[c]);
        for (const SlotRow &r : rows)
            w = std::max(w, current_text_width(r.cells[c].c_str()));
        x[c + 1] = x[c] + w + 1.5f;
    }
    float x0 = (l.width - x.back()) / 2;
    for (int c = 0; c < 5; c++)
        draw_text_shadow(x0 + x[c], -row, grey, heads[c]);
    for (size_t i = 0; i < rows.size(); i++) {
        float y = -row - 1.0f - (float)i;
        if (i % 2 == 1)
            fill_rect(row_shade, x0 - 0.5f, y, x0 + x.back(), y - 1);
        for (int c = 0; c < 5; c++)
            draw_text_shadow(x0 + x[c], y, rows[i].player ? player_blue : white, rows[i].cells[c].c_str());
    }
}

// Measures with the selected font, so draw_menu has to select it first. Widths in lines do not
// depend on the window, which lets the line count be worked out from them afterwards.
Layout page_layout(const MenuPage &page, int width, int height)
{
    Layout l{};
    bool two = std::any_of(page.items.begin(), page.items.end(), [](const MenuItem &i) { return i.column == 1; });
    std::vector<float> rows = item_rows(page.items, 0);
    // The highest row is searched for, because the last item may sit beside an earlier one.
    float used = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end()) + 1;
    float table = page.number == menu_series_screen ? series_table_lines() : 0;
    float aspect = (float)width / (float)std::max(height, 1);
    float left = measure_column(page, 0, &l.columns[0]);
    float right = two ? measure_column(page, 1, &l.columns[1]) : 0;
    constexpr float gap = 2;
    float block = two ? left + gap + right : left;
    // Doubled because draw_title draws at scale 2.
    float title = 2 * current_text_width(page.title.c_str());
    float needed = std::max(block, title) + 2; // a line's margin on each side
    if (page.number == menu_multiplayer)
        table = static_cast<float>(slot_rows().size() + 2);
    // The largest of three needs: 24 lines, the page's height, and its width turned into lines. A
    // block needing 48 in a 960 by 600 window (aspect 1.6) asks for 30 lines, so the frame is 48
    // wide with 20 pixels to a line.
    l.lines = std::max({24.0f, used + 8 + table, needed / aspect});
    l.first_row = 5;
    l.width = l.lines * aspect;
    l.pixels = (float)height / l.lines;
    // Normally 14% in from the left, but a wide block moves left until it is centred, and never
    // closer than one line. In a frame of 48, a block of 20 starts at 6.72 and one of 40 at 4.
    float start = std::max(1.0f, std::min(l.width * 0.14f, (l.width - block) / 2));
    for (int c = 0; c < 2; c++) {
        float x = c == 0 ? start : start + left + gap;
        Columns &col = l.columns[c];
        col.label_x += x, col.value_x += x, col.value_end += x;
    }
    return l;
}

void draw_bar(const Layout &l, MenuItem &item, float x0, float x1, float row)
{
    const NumberSetting &s = *item.number;
    // The share of the range that is filled: 20 between 10 and 50 gives 0.25. A range without
    // extent shows an empty bar instead of dividing by zero.
    float fraction = s.max > s.min ? (float)((s.value - s.min) / (s.max - s.min)) : 0;
    float top = -row - 0.25f, bottom = -row - 0.8f;
    fill_rect(bar_back, x0, top, x1, bottom);
    fill_rect(bar_fill, x0, top, x0 + (x1 - x0) * fraction, bottom);
    // Kept in the item at full row height, taller than the bar that is drawn.
    item.bar = pixel_rect(l, x0, row, x1);
}

std::string text_with_cursor(const MenuItem &item, bool selected)
{
    const std::string &v = item.text->value;
    if (!selected)
        return v;
    // Clamped because substr throws when it starts past the end. With the cursor at 1, "abc" shows
    // as "a_bc".
    size_t at = std::min((size_t)item.text_cursor, v.size());
    return v.substr(0, at) + "_" + v.substr(at);
}

void draw_value(const Layout &l, MenuItem &item, const Columns &c, float row, TextColour colour, bool selected)
{
    switch (item.kind) {
    case WidgetKind::choice:
        draw_boxed(l, c.value_x, row, colour, choice_text(*item.choice));
        break;
    case WidgetKind::number: {
        float bar_end = c.value_x + bar_width;
        draw_bar(l, item, c.value_x, bar_end, row);
        draw_boxed(l, bar_end + 0.5f, row, colour, number_text(*item.number));
        break;
    }
    case WidgetKind::text:
        draw_boxed(l, c.value_x, row, colour, text_with_cursor(item, selected));
        break;
    case WidgetKind::binding:
        draw_boxed(l, c.value_x, row, colour, binding_text(*item.binding));
        break;
    default:
        break;
    }
}

// Writes the item's rectangle back into the page as it draws, which is why the item is not const.
void draw_item(const Layout &l, MenuItem &item, float row, bool selected)
{
    Columns c = item_columns(l, item.column);
    // Set before the empty test, so an empty item also gets a fresh rectangle.
    item.rect =
        pixel_rect(l, c.label_x, row, std::max(c.value_end, c.label_x + current_text_width(item.label.c_str())));
    if (item.empty)
        return;
    // A warning keeps its red even when selected; the band behind it still shows the selection.
    TextColour colour = item.warning ? red : selected ? highlight : white;
    if (selected)
        fill_rect(selected_band, c.label_x - 0.5f, -row, c.value_end + 0.5f, -row - 1);
    std::string label = label_text(item);
    // Small items are always grey and end here, without value or note.
    if (item.small) {
        glPushMatrix();
        glTranslatef(c.label_x, -row, 0);
        glScalef(small_print, small_print, 1);
        draw_text_shadow(0, 0, grey, label.c_str());
        glPopMatrix();
        record_box(l, c.label_x, row, c.label_x + current_text_width(label.c_str()) * small_print, small_print, label);
        return;
    }
    draw_boxed(l, c.label_x, row, colour, label);
    draw_value(l, item, c, row, colour, selected);
    if (item.kind != WidgetKind::label && item.note) {
        std::string note = item.note();
        if (!note.empty())
            draw_boxed(l, c.value_end + 0.75f, row, grey, note);
    }
}

void draw_title(const Layout &l, const std::string &title)
{
    // Scale 2 from row 1.5 ends at 3.5, clear of the first item at row 5.
    draw_centred_boxed(l, 1.5f, 2, white, title);
}

// Visible while the game clock is below 9 s, gone at 10 s.
void draw_disclaimer(const Layout &l)
{
    // Clamping gives full strength up to 9 s, then a fade: 9.25 s gives 0.75.
    float alpha = (float)std::clamp(10 - app.game_clock, 0.0, 1.0);
    if (alpha <= 0)
        return;
    TextColour c = {1, 1, 1, alpha};
    // One size for both lines, small enough for the longer one.
    const char *first = "Although this software depicts real objects and places, it is not";
    float scale = std::min(1.0f, (l.width - 2) / current_text_width(first));
    draw_centred_boxed(l, l.lines - 5, scale, c, first);
    draw_centred_boxed(l, l.lines - 4, scale, c, "endorsed by or affiliated with any of the subjects depicted.");
}

void draw_quit_page(const Layout &l)
{
    draw_centred_boxed(l, l.lines / 2 - 4, 3, white, "Trialto");
    draw_centred_boxed(l, l.lines / 2, 1, white, "Press any key to exit or ESC to keep playing");
    bool modified = menu.track_modified;
    // A half-second cycle, lit in its second half: a clock of 3.1 gives 0.2 and is dark, 3.3 gives
    // 0.6 and is lit.
    bool blink_on = std::fmod(app.game_clock * 2, 1.0) > 0.5;
    if (modified && blink_on)
        draw_centred_boxed(l, l.lines / 2 + 2, 1, red, "Track has been modified since last save!  Think about it!!!");
}

// Right-aligned, half a line in from the frame's edge.
void draw_build_label(const Layout &l)
{
    float w = current_text_width(program_version());
    draw_text_shadow(l.width - 0.5f - w, -(l.lines - 1.2f), grey, program_version());
    record_box(l, l.width - 0.5f - w, l.lines - 1.2f, l.width - 0.5f, 1, program_version());
}
} // namespace

// Holds the boxes of the last menu drawn; an early return from draw_menu leaves them as they were.
std::vector<MenuTextBox> menu_text_boxes;

void draw_menu(int width, int height)
{
    if (app.menu_page < 0 || width <= 0 || height <= 0)
        return;
    // A reference, not a copy: draw_item stores rectangles in these items.
    MenuPage &page = menu.page;
    menu_text_boxes.clear();
    begin_overlay(width, height, (float)settings.fov.value);
    // Has to come before page_layout, since text widths depend on the selected font.
    select_font(font_text);
    Layout l = page_layout(page, width, height);
    text_mode(l.lines);
    bool console = app.menu_page == menu_console;
    fill_rect(console ? TextColour{0, 0, 0, 0.75f} : backdrop, 0, 0, l.width, -l.lines);
    draw_build_label(l);
    if (app.menu_page == menu_quit) {
        draw_quit_page(l);
    } else if (console) {
        draw_console_page();
    } else {
        draw_title(l, page.title);
        // The same row rule that page_layout counted with, now starting at the first item's row.
        std::vector<float> rows = item_rows(page.items, l.first_row);
        for (int i = 0; i < (int)page.items.size(); i++)
            draw_item(l, page.items[i], rows[i], i == menu.selected);
        // rows.back() is the row of the last item itself, so adding 2 leaves one blank line before
        // the table.
        if (app.menu_page == menu_series_screen)
            draw_series_screen(l, (rows.empty() ? l.first_row : rows.back()) + 2);
        if (app.menu_page == menu_multiplayer)
            draw_slot_table(l, (rows.empty() ? l.first_row : rows.back()) + 2);
        if (app.menu_page == menu_main)
            draw_disclaimer(l);
    }
    end_overlay();
}
