// "texturelist": the surface list of old tracks, read only when a track has no
// "tileinfo". One surface per line: optional friction and rolling-resistance
// numbers, then the texture name.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "track/ground.h"
#include "track/tileinfo.h"

static float finite_or(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

static void list_surface(SurfaceType *s, const char *line)
{
    float friction = 1.0f, first = 5.0f, second = 15.0f;
    int name_at = 0;
    const char *name = line;
    if (sscanf(line, "%f %f %f %n", &friction, &first, &second, &name_at) >= 3 && name_at > 0) {
        name = line + name_at;
    } else {
        friction = 1.0f;
        first = 5.0f;
        second = 15.0f;
    }
    default_surface(s);
    char texture[data_path_max];
    size_t length = strcspn(name, "\r\n");
    // Only the line end is cut: a last line without one keeps its whole name.
    snprintf(texture, sizeof texture, "%s%.*s", name[0] == '@' ? "" : "@", (int)length, name);
    size_t n = strnlen(texture, surface_texture_name_length);
    memcpy(s->texture_name, texture, n);
    s->texture_name[n] = 0;
    n = strnlen(texture, surface_name_length);
    memcpy(s->name, texture, n);
    s->name[n] = 0;
    s->texture = ground_seams.load_texture ? ground_seams.load_texture(s->texture_name) : 0;
    s->friction[0] = {finite_or(friction, 1.0f), 1.0f};
    s->roll_resist[0] = {finite_or(first, 5.0f), finite_or(second, 15.0f), 1.0f};
    default_roost(&s->roost[0]);
    s->roost[0].kind = roost_plain;
    s->roost[0].texture = ground_seams.load_texture ? ground_seams.load_texture("@roost.png") : 0;
    default_erode_limits(&s->erosion);
}

int read_texturelist(DataStream *s, SurfaceType *out)
{
    int count = 0;
    char line[1024];
    while (count < max_surfaces && read_text_line(s, line, sizeof line)) {
        const char *p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')
            p++;
        if (*p)
            list_surface(&out[count++], p);
    }
    return count;
}
