#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "formats/shape.h"
#include "track/statue.h"
#include "track/terrain.h"

// Each cell lists the statues whose shapes reach into it, in increasing order,
// so that a bike only tests the few statues near it.
struct IntList {
    int *items;
    int count;
    int capacity;
};

struct StatueGrid {
    IntList cells[statue_grid_cells * statue_grid_cells];
    IntList merged; // the last lookup spanning more than one cell
};

static StatueGrid grid;

static void push(IntList &l, int v)
{
    if (l.count == l.capacity) {
        int capacity = l.capacity ? l.capacity * 2 : 8;
        void *p = reallocate(l.items, sizeof(int) * capacity);
        if (!p)
            return; // the statue is dropped from this cell
        l.items = static_cast<int *>(p);
        l.capacity = capacity;
    }
    l.items[l.count++] = v;
}

int statue_grid_cell(float v, float world_size)
{
    if (!(world_size > 0))
        return 0;
    // The grid covers the middle three quarters; the outer eighth falls into the border cells.
    double c = std::floor((v / world_size - 0.125) * 4.0 / 3.0 * statue_grid_cells);
    if (!(c >= 0)) // also NaN
        return 0;
    return c > statue_grid_cells - 1 ? statue_grid_cells - 1 : static_cast<int>(c);
}

void free_statue_grid()
{
    for (IntList &l : grid.cells)
        release(l.items);
    release(grid.merged.items);
    grid = {};
}

void build_statue_grid()
{
    for (IntList &l : grid.cells)
        l.count = 0;
    float size = terrain.world_size;
    for (int i = 0; i < statues.count; i++) {
        const Statue &s = statues.items[i];
        if (!s.shape)
            continue;
        float r = s.shape->bounding_radius;
        int c0 = statue_grid_cell(s.position[0] - r, size), c1 = statue_grid_cell(s.position[0] + r, size);
        int r0 = statue_grid_cell(s.position[2] - r, size), r1 = statue_grid_cell(s.position[2] + r, size);
        for (int row = r0; row <= r1; row++)
            for (int col = c0; col <= c1; col++)
                push(grid.cells[row * statue_grid_cells + col], i);
    }
}

int statues_near(float x, float z, const int **list)
{
    float size = terrain.world_size;
    int c0 = statue_grid_cell(x - 6, size), c1 = statue_grid_cell(x + 6, size);
    int r0 = statue_grid_cell(z - 6, size), r1 = statue_grid_cell(z + 6, size);
    if (c0 == c1 && r0 == r1) {
        const IntList &l = grid.cells[r0 * statue_grid_cells + c0];
        *list = l.items;
        return l.count;
    }
    IntList &m = grid.merged;
    m.count = 0;
    for (int row = r0; row <= r1; row++)
        for (int col = c0; col <= c1; col++) {
            const IntList &l = grid.cells[row * statue_grid_cells + col];
            for (int k = 0; k < l.count; k++)
                push(m, l.items[k]);
        }
    std::sort(m.items, m.items + m.count);
    m.count = static_cast<int>(std::unique(m.items, m.items + m.count) - m.items);
    *list = m.items;
    return m.count;
}
