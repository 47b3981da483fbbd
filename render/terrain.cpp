// Drawing the ground from the split quadtree, and the renderer's place in the
// ground load.
#include "render/terrain.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "render/gl_caps.h"
#include "render/shader.h"
#include "render/texture.h"
#include "track/ground.h"
#include "track/terrain.h"

namespace
{

// Turns the quadtree's split marks into textured triangles each frame, and connects the renderer
// to the ground loader. update_terrain_frame should run before draw_terrain, so that textures and
// split distances are current. draw_terrain marks the nodes, then DrawPass walks down to the
// unsplit ones, looks up the texture covering each and appends a fan to that texture's batch; the
// batches are then drawn one by one. All of it works on the record in t.render, which setup_seam
// has created and free_terrain_render destroys.
struct TextureRegion {
    unsigned texture, normal, specular;
    float x0, z0, size; // world square the texture covers
};

// The finest ring texture that holds the node's tile, else its block texture.
TextureRegion texture_for(const Terrain &t, const GroundRender &r, int level, int x, int y)
{
    int entries = t.tiles_per_side >> level, ex = x * entries, ez = y * entries;
    float entry_size = t.tile_size;
    for (int ring = std::max(r.ring_first, 0); ring <= ring_level_max; ring++) {
        // A tile of this ring covers 1 << ring entries a side, so a node of 4 entries needs ring 2
        // or coarser.
        if (entries > (1 << ring))
            continue;
        const GroundRing &g = r.rings[ring];
        int tx = ex >> ring, tz = ez >> ring;
        if (tx < g.origin_x || tz < g.origin_z || tx >= g.origin_x + ring_tiles || tz >= g.origin_z + ring_tiles)
            continue;
        // Tiles wrap around the 4 x 4 slots, so a tile keeps its slot while the window moves. Tile
        // (6, 9) sits in slot (9 % 4) * 4 + 6 % 4 = 6.
        int i = (tz % ring_tiles) * ring_tiles + tx % ring_tiles;
        // The slot may still hold another tile or the placeholder; the search then goes on to a
        // coarser ring.
        if (g.tile_x[i] == tx && g.tile_z[i] == tz)
            return {g.textures[i],
                    g.normals[i],
                    g.speculars[i],
                    (float)(tx << ring) * entry_size,
                    (float)(tz << ring) * entry_size,
                    (float)(1 << ring) * entry_size};
    }
    int bx = std::min(ex / r.block_entries, r.block_side - 1), bz = std::min(ez / r.block_entries, r.block_side - 1);
    int b = bz * r.block_side + bx;
    return {r.blocks[b],
            r.block_normals ? r.block_normals[b] : 0,
            r.block_speculars ? r.block_speculars[b] : 0,
            (float)(bx * r.block_entries) * entry_size,
            (float)(bz * r.block_entries) * entry_size,
            (float)r.block_entries * entry_size};
}

// Batches are matched by colour texture alone and stay in the list between frames. Adding one can
// move the others, so the returned reference is good only until the next call.
GroundBatch &batch_for(GroundRender &r, const TextureRegion &region)
{
    for (GroundBatch &b : r.batches)
        if (b.texture == region.texture)
            return b;
    r.batches.push_back({region.texture, region.normal, region.specular, {}});
    return r.batches.back();
}

struct DrawPass {
    Terrain &t;
    GroundRender &r;
    const float *camera;
    const float *forward;

    bool split_at(int level, int x, int y) const
    {
        // Neighbours beyond the field's edge count as unsplit, so the outer border gets no extra
        // vertices.
        int n = 1 << level;
        return x >= 0 && y >= 0 && x < n && y < n && r.split[node_index(level, x, y)];
    }

    // Even the node's farthest corner along the view lies behind the eye.
    bool behind(int level, int x, int y) const
    {
        float size = (t.side - 1) * t.spacing / (float)(1 << level);
        // Picks the corner with the largest distance along the view, using the height limits of
        // the whole field. If even that is negative, nothing of the node can be in front of the
        // eye; the test may keep a hidden node but does not drop a visible one.
        float cx = (x + (forward[0] > 0 ? 1 : 0)) * size, cz = (y + (forward[2] > 0 ? 1 : 0)) * size;
        float cy = forward[1] > 0 ? t.max_height : t.min_height;
        return (cx - camera[0]) * forward[0] + (cy - camera[1]) * forward[1] + (cz - camera[2]) * forward[2] < 0;
    }

    void visit(int level, int x, int y)
    {
        if (level < r.levels - 1 && r.split[node_index(level, x, y)]) {
            // Bit 0 of c picks the column and bit 1 the row: c = 2 gives child (2x, 2y + 1).
            for (int c = 0; c < 4; c++)
                visit(level + 1, 2 * x + (c & 1), 2 * y + (c >> 1));
            return;
        }
        if (!behind(level, x, y))
            fan(level, x, y);
    }

