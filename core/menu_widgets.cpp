// Navigation and the widgets' own keys: buttons, choices with their typed
// search, numbers with their bar, text fields and bindings.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/fixed_keys.h"
#include "core/menu.h"
#include "core/settings.h"

Menu menu;

namespace
{
// How far beyond either end of its bar a click still sets a number, in pixels.
constexpr float bar_margin = 15;

// Backspace (8), tab (9) and delete (127) lie outside this range, so the widgets can give them
// meanings of their own.
bool is_printable(int key)
{
    return key >= 32 && key <= 126;
}

bool is_enter(int key)
{
    return (key == fixed_keys.enter && key >= 0) || (key == fixed_keys.keypad_enter && key >= 0);
}

bool is_click(int key)
{
    return key == fixed_keys.cursor_left && key >= 0;
}

// An unbound fixed key is -1; without the test for it, a key of -1 would match every unbound one.
bool is_key(int key, int fixed)
{
    return fixed >= 0 && key == fixed;
}

bool pointer_inside(const MenuRect &r)
{
    return rect_contains(r, menu.pointer_x, menu.pointer_y);
}

bool selectable(const MenuItem &item)
{
    return !item.empty && item.kind != WidgetKind::label;
}

// The next selectable item from `from` in `direction`, or `from` at the ends.
int next_selectable(int from, int direction)
{
    const auto &items = menu.page.items;
    // The direction must not be 0, or an unselectable start would be tested forever.
    for (int i = from + direction; i >= 0 && i < (int)items.size(); i += direction)
        if (selectable(items[i]))
            return i;
    return from;
}

void changed(MenuItem &item)
{
    if (item.action)
        item.action();
}

bool contains_ignoring_case(const std::string &text, const std::string &part)
{
    // An empty search part matches any text. The casts matter because tolower is undefined for
    // negative char values other than EOF.
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
    return it != text.end();
}

// The first entry from `from` on (wrapping) that holds the search text.
bool search_choice(ChoiceSetting &s, int from)
{
    int n = (int)s.choices.size();
    for (int k = 0; k < n; k++) {
        // The second modulo brings a negative start into range: from -1 with 5 entries the order
        // is 4, 0, 1, 2, 3. An empty list never gets here, so n is not 0.
        int i = ((from + k) % n + n) % n;
        if (contains_ignoring_case(s.choices[i], menu.search)) {
            s.index = i;
            return true;
        }
    }
    return false;
}

// The search text belongs to one list, told apart by its address; a key on another choice starts
// with an empty text.
void use_search_list(const ChoiceSetting *s)
{
    if (menu.search_list != s)
        menu.search.clear();
    menu.search_list = s;
}

void choice_key(MenuItem &item, int key)
{
    ChoiceSetting &s = *item.choice;
    use_search_list(&s);
    bool forward = is_key(key, fixed_keys.right) || is_enter(key) || (is_click(key) && pointer_inside(item.rect));
    // This comes before the stepping below because "enter" and a click also count as forward;
    // "left" and "right" still step a choice that has a choose page.
    if (item.choose && (is_enter(key) || (is_click(key) && pointer_inside(item.rect)))) {
        menu.search.clear();
        item.choose();
        return;
    }
    if (is_key(key, fixed_keys.left) || forward) {
        menu.search.clear();
        step_choice(s, forward ? 1 : -1);
        changed(item);
    } else if (key == 8) {
        menu.search.clear();
    } else if (key == '\t' || is_printable(key)) {
        // A typed character searches from the current entry, so the choice stays put while it
        // still matches. Tab keeps the text and starts one entry further, so repeated tabs walk
        // through the matches. A character that finds nothing stays in the text until that is
        // cleared.
        if (key != '\t')
            menu.search += (char)key;
        if (!menu.search.empty() && search_choice(s, key == '\t' ? s.index + 1 : s.index))
            changed(item);
    }
}

// A click or drag on the bar (or just beyond its ends) sets the nearest step.
bool set_number_from_pointer(NumberSetting &s, const MenuRect &bar)
{
    float x = menu.pointer_x, y = menu.pointer_y;
    if (!bar.valid || bar.x1 <= bar.x0 || y < bar.y0 || y > bar.y1)
        return false;
    if (x < bar.x0 - bar_margin || x > bar.x1 + bar_margin || s.step <= 0)
        return false;
    // On a bar from 100 to 300 with values 0 to 10 in steps of 0.5, a pointer at 172 gives 7.2
    // steps, rounded to 7, so 3.5. The checks above keep both divisors above zero.
    double n = std::round((x - bar.x0) / (bar.x1 - bar.x0) * (s.max - s.min) / s.step);
    set_number(s, s.min + n * s.step);
    return true;
}

void number_key(MenuItem &item, int key)
{
    NumberSetting &s = *item.number;
    double before = s.value;
    if (is_key(key, fixed_keys.left))
        set_number(s, s.value - s.step);
    else if (is_key(key, fixed_keys.right))
        set_number(s, s.value + s.step);
    else if (is_click(key) || key == menu_drag_key)
        set_number_from_pointer(s, item.bar);
    // Comparing with the value from before keeps the action from running when the key or click
    // left the number as it was.
    if (s.value != before)
        changed(item);
}

void history_step(MenuItem &item, int direction);

void text_key(MenuItem &item, int key)
{
    std::string &v = item.text->value;
    int &cur = item.text_cursor;
    // The cursor is kept apart from the text, which can be replaced by a shorter one; it must lie
    // within the text before it serves as an index below.
    cur = std::clamp(cur, 0, (int)v.size());
    if (is_key(key, fixed_keys.left)) {
        cur = std::max(cur - 1, 0);
    } else if (is_key(key, fixed_keys.right)) {
        cur = std::min(cur + 1, (int)v.size());
    } else if (is_key(key, fixed_keys.page_up) || is_key(key, fixed_keys.page_down)) {
        history_step(item, is_key(key, fixed_keys.page_up) ? 1 : -1);
    } else if (key == 8) {
        if (cur > 0) {
            v.erase(cur - 1, 1);
            cur--;
            changed(item);
        }
    } else if (key == 127) {
        if (cur < (int)v.size()) {
            v.erase(cur, 1);
            changed(item);
        }
    } else if (is_printable(key) && cur < (int)item.text->max_length) {
        // Overwriting at the end has no character to replace, so it inserts too. With a maximum of
        // 5, "abcde" and the cursor at 1, inserting X gives "aXbcde", cut to "aXbcd", with the
        // cursor at 2.
        if (item.text_insert || cur >= (int)v.size())
            v.insert(v.begin() + cur, (char)key);
        else
            v[cur] = (char)key;
        if (v.size() > item.text->max_length)
            v.resize(item.text->max_length); // the last character falls off
        cur++;
        changed(item);
    }
}

// The server history, newest first: "page up" steps to older entries and
// copies the entry into the field. Position -1 is the field as typed.
int history_position = -1;

void history_step(MenuItem &item, int direction)
{
    if (item.text != &settings.server_name)
        return;
    int next = history_position + direction;
    // The position moves only when there is an entry to show: "page down" at position 0 would give
    // -1 and does nothing.
    if (next < 0 || next >= server_history_count || settings.server_name_hist[next].empty())
        return;
    history_position = next;
    set_text(*item.text, settings.server_name_hist[next]);
    item.text_cursor = (int)item.text->value.size();
}

void item_key(MenuItem &item, int key)
{
    // Only the button and the binding use this; choices and numbers get the raw key and test the
    // pointer themselves, a number against its bar.
    bool clicked = is_click(key) && pointer_inside(item.rect);
    switch (item.kind) {
    case WidgetKind::button:
        if ((is_enter(key) || key == ' ' || clicked) && item.action)
            item.action();
        break;
    case WidgetKind::choice:
        choice_key(item, key);
        break;
    case WidgetKind::number:
        number_key(item, key);
        break;
    case WidgetKind::text:
        text_key(item, key);
        break;
    case WidgetKind::binding:
        if (is_enter(key) || clicked)
            start_capture(item.binding);
        break;
    case WidgetKind::label:
        break;
    }
}

// The item under the pointer, or -1.
int item_at_pointer()
{
    const auto &items = menu.page.items;
    for (int i = 0; i < (int)items.size(); i++)
        if (selectable(items[i]) && pointer_inside(items[i].rect))
            return i;
    return -1;
}
} // namespace

