/*
 * Checks values on their way into number, choice and text settings, fills in the starting gate
 * slots, and moves whole groups of graphics settings at once. The presets are a table with one row
 * per setting and one column per preset. Applying a preset writes one column through the same
 * checked setters, and finding the current preset compares the live settings with each column in
 * turn. No preset number is stored, so changing one listed setting by hand can turn the answer to
 * custom.
 */
#include "core/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Settings settings;

void set_number(NumberSetting &s, double value)
{
    // NaN passes every clamp unchanged and would poison whatever reads the setting.
    if (std::isnan(value))
        return;
    s.value = std::clamp(value, s.min, s.max);
}

const std::string &choice_text(const ChoiceSetting &s)
{
    // Static because a reference to it is returned and must outlive the call.
    static const std::string none;
    if (s.index < 0 || s.index >= (int)s.choices.size())
        return none;
    return s.choices[s.index];
}

// Matching is exact, including case. A refused text leaves the index as it was.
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
    // The slots keep pointers to these texts, so they must outlive the constructor.
    static char labels[start_gate_count][12];
    for (int i = 0; i < start_gate_count; i++) {
        snprintf(labels[i], sizeof labels[i], "Gate %d", i + 1);
        bool robot = i == 17 || i == 18 || i == 20 || i == 21 || i == 22;
        // Indexes into the list below: 1 is "Human" and 2 is "Robot". Since i counts from 0, i =
        // 19 makes "Gate 20" the human one.
        int index = i == 19 ? 1 : robot ? 2 : 0;
        slots[i] = {labels[i], {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"}, index};
    }
}

namespace
{
// One row of the graphics presets: a number or a choice and its four columns
// ("Compatibility", "High FPS", "Normal", "High Detail").
struct PresetRow {
    // Each row sets exactly one of these two member pointers; the other is null, and so is its
    // column array left empty. The code tests number first and takes choice otherwise.
    NumberSetting Settings::*number;
    ChoiceSetting Settings::*choice;
    double values[graphics_preset_count];
    const char *texts[graphics_preset_count];
};

// A number must lie within its setting's limits and a text must be spelled as in its choice list.
// Otherwise the stored value differs from the table and the preset is not recognised after being
// applied.
const PresetRow preset_rows[] = {
    {&Settings::ground_detail, nullptr, {70, 50, 70, 90}, {}},
    {&Settings::ground_texture_detail, nullptr, {9, 7, 9, 10}, {}},
    {nullptr, &Settings::ground_texture_dim, {}, {"64x64", "64x64", "128x128", "256x256"}},
    {nullptr, &Settings::ground_mipmaps, {}, {"Yes", "Yes", "Yes", "Yes"}},
    {nullptr, &Settings::texture_compress, {}, {"No", "Yes", "Yes", "No"}},
    {nullptr, &Settings::render_texture, {}, {"Software", "Hardware/Direct", "Shaders/Direct", "Shaders/Direct"}},
    {nullptr, &Settings::use_shader, {}, {"Yes", "No", "Yes", "Yes"}},
    {&Settings::model_detail, nullptr, {50, 25, 50, 75}, {}},
    {&Settings::model_texture_detail, nullptr, {9, 7, 9, 10}, {}},
    {&Settings::roost_density, nullptr, {1000, 0, 1000, 1000}, {}},
    {&Settings::reshade_delay, nullptr, {8, 10, 8, 0}, {}},
    {nullptr, &Settings::lens_flare, {}, {"Yes", "No", "Yes", "Yes"}},
    {nullptr, &Settings::reflections, {}, {"Yes", "No", "Yes", "Yes"}},
};

const char *const preset_names[graphics_preset_count] = {"Compatibility", "High FPS", "Normal", "High Detail"};
} // namespace

const char *graphics_preset_name(int column)
{
    if (column < 0 || column >= graphics_preset_count)
        return "Custom";
    return preset_names[column];
}

void apply_graphics_preset(int column)
{
    if (column < 0 || column >= graphics_preset_count)
        return;
    for (const PresetRow &row : preset_rows) {
        if (row.number)
            set_number(settings.*row.number, row.values[column]);
        else
            select_choice(settings.*row.choice, row.texts[column]);
    }
}

int current_graphics_preset()
{
    for (int column = 0; column < graphics_preset_count; column++) {
        bool all = true;
        for (const PresetRow &row : preset_rows) {
            // Exact comparison of doubles works here because set_number stores an in-range value
            // unchanged.
            if (row.number)
                all = all && (settings.*row.number).value == row.values[column];
            else
                all = all && choice_text(settings.*row.choice) == row.texts[column];
        }
        if (all)
            return column;
    }
    return graphics_preset_custom;
}
