// Cleaning and derived vertex data of model parts.
#include <algorithm>
#include <cmath>

#include "formats/model.h"

namespace
{

void sub3(const float *a, const float *b, float *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = a[i] - b[i];
}

// The result must not share memory with a or b, because out[0] is written before the inputs are
// last read.
void cross3(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot3(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Indices are checked before any position is read, so a triangle naming a vertex that does not
// exist counts as degenerate too.
bool degenerate(const ModelPart &p, const int *t)
{
    for (int k = 0; k < 3; k++)
        if (t[k] < 0 || t[k] >= p.vertex_count)
            return true;
    float e1[3], e2[3], n[3];
    sub3(&p.positions[3 * t[1]], &p.positions[3 * t[0]], e1);
    sub3(&p.positions[3 * t[2]], &p.positions[3 * t[0]], e2);
    cross3(e1, e2, n);
    // The cross product is as long as twice the triangle's area, so this limit on its square drops
    // areas below 2^-41.
    return dot3(n, n) < 0x1p-80f;
}

} // namespace

// Compacts the list in place; kept never passes i, so no unread triangle is overwritten. Run it
// before compute_tangents and compute_texel_density, which use the indices without checking them.
// Vertices stay, even those no triangle uses any more.
int remove_degenerate_triangles(ModelPart *part)
{
    int kept = 0;
    for (int i = 0; i < part->triangle_count; i++) {
        const int *t = &part->triangles[3 * i];
        if (degenerate(*part, t))
            continue;
        for (int k = 0; k < 3; k++)
            part->triangles[3 * kept + k] = t[k];
        kept++;
    }
    int removed = part->triangle_count - kept;
    part->triangle_count = kept;
    part->triangles.resize(3 * kept);
    return removed;
}

// Solves each triangle for the direction in which u grows, adds it to its three corners and
// normalises the sums. With e1 = (2,0,0) for du 1, dv 0 and e2 = (0,2,0) for du 0, dv 1, det is 1
// and the corners get (2,0,0).
void compute_tangents(ModelPart *p)
{
    p->tangents.assign(3 * p->vertex_count, 0.0f);
    for (int i = 0; i < p->triangle_count; i++) {
        const int *t = &p->triangles[3 * i];
        const float *uv0 = &p->texcoords[2 * t[0]], *uv1 = &p->texcoords[2 * t[1]], *uv2 = &p->texcoords[2 * t[2]];
        float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
        float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
        float det = du1 * dv2 - du2 * dv1;
        // A triangle with almost no area in texture space has no usable direction, and dividing by
        // det would swamp its neighbours' share.
        if (std::fabs(det) < 0x1p-20f)
            continue;
        float e1[3], e2[3];
        sub3(&p->positions[3 * t[1]], &p->positions[3 * t[0]], e1);
        sub3(&p->positions[3 * t[2]], &p->positions[3 * t[0]], e2);
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++)
                p->tangents[3 * t[k] + c] += (dv2 * e1[c] - dv1 * e2[c]) / det;
    }
    for (int v = 0; v < p->vertex_count; v++) {
        float *tv = &p->tangents[3 * v];
        float length = std::sqrt(dot3(tv, tv));
        // Vertices without a contribution, or whose sum cancelled out or overflowed, get a zero
        // tangent instead of a division by zero.
        if (length > 0 && std::isfinite(length))
            for (int c = 0; c < 3; c++)
                tv[c] /= length;
        else
            tv[0] = tv[1] = tv[2] = 0;
    }
}

// Finds the largest change of u and of v per unit of edge length. An edge 2 long on which u runs
// from 0 to 0.5 counts as 0.25. du and dv are not reset between parts, which is what carries the
// later parts' maximum forward.
void compute_texel_density(std::vector<ModelPart> *parts)
{
    float du = 0, dv = 0;
    // Each part's figure covers itself and the parts after it, so walk backwards.
    for (auto it = parts->rbegin(); it != parts->rend(); ++it) {
        ModelPart &p = *it;
        for (int i = 0; i < p.triangle_count; i++) {
            for (int k = 0; k < 3; k++) {
                int a = p.triangles[3 * i + k], b = p.triangles[3 * i + (k + 1) % 3];
                float e[3];
                sub3(&p.positions[3 * b], &p.positions[3 * a], e);
                float length = std::sqrt(dot3(e, e));
                // Very short edges would give huge ratios. The negated test also skips a length
                // that is not a number.
                if (!(length >= 1.0f / 16))
                    continue;
                du = std::max(du, std::fabs(p.texcoords[2 * b] - p.texcoords[2 * a]) / length);
                dv = std::max(dv, std::fabs(p.texcoords[2 * b + 1] - p.texcoords[2 * a + 1]) / length);
            }
        }
        p.texel_density[0] = du;
        p.texel_density[1] = dv;
    }
}