void text_item_key(MenuItem &item, int key)
{
    text_key(item, key);
}

bool rect_contains(const MenuRect &r, float x, float y)
{
    // The valid flag keeps an item without a drawn place from being hit; the edges count as
    // inside.
    return r.valid && x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

void step_choice(ChoiceSetting &s, int direction)
{
    int n = (int)s.choices.size();
    if (n == 0)
        return;
    // Adding n before the second modulo wraps backwards steps: index 0 of 4 stepped by -1 gives
    // -1, then 3.
    s.index = ((s.index + direction) % n + n) % n;
}

std::string number_text(const NumberSetting &s)
{
    char text[64];
    // Whole numbers avoid "%g", which would write 2000000 as "2e+06".
    if (s.step == std::floor(s.step) && s.value == std::floor(s.value))
        snprintf(text, sizeof text, "%.0f", s.value);
    else
        snprintf(text, sizeof text, "%g", s.value);
    return text;
}

std::string binding_text(const InputBinding &b)
{
    // The binding is recognised by its address, so a copy of it would show its old input during a
    // capture.
    if (menu.capture.binding == &b)
        return "<<PRESS A KEY>>";
    if (b.axis_name) {
        char text[1100];
        // The name is cut at 1000 characters so that the direction still fits. An axis captured
        // from 0 to -1 has a maximum of -0.9375 and reads "(Negative)".
        snprintf(text, sizeof text, "%.1000s %s", b.axis_name, b.axis_max >= 0 ? "(Positive)" : "(Negative)");
        return text;
    }
    if (b.key_name)
        return b.key_name;
    return "None";
}

void set_menu_pointer(float x, float y)
{
    menu.pointer_x = x;
    menu.pointer_y = y;
}

void select_item_at_pointer(float x, float y)
{
    // The position must be stored first, as the item lookup reads it from the menu.
    set_menu_pointer(x, y);
    int i = item_at_pointer();
    if (i >= 0)
        menu.selected = i;
}

void menu_items_key(int key)
{
    auto &items = menu.page.items;
    if (items.empty())
        return;
    if (is_key(key, fixed_keys.down) || is_key(key, fixed_keys.up)) {
        menu.selected = next_selectable(menu.selected, is_key(key, fixed_keys.down) ? 1 : -1);
        return;
    }
    // A click acts on the item under the pointer, not on the one selected before; over a label, a
    // blank row or no item it does nothing.
    if (is_click(key)) {
        int i = item_at_pointer();
        if (i < 0)
            return;
        menu.selected = i;
    }
    // The selection may come from a longer page, so it is brought into range before it is used as
    // an index.
    menu.selected = std::clamp(menu.selected, 0, (int)items.size() - 1);
    item_key(items[menu.selected], key);
}
