/*
 * Keeps the growing list of statues, places each on the ground when it is added, and reads and
 * writes the track's file of them. Statues added before the file is read stay below file_start, so
 * writing leaves them out. Each entry keeps its height and heading as read beside the computed
 * position and axes, which lets the file be written back from the original values.
 */
#include "track/statue.h"

#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "formats/shape.h"
#include "track/scenery.h"
#include "track/terrain.h"

StatueList statues;

static bool grow_statues()
{
    if (statues.count < statues.capacity)
        return true;
    int capacity = statues.capacity ? statues.capacity * 2 : 16;
    void *p = reallocate(statues.items, sizeof(Statue) * capacity);
    if (!p)
        return false;
    statues.items = static_cast<Statue *>(p);
    statues.capacity = capacity;
    return true;
}

static void normalise(float v[3])
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is instead of being divided by zero.
    if (len > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= len;
}

static void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Heading values of 3.25 and more mean "upright, unturned, drawn up to 2^a".
static constexpr float upright_heading = 3.25f;

void statue_orientation(float x, float z, float a, float out[9])
{
    if (a >= upright_heading) {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(out, identity, sizeof identity);
        return;
    }
    float u[3] = {0, 1, 0};
    // At -2 pi or below the up axis stays vertical; above that it follows the ground.
    if (a > -2 * static_cast<float>(M_PI)) {
        float h = ground_height(x, z);
        // The slope is measured over one unit along x and z. Ground rising 1 per unit in x gives
        // (-1, 1, 0) before normalising, which leans away from the rise.
        u[0] = h - ground_height(x + 1, z);
        u[2] = h - ground_height(x, z + 1);
        normalise(u);
    }
    float heading[3] = {std::cos(a), 0, -std::sin(a)};
    float f[3], s[3];
    // The heading may not be square to a tilted up axis, so forward is built square to both, and
    // side from up and forward. Side needs no normalising, as those two are perpendicular unit
    // vectors. On flat ground a = 0 gives the identity.
    cross(heading, u, f);
    normalise(f);
    cross(u, f, s);
    for (int r = 0; r < 3; r++) {
        out[r * 3 + 0] = s[r];
        out[r * 3 + 1] = u[r];
        out[r * 3 + 2] = f[r];
    }
}

static const char *name_or_null(const char *name)
{
    return name && *name ? intern(name) : nullptr;
}

int add_statue(float x, float y, float z, float heading, const char *model, const char *texture, const char *shape)
{
    if (!grow_statues())
        return -1;
    Statue s{};
    s.model_name = name_or_null(model);
    s.texture_name = name_or_null(texture); // the renderer loads it only beside a model
    s.shape_name = name_or_null(shape);
    if (s.shape_name) {
        // Loaded once per statue, as free_statues frees one shape for each entry. The name is kept
        // even when loading fails, so it is still written back.
        s.shape = load_shape(s.shape_name);
        if (!s.shape)
            show_message("Warning: missing shape file %.900s", s.shape_name);
    }
    // A heading of 10 gives 2^10 = 1024. The cap of 127 keeps the power within float range.
    s.draw_distance = heading >= upright_heading ? std::exp2(std::fmin(heading, 127.0f)) : 0;
    s.height = y;
    s.heading = heading;
    s.position[0] = x;
    s.position[1] = ground_height(x, z) + y;
    s.position[2] = z;
    statue_orientation(x, z, heading, s.orientation);
    memcpy(s.base_orientation, s.orientation, sizeof s.orientation);
    s.last_contact_tick = -1;
    statues.items[statues.count] = s;
    return statues.count++;
}

static const char *null_is_none(const char *name)
{
    return strcmp(name, "null") == 0 ? nullptr : name;
}

void read_statues(const char *path)
{
    // Set before opening, so that without a file write_statues finds none to write.
    statues.file_start = statues.count;
    DataStream *in = open_data(path, "rb");
    if (!in)
        return;
    read_statue_stream(in);
    close_data(in);
}

void read_statue_stream(DataStream *in)
{
    statues.file_start = statues.count;
    show_status_logged("Loading statues");
    float x, y, z, a;
    char model[1024], texture[1024], shape[1024];
    // Reading ends at the first entry that does not yield all seven fields.
    while (scan(in, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &y, &z, &a, model, texture, shape) == 7) {
        add_statue(x, y, z, a, null_is_none(model), null_is_none(texture), null_is_none(shape));
        scenery_progress("Loading statues");
    }
    show_done("Loading statues");
}

static const char *written_name(const char *name)
{
    return name ? name : "null";
}

bool write_statues(const char *path)
{
    DataStream *out = begin_whole_file(path);
    if (!out) {
        show_message("Can't open 'statues'\n");
        return false;
    }
    for (int i = statues.file_start; i < statues.count; i++) {
        const Statue &s = statues.items[i];
        // Writes the height above ground, not the absolute y, because add_statue adds the ground
        // height again on reading.
        put_format(out, "[%f %f %f] %f %s %s %s\n", s.position[0], s.height, s.position[2], s.heading,
                   written_name(s.model_name), written_name(s.texture_name), written_name(s.shape_name));
    }
    return finish_whole_file(out);
}

void free_statues()
{
    for (int i = 0; i < statues.count; i++)
        free_shape(statues.items[i].shape);
    release(statues.items);
    statues = {};
    // The grid holds indices into the list just released, so it must go with it.
    free_statue_grid();
}
