#include "core/settings.h"

#include <algorithm>
#include <cstdio>

Settings settings;

void set_number(NumberSetting &s, double value)
{
    s.value = std::clamp(value, s.min, s.max);
}

const std::string &choice_text(const ChoiceSetting &s)
{
    static const std::string none;
    if (s.index < 0 || s.index >= (int)s.choices.size())
        return none;
    return s.choices[s.index];
}

bool select_choice(ChoiceSetting &s, std::string_view text)
{
    for (size_t i = 0; i < s.choices.size(); i++) {
        if (s.choices[i] == text) {
            s.index = (int)i;
            return true;
        }
    }
    return false;
}

void set_text(TextSetting &s, std::string_view text)
{
    s.value.assign(text.substr(0, s.max_length));
}

Settings::Settings()
{
    static char labels[start_gate_count][12];
    for (int i = 0; i < start_gate_count; i++) {
        snprintf(labels[i], sizeof labels[i], "Gate %d", i + 1);
        bool robot = i == 17 || i == 18 || i == 20 || i == 21 || i == 22;
        int index = i == 19 ? 1 : robot ? 2 : 0;
        slots[i] = {labels[i], {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"}, index};
    }
}
