// The "tileinfo" file: blocks of key lines, each closed by "addtile", that
// describe the ground surfaces in order. Bad values are reported and skipped;
// the file as a whole never fails.
#include "track/tileinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "track/ground.h"

namespace
{

constexpr float min_curve_speed = 1.0f / 1048576; // 2^-20: keeps the curve's end marker 0 apart

// The surface is built up in working and reaches out only at "addtile". The counters say how many
// entries of each list this block has filled, and so where the next one goes.
struct TileinfoReader {
    SurfaceType working;
    bool named;
    int friction_points; // given in this block
    int roll_points;
    int roosts;
    int limits;
    SurfaceType *out;
    int count;
};

// Runs before the first line and again after each "addtile", so nothing carries over between
// blocks. out and count belong to the whole file and are left alone.
void start_block(TileinfoReader *r)
{
    default_surface(&r->working);
    r->named = false;
    r->friction_points = 0;
    r->roll_points = 0;
    r->roosts = 0;
    r->limits = 0;
}

unsigned load_ground_texture(const char *name)
{
    return ground_seams.load_texture ? ground_seams.load_texture(name) : 0;
}

bool all_finite(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Reads exactly n floats from text; NaN and infinities count as bad values.
bool read_floats(const char *text, int n, float *v)
{
    // n must be 1, 2 or 3. A failed read may already have changed part of v, so callers use v only
    // when the result is true. Text after the last number is ignored.
    int got = n == 1   ? sscanf(text, "%f", &v[0])
              : n == 2 ? sscanf(text, "%f %f", &v[0], &v[1])
                       : sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
    return got == n && all_finite(v, n);
}

float at_least_zero(float v)
{
    return v < 0 ? 0 : v;
}
// A given speed of 0 or less is raised to the minimum: "friction 0.8 0" is stored as 0.8 at 2^-20,
// not as an end marker.
float curve_speed(float v)
{
    return v > min_curve_speed ? v : min_curve_speed;
}

void add_friction(TileinfoReader *r, const char *value)
{
    if (r->friction_points >= curve_points) {
        show_message("tileinfo warning: too many friction points\n");
        return;
    }
    float v[2];
    if (!read_floats(value, 2, v)) {
        show_message("tileinfo warning: bad friction parameters\n");
        return;
    }
    // The first given point replaces the default in entry 0. The index moves on only here, so a
    // rejected line uses up no entry.
    r->working.friction[r->friction_points++] = {at_least_zero(v[0]), curve_speed(v[1])};
}

void add_roll_resist(TileinfoReader *r, const char *value)
{
    if (r->roll_points >= curve_points) {
        show_message("tileinfo warning: too many roll_resist points\n");
        return;
    }
    float v[3];
    if (!read_floats(value, 3, v)) {
        show_message("tileinfo warning: bad roll_resist parameters\n");
        return;
    }
    r->working.roll_resist[r->roll_points++] = {at_least_zero(v[0]), at_least_zero(v[1]), curve_speed(v[2])};
}

void add_erode_limit(TileinfoReader *r, const char *value)
{
    float v[3];
    if (!read_floats(value, 3, v)) {
        show_message("tileinfo warning: bad erode_limit\n");
        return;
    }
    if (r->limits >= erode_limits) {
        show_message("tileinfo warning: too many erode limits\n");
        return;
    }
    ErosionParams &e = r->working.erosion;
    // The rut code walks the limits in order of depth.
    if (r->limits > 0 && !(v[0] > e.limit_depth[r->limits - 1])) {
        show_message("tileinfo warning: erode_limit depth <= prev depth\n");
        return;
    }
    e.limit_depth[r->limits] = v[0];
    e.limit_first[r->limits] = v[1];
    e.limit_second[r->limits] = v[2];
    // The stored count follows the reader's, so it covers the accepted limits only.
    e.limit_count = ++r->limits;
}

// Ties a key to a float member of ErosionParams, so a new plain erosion number needs just one more
// row in the table.
struct ErodeKey {
    const char *key;
    float ErosionParams::*field;
};

const ErodeKey erode_keys[] = {
    {"erode_depth", &ErosionParams::depth},
    {"erode_lower", &ErosionParams::lower},
    {"erode_upper", &ErosionParams::upper},
    {"erode_displacement", &ErosionParams::displacement},
    {"erode_radius", &ErosionParams::radius},
    {"erode_inner_depth", &ErosionParams::inner_depth},
    {"erode_inner_radius", &ErosionParams::inner_radius},
    {"erode_min_slope", &ErosionParams::min_slope},
    {"erode_max_slope", &ErosionParams::max_slope},
    {"erode_off_speed", &ErosionParams::off_speed},
    {"erode_on_speed", &ErosionParams::on_speed},
    {"erode_slip_lower", &ErosionParams::slip_lower},
    {"erode_slip_upper", &ErosionParams::slip_upper},
    {"erode_slip_base_scale", &ErosionParams::slip_base_scale},
    {"erode_slip_scale", &ErosionParams::slip_scale},
    {"erode_downhill_scale", &ErosionParams::downhill_scale},
    {"erode_project_to_ground", &ErosionParams::project_to_ground},
};

// True means the key was recognised, even if its value was bad; the old value then stays. False
// lets handle_key report an unknown key.
bool set_erode_value(TileinfoReader *r, const char *key, const char *value)
{
    for (const ErodeKey &k : erode_keys) {
        if (strcmp(key, k.key) != 0)
            continue;
        float v;
        if (read_floats(value, 1, &v))
            r->working.erosion.*k.field = v;
        else
            show_message("tileinfo warning: bad %s\n", k.key);
        return true;
    }
    return false;
}

// to needs max_length + 1 bytes, the last for the NUL.
void copy_cut(char *to, const char *from, size_t max_length)
{
    size_t n = strnlen(from, max_length);
    memcpy(to, from, n);
    to[n] = 0;
}

// Closes the block: fills in what was not given, orders the curves, stores a copy and starts
// afresh. It does not check for room in out; read_tileinfo stops at max_surfaces, and a line adds
// at most one surface.
void add_tile(TileinfoReader *r)
{
    SurfaceType &s = r->working;
    if (!r->named)
        copy_cut(s.name, s.texture_name, surface_name_length);
    // Unused points keep speed 0, which ends the curve; only the given ones are sorted.
    int f = std::max(r->friction_points, 1);
    std::stable_sort(s.friction, s.friction + f,
                     [](const FrictionPoint &a, const FrictionPoint &b) { return a.slip_speed < b.slip_speed; });
    int n = std::max(r->roll_points, 1);
    std::stable_sort(s.roll_resist, s.roll_resist + n,
                     [](const RollResistPoint &a, const RollResistPoint &b) { return a.speed < b.speed; });
    if (r->limits == 0)
        default_erode_limits(&s.erosion);
    r->out[r->count++] = s;
    start_block(r);
}

// Repeated "name", "texture" and single erosion keys replace the earlier value, while friction,
// roll_resist, roost and erode_limit lines each add an entry.
void handle_key(TileinfoReader *r, const char *key, const char *value)
{
    SurfaceType &s = r->working;
    if (strcmp(key, "addtile") == 0) {
        add_tile(r);
    } else if (strcmp(key, "name") == 0) {
        copy_cut(s.name, value, surface_name_length);
        // Set even for an empty name, which then stays empty instead of taking the texture name.
        r->named = true;
    } else if (strcmp(key, "texture") == 0) {
        copy_cut(s.texture_name, value, surface_texture_name_length);
        s.texture = load_ground_texture(s.texture_name);
    } else if (strcmp(key, "friction") == 0) {
        add_friction(r, value);
    } else if (strcmp(key, "roll_resist") == 0) {
        add_roll_resist(r, value);
    } else if (strcmp(key, "roost") == 0) {
        if (r->roosts >= roost_types)
            show_message("tileinfo warning: too many roost types\n");
        else
            parse_roost(value, &s.roost[r->roosts++]);
    } else if (strcmp(key, "erode_limit") == 0) {
        add_erode_limit(r, value);
    } else if (!set_erode_value(r, key, value)) {
        show_message("tileinfo warning: Unknown identifier '%.950s'\n", key);
    }
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits the line in place, so key and value point into the caller's buffer. "  friction 0.8 10"
// gives key "friction" and value "0.8 10"; blank lines are skipped.
void read_line(TileinfoReader *r, char *line)
{
    char *key = line;
    while (is_blank(*key))
        key++;
    if (!*key)
        return;
    char *end = key;
    while (*end && !is_blank(*end))
        end++;
    // A key that runs to the end of the string leaves value on the closing NUL, an empty string,
    // rather than one past it.
    char *value = end;
    if (*end) {
        value = end + 1;
        *end = 0;
    }
    while (*value == ' ' || *value == '\t')
        value++;
    // Only the line end is cut, so names may contain spaces and keep trailing ones.
    value[strcspn(value, "\r\n")] = 0;
    handle_key(r, key, value);
}

} // namespace

// Returns the buffer, or null when get_line gives nothing more. The rest of a line too long for
// the buffer is read and dropped, so it cannot turn up as a line of its own.
char *read_text_line(DataStream *s, char *buffer, int size)
{
    if (!get_line(s, buffer, size))
        return nullptr;
    size_t n = strlen(buffer);
    // A NUL inside the line also ends the string early; only a full buffer means a cut.
    if ((int)n == size - 1 && buffer[n - 1] != '\n') {
        int c;
        // A negative byte ends the loop too, as the last line may have no newline.
        while ((c = get_byte(s)) >= 0 && c != '\n') {
        }
    }
    return buffer;
}

// out needs room for max_surfaces entries. Surfaces land there in file order, and a last block
// without "addtile" is not counted.
int read_tileinfo(DataStream *s, SurfaceType *out)
{
    TileinfoReader r;
    r.out = out;
    r.count = 0;
    start_block(&r);
    char line[1024];
    // The count is tested first, so no further line is read once the list is full.
    while (r.count < max_surfaces && read_text_line(s, line, sizeof line))
        read_line(&r, line);
    return r.count;
}
