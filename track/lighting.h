// The track's light: sun, ambient, sky, fog, lens flares and clipping planes,
// reset at every track load and read from the track's "lighting" file. The
// ground shading of the terrain is baked from the sun direction and the two
// colours here. Textures are kept by name; the renderer loads them.
#pragma once

#include <cstddef>

inline constexpr int flare_max_elements = 8;

struct FlareElement {
    float placement[2]; // along the line from the screen centre through the flare: 1 on it, 0 at the centre
    float color[3];
    float size;
    const char *texture; // interned
};

struct Flare {
    float position[3]; // a point, or a direction for a source infinitely far away
    bool direction;
    FlareElement elements[flare_max_elements];
    int element_count;
};

enum SkyTexture { sky_north, sky_east, sky_south, sky_west, sky_up, sky_environment, sky_texture_count };

struct Lighting {
    float sun_direction[3]; // unit length, pointing towards the sun
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;
    float far_plane;
    bool dynamic_lighting;
    float fog_color[3];
    float fog_density;
    // Interned names; null when the track has no "lighting" file.
    const char *sky[sky_texture_count];
    Flare *flares;
    int flare_count;
    int flare_capacity;
    Flare pending; // the flare whose elements are being read
};

// Lives for the run; reset_lighting puts back the defaults a track without a
// "lighting" file keeps.
extern Lighting lighting;

// Also releases the flares.
void reset_lighting(Lighting *l);
// Resets the lighting and reads a "lighting" file into it.
void read_lighting(const char *path);
// The same on text in memory.
void parse_lighting(const char *text, size_t size);
