// The parameters of one roost type, as written on a "roost" line of "tileinfo".
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "track/ground.h"
#include "track/tileinfo.h"

namespace
{

struct RoostFloat {
    const char *name;
    float RoostType::*field;
};

const RoostFloat roost_floats[] = {
    {"count", &RoostType::count},
    {"dig", &RoostType::dig},
    {"slip_threshold", &RoostType::slip_threshold},
    {"slow_angle", &RoostType::slow_angle},
    {"fast_angle", &RoostType::fast_angle},
    {"slow_speed", &RoostType::slow_speed},
    {"fast_speed", &RoostType::fast_speed},
    {"size", &RoostType::size},
    {"grow", &RoostType::grow},
    {"drag", &RoostType::drag},
    {"vscale", &RoostType::vertical_scale},
    {"randomize", &RoostType::randomize},
};

const char *const colour_names[4] = {"r", "g", "b", "a"};
const char *const fade_names[4] = {"fade_r", "fade_g", "fade_b", "fade_a"};

// A plain decimal number at the start of text (no hexadecimal, no "inf" or
// "nan"); false when the text does not start with one.
bool read_decimal(const char *text, double *v)
{
    const char *p = text;
    if (*p == '+' || *p == '-')
        p++;
    const char *digits = p;
    while (*p >= '0' && *p <= '9')
        p++;
    bool whole = p > digits;
    if (*p == '.') {
        const char *fraction = ++p;
        while (*p >= '0' && *p <= '9')
            p++;
        if (!whole && p == fraction)
            return false;
    } else if (!whole) {
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            q++;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                q++;
            p = q;
        }
    }
    std::string number(text, p - text);
    *v = strtod(number.c_str(), nullptr);
    return true;
}

// The low 8 bits of the integer part; huge values wrap instead of overflowing.
uint8_t low_byte(double v)
{
    if (!std::isfinite(v))
        return 0;
    double m = std::fmod(std::trunc(v), 256.0);
    if (m < 0)
        m += 256;
    return (uint8_t)m;
}

float to_float(double v)
{
    // Beyond float range a value becomes the largest float, not infinity.
    const double largest = 3.4028234663852886e38;
    return (float)(v > largest ? largest : (v < -largest ? -largest : v));
}

void set_parameter(RoostType *r, const char *name, const char *value, std::string *texture)
{
    if (strcmp(name, "texture") == 0) {
        *texture = value;
        return;
    }
    double v = 0;
    bool ok = read_decimal(value, &v);
    if (strcmp(name, "splash") == 0) {
        if (ok && v != 0)
            r->kind = roost_splash;
        return;
    }
    for (const RoostFloat &f : roost_floats)
        if (strcmp(name, f.name) == 0) {
            if (!ok)
                show_message("tileinfo warning: bad %s\n", f.name);
            r->*f.field = ok ? to_float(v) : 0;
            return;
        }
    for (int c = 0; c < 4; c++) {
        if (strcmp(name, colour_names[c]) == 0) {
            if (!ok)
                show_message("tileinfo warning: bad %s\n", colour_names[c]);
            r->color[c] = ok ? low_byte(v) : 0;
            return;
        }
        if (strcmp(name, fade_names[c]) == 0) {
            if (!ok)
                show_message("tileinfo warning: bad %s\n", fade_names[c]);
            // The file gives a rate per second; particles step once per tick.
            r->fade[c] = ok ? (int8_t)low_byte(v * (1.0 / 128)) : 0;
            return;
        }
    }
    show_message("tileinfo warning: unknown roost parameter '%.40s'\n", name);
}

bool is_separator(char c)
{
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b';
}

// The next word of the value, with double-quoted stretches taken whole and
// their quotes dropped; false at the end.
bool next_word(const char **p, std::string *word)
{
    const char *s = *p;
    while (is_separator(*s))
        s++;
    if (!*s)
        return false;
    word->clear();
    bool quoted = false;
    for (; *s && (quoted || !is_separator(*s)); s++) {
        if (*s == '"')
            quoted = !quoted;
        else
            word->push_back(*s);
    }
    *p = s;
    return true;
}

} // namespace

void parse_roost(const char *value, RoostType *r)
{
    default_roost(r);
    r->kind = roost_plain;
    std::string texture = "@roost.png";
    std::string word;
    const char *p = value;
    while (next_word(&p, &word)) {
        size_t equals = word.find('=');
        if (equals == std::string::npos) {
            show_message("tileinfo warning: unknown roost parameter '%.40s'\n", word.c_str());
            continue;
        }
        std::string name = word.substr(0, equals);
        set_parameter(r, name.c_str(), word.c_str() + equals + 1, &texture);
    }
    r->texture = ground_seams.load_texture ? ground_seams.load_texture(texture.c_str()) : 0;
}
