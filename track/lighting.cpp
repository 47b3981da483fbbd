/*
 * Turns the text of a track's lighting description into the one global record of sun, fog,
 * clipping planes, sky and flares. Reading resets the record, collects the whole file in memory,
 * then applies it line by line, each line overwriting one setting or feeding a flare. Flare
 * elements gather in a pending flare until a line giving its position or direction files it in a
 * growing array. A final pass forces the values into usable ranges, so it has to run after the
 * last line is applied.
 */
#include "track/lighting.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/app.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "track/scenery.h"
#include "platform/platform.h"

Lighting lighting = [] {
    Lighting l{};
    reset_lighting(&l);
    return l;
}();

void reset_lighting(Lighting *l)
{
    // Released before the assignment below, which overwrites the array's pointer and zeroes the
    // counts, the sky names and the pending flare.
    release(l->flares);
    // Three equal components of 1/sqrt(3) give a vector of length 1, since 3 * 1/3 = 1.
    float k = 1.0f / std::sqrt(3.0f);
    *l = Lighting{
        {k, k, k}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000, false, {1, 1, 1}, 0,
    };
}

static bool read_vector(const char *value, float out[3])
{
    // Scanned into a temporary so that a value with fewer than three numbers leaves the caller's
    // old vector whole instead of half replaced.
    float v[3];
    if (sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) != 3)
        return false;
    memcpy(out, v, sizeof v);
    return true;
}

static void add_flare_element(Lighting &l, const char *value)
{
    FlareElement e{};
    char texture[1024];
    // All seven fields must convert or the element is ignored. The width 1023 leaves room for the
    // terminator in the buffer.
    if (sscanf(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &e.placement[0], &e.placement[1], &e.color[0], &e.color[1],
               &e.color[2], &e.size, texture) != 7)
        return;
    // A ninth element is ignored; the eight already gathered stay.
    if (l.pending.element_count == flare_max_elements)
        return;
    e.texture = intern(texture);
    l.pending.elements[l.pending.element_count++] = e;
}

static void complete_flare(Lighting &l, const char *value, bool direction)
{
    if (!read_vector(value, l.pending.position))
        return;
    // The elements came from earlier lines, so this line only adds the position and its meaning
    // before the flare is filed.
    l.pending.direction = direction;
    if (l.flare_count == l.flare_capacity) {
        int capacity = l.flare_capacity ? l.flare_capacity * 2 : 4;
        // The result goes through p first, so the list keeps its old pointer and capacity when
        // growing fails. Capacities run 4, 8, 16 and so on.
        void *p = reallocate(l.flares, sizeof(Flare) * capacity);
        if (!p)
            return; // the flare is dropped
        l.flares = static_cast<Flare *>(p);
        l.flare_capacity = capacity;
    }
    l.flares[l.flare_count++] = l.pending;
    // Emptied so that the next flare starts with no elements of this one.
    l.pending = {};
}

// Both tables are indexed by SkyTexture, so their order must follow that enum.
static const char *const sky_keys[sky_texture_count] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
static const char *const sky_defaults[sky_texture_count] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                            "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

// False for an identifier the file format does not know.
static bool apply_line(Lighting &l, const std::string &key, const char *value)
{
    // A known key with a malformed value still returns true and keeps the earlier setting; only an
    // unknown key makes the caller stop. When a key is repeated, the last valid line wins, except
    // for the flare keys, which accumulate.
    float f;
    int n;
    if (key == "sun_vector")
        read_vector(value, l.sun_direction);
    else if (key == "sun_color")
        read_vector(value, l.sun_color);
    else if (key == "ambient")
        read_vector(value, l.ambient);
    else if (key == "global_ambient")
        read_vector(value, l.global_ambient);
    else if (key == "flare_element")
        add_flare_element(l, value);
    else if (key == "flare_point")
        complete_flare(l, value, false);
    else if (key == "flare_vector")
        complete_flare(l, value, true);
    else if (key == "fog") {
        float c[3], d;
        // Colour and density change together or not at all.
        if (sscanf(value, " [ %f %f %f ] %f ", &c[0], &c[1], &c[2], &d) == 4)
            memcpy(l.fog_color, c, sizeof c), l.fog_density = d;
    } else if (key == "dynamic_lighting") {
        if (sscanf(value, "%d", &n) == 1)
            l.dynamic_lighting = n > 0;
    } else if (key == "near_plane") {
        if (sscanf(value, "%f", &f) == 1)
            l.near_plane = f;
    } else if (key == "far_plane") {
        if (sscanf(value, "%f", &f) == 1)
            l.far_plane = f;
    } else {
        for (int i = 0; i < sky_texture_count; i++)
            if (key == sky_keys[i]) {
                // An empty value clears the name, and finish_lighting then puts in the default.
                l.sky[i] = *value ? intern(value) : nullptr;
                return true;
            }
        return false;
    }
    return true;
}

