// The kinds of setting the menus show and edit: a clamped number, a choice
// out of a fixed list of texts, and a length-limited text. Each is declared
// once, in core/settings.def or core/setup.def, with its label and help.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The columns of the settings lists: a setting no menu page lists among its
// own, and a key that is read but no longer written.
inline constexpr int setting_page_none = -1;
inline constexpr int setting_read_only = 1;

// A number clamped into [min, max] whenever it is set; NaN is refused.
struct NumberSetting {
    const char *label;
    double value;
    double step;
    double min;
    double max;
    const char *help = nullptr; // one line saying what the setting does
};
void set_number(NumberSetting &s, double value);

// One text out of a fixed list; a value that is not exactly one of them is refused.
struct ChoiceSetting {
    const char *label;
    std::vector<std::string> choices;
    int index;
    const char *help = nullptr;
};
const std::string &choice_text(const ChoiceSetting &s);
bool select_choice(ChoiceSetting &s, std::string_view text); // false when not in the list

// A text cut to at most max_length characters.
struct TextSetting {
    const char *label;
    std::string value;
    size_t max_length;
    const char *help = nullptr;
};
void set_text(TextSetting &s, std::string_view text);
