// The tile map: one surface number per 2x2-cell tile of the height field.
#include <cstring>

#include "core/alloc.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "track/ground.h"

bool read_tile_bytes(DataStream *s, Terrain *t)
{
    int tiles = 1 << t->size_exponent;
    size_t size = (size_t)tiles * tiles;
    uint8_t *map = (uint8_t *)allocate_or_die(size);
    if (get_block(s, map, size) != size) {
        release(map);
        return false;
    }
    // A number past the last surface would index outside the table.
    int highest = t->surface_count - 1;
    for (size_t k = 0; k < size; k++)
        if (map[k] > highest)
            map[k] = (uint8_t)highest;
    if (t->tile_map)
        release(t->tile_map);
    t->tile_map = map;
    t->tiles_per_side = tiles;
    return true;
}

bool read_tile_map(Terrain *t, const char *dir)
{
    char path[data_path_max];
    ground_path(path, dir, "tilemap");
    DataStream *s = open_data(path, "rb");
    if (!s) {
        show_message("Can't open '%.950s'", path);
        return false;
    }
    bool ok = read_tile_bytes(s, t);
    close_data(s);
    if (!ok)
        show_message("Tile map '%.950s' is too short", path);
    return ok;
}