    // A fan around the centre, with an extra vertex in the middle of every
    // edge whose neighbour is split, where the neighbour's finer patches meet.
    void fan(int level, int x, int y)
    {
        int cells = (t.side - 1) >> level, h = cells / 2;
        int c0 = x * cells, r0 = y * cells;
        // At most four corners and four edge middles. They are added in order around the rim, so
        // neighbouring entries form the outer edge of one triangle.
        int ring[8][2];
        int n = 0;
        auto add = [&](int c, int row) { ring[n][0] = c, ring[n][1] = row, n++; };
        add(c0, r0);
        if (split_at(level, x, y - 1))
            add(c0 + h, r0);
        add(c0 + cells, r0);
        if (split_at(level, x + 1, y))
            add(c0 + cells, r0 + h);
        add(c0 + cells, r0 + cells);
        if (split_at(level, x, y + 1))
            add(c0 + h, r0 + cells);
        add(c0, r0 + cells);
        if (split_at(level, x - 1, y))
            add(c0, r0 + h);
        TextureRegion region = texture_for(t, r, level, x, y);
        std::vector<float> &v = batch_for(r, region).vertices;
        auto vertex = [&](int c, int row) {
            float wx = c * t.spacing, wz = row * t.spacing;
            v.insert(v.end(), {wx, vertex_height(t, c, row), wz, (wx - region.x0) / region.size,
                               (wz - region.z0) / region.size});
        };
        // One triangle per rim point, the last closing back to the first: 4 triangles when no
        // neighbour is split, 8 when all four are.
        for (int i = 0; i < n; i++) {
            vertex(c0 + h, r0 + h);
            vertex(ring[i][0], ring[i][1]);
            vertex(ring[(i + 1) % n][0], ring[(i + 1) % n][1]);
        }
        r.polygons += n;
    }
};

bool setup_seam(Terrain &t, int method)
{
    if (!setup_terrain_render(t))
        return false;
    // The capability flag alone is not enough; each entry point the painting needs must have been
    // loaded as well.
    bool framebuffers = gl_caps.framebuffer_object && gl_ext.GenFramebuffersEXT && gl_ext.BindFramebufferEXT &&
                        gl_ext.FramebufferTexture2DEXT && gl_ext.CheckFramebufferStatusEXT;
    t.render->method = paint_method_for(method, framebuffers);
    return true;
}

bool textures_seam(Terrain &t)
{
    return create_ground_textures(t);
}

unsigned texture_seam(const char *name)
{
    return load_texture(name, texture_hrepeat | texture_vrepeat);
}

} // namespace

// Textures and the framebuffer go first because their names are held in the record. The pointer is
// cleared at the end, so a second call does nothing.
void free_terrain_render(Terrain &t)
{
    if (!t.render)
        return;
    if (t.render->blocks)
        delete_ground_textures(*t.render);
    delete_low_detail_textures(*t.render);
    if (t.render->framebuffer && gl_ext.DeleteFramebuffersEXT)
        gl_ext.DeleteFramebuffersEXT(1, &t.render->framebuffer);
    release(t.render->split_sq);
    release(t.render->rebuild_sq);
    release(t.render->split);
    delete t.render;
    t.render = nullptr;
}

void init_terrain_renderer()
{
    ground_seams.setup_render = setup_seam;
    ground_seams.create_normal_texture = create_normal_texture;
    ground_seams.create_low_detail_textures = create_low_detail_textures;
    ground_seams.update_byte_normal = update_byte_normal;
    ground_seams.create_ground_textures = textures_seam;
    ground_seams.load_decals = load_decals;
    ground_seams.free_render = free_terrain_render;
    ground_seams.load_texture = texture_seam;
    ground_seams.decal_count = [](const Terrain &t) { return t.render ? (int)t.render->decals.size() : 0; };
    ground_seams.write_decals = write_decals;
}

void update_terrain_frame(Terrain &t, const float camera[3], const float forward[3])
{
    (void)forward;
    if (!t.render)
        return;
    // floor keeps cells left of the origin apart: -0.5 at spacing 1 gives cell -1, where a plain
    // cast would give 0. Without a camera the value lies below the -999999 limit that
    // update_ground_textures takes as no camera.
    int cell_x = camera ? (int)std::floor(camera[0] / t.spacing) : -1000000;
    int cell_z = camera ? (int)std::floor(camera[2] / t.spacing) : -1000000;
    // Comes first because it marks ground textures for repainting, which the next call can then do
    // in the same frame.
    update_low_detail(t);
    update_ground_textures(t, cell_x, cell_z);
    // Ruts change the heights: the split distances follow a little each frame.
    GroundRender &r = *t.render;
    if (!r.lod.active && r.ground_changed) {
        // Cleared before the rebuild starts, so a change made while it runs sets the flag again
        // and leads to another rebuild afterwards.
        r.ground_changed = false;
        start_lod_rebuild(t);
    }
    step_lod_rebuild(t, lod_rebuild_budget);
}

void draw_terrain(Terrain &t, const float camera[3], const float forward[3])
{
    GroundRender *r = t.render;
    if (!r || !r->blocks)
        return;
    // visit and split_at read the marks this sets, so it must come before the walk. Unlike in
    // update_terrain_frame, camera may not be null here: behind reads it.
    split_nodes(t, camera);
    // Clearing keeps each vector's memory for the next frame.
    for (GroundBatch &b : r->batches)
        b.vertices.clear();
    r->polygons = 0;
    DrawPass pass{t, *r, camera, forward};
    pass.visit(0, 0, 0);
    r->polygons_max = std::max(r->polygons_max, r->polygons);

    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    bool lit = r->shaders && gl_caps.ground_shaders;
    if (lit) {
        select_program(program_terrain);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (const GroundBatch &b : r->batches) {
        if (b.vertices.empty())
            continue;
        glBindTexture(GL_TEXTURE_2D, b.texture);
        draw_counters.texture_binds++;
        if (lit)
            bind_texture_unit(GL_TEXTURE1_ARB, b.normal), bind_texture_unit(GL_TEXTURE2_ARB, b.specular);
        // Five floats per vertex, with the texture coordinates starting at the fourth. An unsplit
        // fan is 4 triangles, 12 vertices, 60 floats.
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), b.vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), b.vertices.data() + 3);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(b.vertices.size() / 5));
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Goes back to fixed function before the apron is drawn.
    if (lit)
        select_program(program_fixed);
    draw_terrain_apron(t, *r);
    glEnable(GL_CULL_FACE);
}
