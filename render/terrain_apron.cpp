// The ground beyond the field. The bikes, the robots and the camera take every
// point outside the field at the height of the nearest border point (its
// vertex indices clamped), so the border's profile runs on outwards, level, to
// the horizon; this draws that ground instead of leaving the sky's lower half
// and the clear colour showing. The strips start from the same border vertices
// as this frame's border patches, so no crack opens between the two.
#include <algorithm>
#include <vector>

#include "render/gl_caps.h"
#include "render/terrain.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace
{

// Rings of growing width out to past any far plane: the fixed pipeline fogs
// per vertex, and one quad to the horizon would fog its near end as if far.
constexpr float apron_rings[] = {0, 40, 100, 200, 400, 700, 1200, 2000, 3500, 6000, 10000, 20000, 100000};
constexpr int apron_ring_count = sizeof apron_rings / sizeof apron_rings[0];

struct BorderVertex {
    int col, row;
};

// Cells per side of the leaf patch that holds cell (col, row) this frame.
int leaf_cells(const Terrain &t, const GroundRender &r, int col, int row)
{
    int level = 0, x = 0, y = 0, cells = t.side - 1;
    while (level < r.levels - 1 && r.split[node_index(level, x, y)]) {
        cells /= 2;
        level++;
        x = col / cells;
        y = row / cells;
    }
    return cells;
}

// One edge's vertices in order: the corners of the leaf patches along it
// (a border patch gets no extra vertex on its outer side).
std::vector<BorderVertex> edge_vertices(const Terrain &t, const GroundRender &r, int edge)
{
    int last = t.side - 1;
    std::vector<BorderVertex> out;
    for (int i = 0; i < last;) {
        int col = edge < 2 ? i : (edge == 2 ? 0 : last - 1);
        int row = edge < 2 ? (edge == 0 ? 0 : last - 1) : i;
        out.push_back(edge < 2 ? BorderVertex{i, edge == 0 ? 0 : last} : BorderVertex{edge == 2 ? 0 : last, i});
        i += leaf_cells(t, r, col, row);
    }
    out.push_back(edge < 2 ? BorderVertex{last, edge == 0 ? 0 : last} : BorderVertex{edge == 2 ? 0 : last, last});
    return out;
}

struct ApronPainter {
    const Terrain &t;
    unsigned bound = ~0u;

    // The border vertex's surface picture, repeating once per tile, under its baked shading.
    void vertex(const BorderVertex &v, float dx, float dz)
    {
        const uint8_t *s = t.shading + 3 * (v.row * t.side + v.col);
        glColor3f(s[0] / 128.0f, s[1] / 128.0f, s[2] / 128.0f);
        float x = v.col * t.spacing + dx, z = v.row * t.spacing + dz;
        glTexCoord2f(x / t.tile_size, z / t.tile_size);
        glVertex3f(x, vertex_height(t, v.col, v.row), z);
    }

    void bind(const BorderVertex &v)
    {
        unsigned texture = t.surfaces ? surface_at(t, v.col * t.spacing, v.row * t.spacing).texture : 0;
        if (texture == bound)
            return;
        glEnd();
        if (texture) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        bound = texture;
        glBegin(GL_QUADS);
    }

    void strip(const std::vector<BorderVertex> &edge, float ox, float oz)
    {
        for (size_t i = 0; i + 1 < edge.size(); i++) {
            bind(edge[i]);
            for (int k = 0; k + 1 < apron_ring_count; k++) {
                float a = apron_rings[k], b = apron_rings[k + 1];
                vertex(edge[i], ox * a, oz * a);
                vertex(edge[i + 1], ox * a, oz * a);
                vertex(edge[i + 1], ox * b, oz * b);
                vertex(edge[i], ox * b, oz * b);
            }
        }
    }

    // Beyond a corner both indices clamp: level at the corner's height.
    void corner(const BorderVertex &v, float ox, float oz)
    {
        bind(v);
        for (int i = 0; i + 1 < apron_ring_count; i++)
            for (int k = 0; k + 1 < apron_ring_count; k++) {
                float a = apron_rings[i], b = apron_rings[i + 1], c = apron_rings[k], d = apron_rings[k + 1];
                vertex(v, ox * a, oz * c);
                vertex(v, ox * b, oz * c);
                vertex(v, ox * b, oz * d);
                vertex(v, ox * a, oz * d);
            }
    }
};

} // namespace

void draw_terrain_apron(const Terrain &t, const GroundRender &r)
{
    if (!t.heights || !t.shading || r.levels < 1)
        return;
    std::vector<BorderVertex> edges[4];
    for (int e = 0; e < 4; e++)
        edges[e] = edge_vertices(t, r, e);
    int last = t.side - 1;
    ApronPainter p{t};
    glBegin(GL_QUADS);
    p.strip(edges[0], 0, -1);
    p.strip(edges[1], 0, 1);
    p.strip(edges[2], -1, 0);
    p.strip(edges[3], 1, 0);
    p.corner({0, 0}, -1, -1);
    p.corner({last, 0}, 1, -1);
    p.corner({0, last}, -1, 1);
    p.corner({last, last}, 1, 1);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}
