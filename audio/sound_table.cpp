// Sound tables: recorded single firings arranged by rpm and load, and the
// sample files they name. Both are loaded once per name and shared by every
// bike that uses them.
#include <cmath>
#include <map>
#include <memory>

#include "audio/engine_sound.h"
#include "core/datafile.h"
#include "core/messages.h"

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr int built_in_length = 1024;

// Kept for the whole run: tables point into the sample vectors, and profiles
// (held by live voices) point to the tables.
std::map<std::string, std::unique_ptr<std::vector<float>>> sample_cache;
std::map<std::string, std::unique_ptr<SoundTable>> table_cache;

// One synthetic firing of 1024 samples, x = i / 1023.
float four_stroke_firing(float x)
{
    float w = (std::fabs(std::sin(3 * pi * x + 0.5246f)) - 0.5f) / 2;
    if (x < 0.25f)
        w += std::sin(16 * pi * x) * (1 - 4 * x);
    return w;
}

float two_stroke_firing(float x)
{
    return x < 0.25f ? std::sin(8 * pi * x) * (1 - 4 * x) : 0.0f;
}

struct BuiltInTable {
    std::vector<float> closed, open; // load 0 plays at a quarter of the amplitude
    SoundTable table;
};

void build_table(BuiltInTable &b, const char *name, float (*firing)(float))
{
    b.open.resize(built_in_length);
    b.closed.resize(built_in_length);
    for (int i = 0; i < built_in_length; i++) {
        b.open[i] = firing((float)i / (built_in_length - 1));
        b.closed[i] = b.open[i] / 4;
    }
    SoundTable &t = b.table;
    t.name = name;
    t.rows = 1;
    t.columns = 2;
    t.rpm = {1000};
    t.load = {0, 1};
    t.cells = {{b.closed.data(), built_in_length, 1, {}}, {b.open.data(), built_in_length, 1, {}}};
}

// Every element of the remap list, ended by -1; false on a non-integer.
bool read_remap(DataStream *s, std::vector<int> &remap)
{
    for (;;) {
        int x = get_int(s);
        if (x == data_no_int)
            return false;
        if (x == -1)
            return true;
        remap.push_back(x);
    }
}

// More cycles than any recording could hold; keeps the count an int.
constexpr int max_periods = 1 << 24;

bool read_cell(DataStream *s, int row, int column, SoundCell &cell)
{
    if (!read_remap(s, cell.remap)) {
        show_message("(%d, %d) Bad remap entry", row, column);
        return false;
    }
    float periods = 0;
    char file[1024] = "";
    const std::vector<float> *samples = nullptr;
    if (scan(s, " %f %1023s", &periods, file) == 2)
        samples = load_engine_samples(file);
    if (!samples) {
        show_message("(%d, %d) Error reading '%.512s'", row, column, file);
        return false;
    }
    // A recording holds at least one cycle; remapped cycles index within it.
    // Clamped before the cast: a damaged table may say 1e30 or nan.
    cell.periods = periods >= 1 ? (int)std::min(periods, (float)max_periods) : 1;
    for (int &c : cell.remap)
        c = ((c % cell.periods) + cell.periods) % cell.periods;
    cell.samples = samples->data();
    cell.length = (int)samples->size();
    return true;
}
} // namespace

const SoundTable *four_stroke_table()
{
    static BuiltInTable b;
    if (b.table.cells.empty())
        build_table(b, "default_four_stroke", four_stroke_firing);
    return &b.table;
}

const SoundTable *two_stroke_table()
{
    static BuiltInTable b;
    if (b.table.cells.empty())
        build_table(b, "default_two_stroke", two_stroke_firing);
    return &b.table;
}

const std::vector<float> *load_engine_samples(const char *name)
{
    auto found = sample_cache.find(name);
    if (found != sample_cache.end())
        return found->second.get();
    DataStream *s = open_data(name, "rb");
    if (!s)
        return nullptr;
    auto samples = std::make_unique<std::vector<float>>();
    for (;;) {
        int lo = get_byte(s);
        int hi = lo < 0 ? -1 : get_byte(s);
        if (hi < 0)
            break; // a lone last byte is no sample
        samples->push_back((float)(int16_t)(lo | hi << 8) / 32768.0f);
    }
    close_data(s);
    if (samples->empty())
        return nullptr; // nothing to play: as unreadable
    const std::vector<float> *out = samples.get();
    sample_cache[name] = std::move(samples);
    return out;
}

bool read_sound_table(DataStream *s, SoundTable *out)
{
    int rows = 0, columns = 0;
    // A table must have a cell; the row and column counts are bounded so a
    // damaged header cannot ask for a huge table.
    if (scan(s, " SOUNDTABLE %d %d", &rows, &columns) != 2 || rows < 1 || columns < 1 || rows > 1024 || columns > 1024)
        return false;
    out->rows = rows;
    out->columns = columns;
    out->rpm.assign(rows, 0);
    out->load.assign(columns, 0);
    for (float &r : out->rpm)
        if (scan(s, " %f", &r) != 1)
            return false;
    for (float &l : out->load)
        if (scan(s, " %f", &l) != 1)
            return false;
    out->cells.assign(rows * columns, SoundCell{nullptr, 0, 1, {}});
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            if (!read_cell(s, r, c, out->cells[r * columns + c]))
                return false;
    return true;
}

const SoundTable *load_sound_table(const char *name)
{
    auto found = table_cache.find(name);
    if (found != table_cache.end())
        return found->second.get();
    DataStream *s = open_data(name, "rb");
    auto table = std::make_unique<SoundTable>();
    table->name = name;
    bool ok = s && read_sound_table(s, table.get());
    if (s)
        close_data(s);
    if (!ok) {
        show_message("Error reading '%.512s'", name);
        return nullptr;
    }
    const SoundTable *out = table.get();
    table_cache[name] = std::move(table);
    return out;
}

void free_engine_sound_tables()
{
    table_cache.clear();
    sample_cache.clear();
}
