// The track's light: sun, ambient and fog, reset at every track load and read
// from the track's "lighting" file. The ground shading of the terrain is baked
// from the sun direction and the two colours here.
#pragma once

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
};

// Lives for the run; reset_lighting puts back the defaults a track without a
// "lighting" file keeps.
extern Lighting lighting;

void reset_lighting(Lighting *l);
