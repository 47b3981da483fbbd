// Billboards: flat camera-facing pictures (trees, banners, spectators, the
// flaggers and the roost particles). The renderer creates the particles'
// entries first and loads the textures into the handles. Lifetime: the track.
#pragma once

#include <cstdint>

struct DataStream;

struct Billboard {
    float position[3]; // y absolute
    float height;
    float ground_offset;      // height above the ground, as read
    float width;              // factor of the height
    int depth_key;            // the renderer's sort key
    const char *texture_name; // interned, null when none
    unsigned texture;         // the renderer's, 0 until loaded
    uint8_t color[4];
};

struct BillboardList {
    Billboard *items;
    int count;
    int capacity;
    int file_start; // the first billboard read from the "billboards" file
};

extern BillboardList billboards;

// Returns the new billboard's index, or -1 when the list cannot grow. A
// texture name may start with a colour "#rrggbb#".
int add_billboard(float x, float y, float z, float height, float width, const char *texture);
// Splits "#rrggbb#name" into colour and name; false (name untouched) without
// such a prefix.
bool split_colour_prefix(const char *texture, uint8_t rgb[3], const char **name);
// Reads a "billboards" file; a missing one adds nothing.
void read_billboards(const char *path);
void read_billboard_stream(DataStream *in);
// Writes the file's billboards; false after showing a message when the file cannot be opened.
bool write_billboards(const char *path);
void free_billboards();
