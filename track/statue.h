// Statues: 3D models standing on the ground, with optional collision shapes.
// The start-gate barriers come first, then the track's "statues" file. Only
// the names are kept here; the renderer loads the models and textures into
// the handles. Lifetime: the track.
#pragma once

struct DataStream;
struct Shape;
struct Model;

struct Statue {
    const char *model_name; // interned; null when none
    const char *texture_name;
    const char *shape_name;
    Shape *shape; // own copy, null when none or missing
    // The renderer's: loaded on first draw, 0 or null until then.
    Model *model;
    unsigned texture, normal_map, specular_map;
    float position[3]; // y absolute
    float height;      // above the ground, as read
    float heading;     // the heading value as read; also selects upright and the draw distance
    // Row-major 3x3; its columns are the side, up and forward axes.
    float orientation[9];
    float base_orientation[9]; // before any barrier hinge turn
    float draw_distance;       // 0 unlimited
    int last_contact_tick;
};

struct StatueList {
    Statue *items;
    int count;
    int capacity;
    int file_start; // the first statue read from the "statues" file
};

extern StatueList statues;

// Returns the new statue's index, or -1 when the list cannot grow. Names may
// be null; a shape that does not load is reported and left out.
int add_statue(float x, float y, float z, float heading, const char *model, const char *texture, const char *shape);
// The orientation of a statue standing at (x, z) with heading value a.
void statue_orientation(float x, float z, float a, float out[9]);
// Reads a "statues" file; a missing one adds nothing.
void read_statues(const char *path);
void read_statue_stream(DataStream *in);
// Writes the file's statues; false after showing a message when the file cannot be opened.
bool write_statues(const char *path);
void free_statues();

// ---- Collision grid ----

inline constexpr int statue_grid_cells = 8;

// Rebuilds the grid of statues with shapes; call after statues change.
void build_statue_grid();
// The statues whose cells lie within 6 ft of (x, z), in increasing index
// without duplicates. The list stays valid until the next call or rebuild.
int statues_near(float x, float z, const int **list);
// The cell a world coordinate falls in, clamped to the grid.
int statue_grid_cell(float v, float world_size);
void free_statue_grid();