static void finish_lighting(Lighting &l)
{
    // Written as a negated comparison because NaN fails every ordering test. The near plane is
    // settled first, since it is the lower bound for the far plane below.
    if (!(l.near_plane >= 1.0f / 1024)) // also NaN
        l.near_plane = 1.0f / 1024;
    if (l.near_plane > 0.875f)
        l.near_plane = 0.875f;
    if (!(l.far_plane >= l.near_plane))
        l.far_plane = l.near_plane;
    else if (l.far_plane > 1048576)
        l.far_plane = 1048576;
    float *s = l.sun_direction;
    float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    // For example (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). Components so large that their
    // squares overflow give an infinite length and take the fallback.
    if (len > 0 && std::isfinite(len)) {
        for (int k = 0; k < 3; k++)
            s[k] /= len;
    } else {
        // A zero or broken sun would shade the whole ground with NaN.
        float k = 1.0f / std::sqrt(3.0f);
        s[0] = s[1] = s[2] = k;
    }
    // Runs only after a parse, so the names stay null when there was no file to read, while an
    // empty file gets all the defaults.
    for (int i = 0; i < sky_texture_count; i++)
        if (!l.sky[i])
            l.sky[i] = sky_defaults[i];
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

void parse_lighting(const char *text, size_t size)
{
    reset_lighting(&lighting);
    show_status("Loading lighting");
    const char *end = text + size;
    for (const char *p = text; p < end;) {
        // The text need not end in a zero or a newline: the search is bounded by end, and a last
        // line without a newline stops there.
        const char *eol = static_cast<const char *>(memchr(p, '\n', end - p));
        const char *line_end = eol ? eol : end;
        const char *a = p;
        // Moved to the next line before anything is skipped, so the continue for blank lines still
        // advances.
        p = eol ? eol + 1 : end;
        while (a < line_end && is_blank(*a))
            a++;
        const char *b = line_end;
        // Trims with isspace rather than is_blank so that the carriage return of a CRLF line goes
        // too. "  fog [ 1 1 1 ] 0.5\r" yields the key "fog" and the value "[ 1 1 1 ] 0.5".
        while (b > a && isspace(static_cast<unsigned char>(b[-1])))
            b--;
        if (a == b)
            continue;
        const char *key_end = a;
        while (key_end < b && !is_blank(*key_end))
            key_end++;
        std::string key(a, key_end);
        while (key_end < b && is_blank(*key_end))
            key_end++;
        std::string value(key_end, b);
        if (!apply_line(lighting, key, value.c_str())) {
            show_message("Error reading lighting: Unknown identifier '%.950s'\n", key.c_str());
            // Later lines are not read, but those already applied stay and are still finished
            // below.
            break;
        }
        scenery_progress("Loading lighting");
    }
    finish_lighting(lighting);
    show_done("Loading lighting");
}

void read_lighting(const char *path)
{
    // Done before opening, so a missing file leaves the defaults rather than the previous track's
    // light.
    reset_lighting(&lighting);
    DataStream *in = open_data(path, "rb");
    if (!in)
        return;
    std::string text;
    char block[4096];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0)
        text.append(block, n);
    close_data(in);
    parse_lighting(text.data(), text.size());
}
