// The ground load: heights, the renderer's set-up, shading, shadows, surfaces,
// tile map, then the renderer's textures and decals, in that order. Any step
// that fails frees all that came before, so no half-loaded ground is left.
#include "track/ground.h"

#include <cstring>

#include "core/alloc.h"
#include "core/datafile.h"
#include "core/messages.h"

// Starts with every seam unset, so each use has to test its entry first, as calling an empty
// std::function throws.
GroundSeams ground_seams;

bool read_surfaces(Terrain *t, const char *dir)
{
    char path[data_path_max];
    ground_path(path, dir, "tileinfo");
    DataStream *s = open_data(path, "rb");
    auto *surfaces = (SurfaceType *)allocate_or_die(sizeof(SurfaceType) * max_surfaces);
    int count;
    if (s) {
        count = read_tileinfo(s, surfaces);
    } else {
        // path is reused, so the messages below name the last file tried.
        ground_path(path, dir, "texturelist");
        s = open_data(path, "rb");
        if (!s) {
            show_message("Can't open '%.950s'", path);
            release(surfaces);
            return false;
        }
        count = read_texturelist(s, surfaces);
    }
    close_data(s);
    // Stored before the count is checked, so that on failure the array belongs to the record and
    // free_ground can release it.
    t->surfaces = surfaces;
    t->surface_count = count;
    // Every tile must name a surface; a ground without any cannot be ridden.
    if (count == 0) {
        show_message("No ground surfaces in '%.950s'", path);
        return false;
    }
    compute_transition_codes(surfaces, count);
    return true;
}

static bool run_step(const std::function<bool(Terrain &)> &step, Terrain *t)
{
    // An unset seam counts as a step that succeeded.
    return !step || step(*t);
}

static bool load_steps(Terrain *t, const char *dir, int render_method)
{
    show_status_logged("Loading terrain");
    show_status_logged("Loading heights");
    char path[data_path_max];
    ground_path(path, dir, "terrain.hf");
    DataStream *s = open_data(path, "rb");
    if (!s) {
        show_message("Can't open '%.950s'", path);
        return false;
    }
    bool ok = read_heights(t, s, dir);
    close_data(s);
    if (!ok)
        return false;
    if (ground_seams.setup_render && !ground_seams.setup_render(*t, render_method))
        return false;
    // The short circuit keeps these in order and stops at the first failure. What was loaded so
    // far stays in t for load_ground to free.
    if (!read_shading(t, dir) || !read_shadows(t, dir) || !read_surfaces(t, dir) || !read_tile_map(t, dir))
        return false;
    if (!run_step(ground_seams.create_normal_texture, t) || !run_step(ground_seams.create_low_detail_textures, t) ||
        !run_step(ground_seams.create_ground_textures, t))
        return false;
    return !ground_seams.load_decals || ground_seams.load_decals(*t, dir);
}

bool load_ground(Terrain *t, const char *dir, int render_method)
{
    // Loading over an existing ground frees it first, so t must be either zeroed or a loaded
    // record, never uninitialized memory.
    free_ground(t);
    if (load_steps(t, dir, render_method)) {
        // A fresh load has no pending edits, so the change state left from an earlier ground is
        // reset here.
        t->change_flags = 0;
        t->change_lock = 0;
        t->edit_counter = 1;
        return true;
    }
    free_ground(t);
    return false;
}

static void release_texture(unsigned texture)
{
    if (texture && ground_seams.release_texture)
        ground_seams.release_texture(texture);
}

void free_ground(Terrain *t)
{
    // The renderer goes first, while the record it is handed still has its arrays.
    if (ground_seams.free_render)
        ground_seams.free_render(*t);
    // The surfaces hold the only texture ids used here, so these are released before
    // free_terrain_arrays. The null test covers a load that stopped before read_surfaces.
    for (int i = 0; t->surfaces && i < t->surface_count; i++) {
        release_texture(t->surfaces[i].texture);
        for (const RoostType &r : t->surfaces[i].roost)
            release_texture(r.texture);
    }
    free_terrain_arrays(t);
}
