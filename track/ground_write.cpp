// The editor's save of the ground. The heights always go to "terrain.png"
// beside a header-only "terrain.hf", so a saved track never uses the inline form.
#include <cmath>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "formats/image.h"
#include "track/ground.h"

namespace
{

DataStream *create_file(const char *dir, const char *file)
{
    char path[data_path_max];
    ground_path(path, dir, file);
    DataStream *s = begin_whole_file(path);
    if (!s)
        show_message("Can't open '%s'", file);
    return s;
}

// A write that failed half way (a full disk) must not pass for a saved track.
bool finish_file(DataStream *s, const char *file)
{
    bool ok = finish_whole_file(s);
    if (!ok)
        show_message("Error writing '%s'", file);
    return ok;
}

// Editing can move the extremes, so the range is taken afresh from the samples. The first height
// seeds both ends, which means the field needs at least one sample.
void recompute_height_range(Terrain *t)
{
    int count = t->side * t->side;
    float lo = t->heights[0], hi = t->heights[0];
    for (int k = 1; k < count; k++) {
        lo = fminf(lo, t->heights[k]);
        hi = fmaxf(hi, t->heights[k]);
    }
    t->min_height = lo;
    t->max_height = hi;
}

bool write_heights(Terrain *t, const char *dir)
{
    // Has to come before the header is written, since the header and the scaling of the samples
    // below must use the same range.
    recompute_height_range(t);
    DataStream *s = create_file(dir, "terrain.hf");
    if (!s)
        return false;
    put_format(s, "%d %f %f %f\n", t->size_exponent, t->spacing, t->min_height, t->max_height);
    if (!finish_file(s, "terrain.hf"))
        return false;
    int count = t->side * t->side;
    float range = t->max_height - t->min_height;
    // A flat field has no range to divide by: every sample is 0.
    float scale = range > 0 ? 65535.0f / range : 0;
    std::vector<uint16_t> samples(count);
    for (int k = 0; k < count; k++) {
        // Maps the lowest height to 0 and the highest to 65535; adding 0.5 makes the truncating
        // cast round to nearest. For heights from 10 to 30, a height of 15 gives 5 * 3276.75 + 0.5
        // = 16384.25, stored as 16384. The clamp keeps the cast within 16 bits.
        float v = (t->heights[k] - t->min_height) * scale + 0.5f;
        samples[k] = (uint16_t)fminf(fmaxf(v, 0.0f), 65535.0f);
    }
    char path[data_path_max];
    ground_path(path, dir, "terrain.png");
    if (!write_png_grey16(path, t->side, t->side, samples.data())) {
        show_message("Can't open '%s'", "terrain.png");
        return false;
    }
    return true;
}

void refresh_changed_vertices(Terrain *t)
{
    reshade_changed(*t);
    if (!t->normal_changed)
        return;
    int count = t->side * t->side;
    for (int k = 0; k < count; k++)
        if (bit_test(t->normal_changed, k)) {
            // Vertices are stored row by row, so with a side of 257 index 260 is column 3 of row
            // 1.
            if (ground_seams.update_byte_normal)
                ground_seams.update_byte_normal(*t, k % t->side, k / t->side);
            // Cleared even when no seam is set, so the next save handles only vertices changed
            // after this one.
            bit_clear(t->normal_changed, k);
        }
}

bool write_shading_file(const Terrain *t, const char *dir, const char *file, bool doubled)
{
    DataStream *s = create_file(dir, file);
    if (!s)
        return false;
    int n = t->side;
    put_format(s, "P6\n%d %d\n255\n", n, n);
    // Widening n first makes the whole product size_t arithmetic, not int.
    size_t size = (size_t)n * n * 3;
    if (doubled) {
        std::vector<uint8_t> bytes(size);
        for (size_t k = 0; k < size; k++)
            bytes[k] = t->shading[k] > 127 ? 255 : t->shading[k] * 2;
        put_block(s, bytes.data(), size);
    } else {
        put_block(s, t->shading, size);
    }
    return finish_file(s, file);
}

bool write_tile_map(const Terrain *t, const char *dir)
{
    DataStream *s = create_file(dir, "tilemap");
    if (!s)
        return false;
    put_block(s, t->tile_map, (size_t)t->tiles_per_side * t->tiles_per_side);
    return finish_file(s, "tilemap");
}

bool write_decal_file(const Terrain *t, const char *dir)
{
    // Having no decals, or no renderer to write them, counts as success, so a headless save can
    // still complete.
    if (!ground_seams.decal_count || ground_seams.decal_count(*t) == 0 || !ground_seams.write_decals)
        return true;
    DataStream *s = create_file(dir, "decals");
    if (!s)
        return false;
    if (!ground_seams.write_decals(*t, s)) {
        // finish_file is not reached on this path, so the stream has to be closed here.
        close_data(s);
        show_message("Error writing '%s'", "decals");
        return false;
    }
    return finish_file(s, "decals");
}

} // namespace

bool write_ground(Terrain *t, const char *dir)
{
    if (!write_heights(t, dir))
        return false;
    // Must come before the shading files, which are written straight from t->shading.
    refresh_changed_vertices(t);
    // The same shading goes out twice, doubled in shading.ppm and unchanged in shadingx2.ppm. The
    // first failure stops the remaining writes.
    return write_shading_file(t, dir, "shading.ppm", true) && write_shading_file(t, dir, "shadingx2.ppm", false) &&
           write_tile_map(t, dir) && write_decal_file(t, dir);
}
