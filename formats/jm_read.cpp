// Reading ".jm" files. Counts come from the file and are not trusted: arrays
// grow only as numbers are actually read, so a file claiming a billion
// vertices costs no more memory than the numbers it holds.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/messages.h"
#include "formats/model.h"
#include "formats/model_text.h"

namespace
{

// Beyond this, 3·T and 4·V style index arithmetic could overflow an int.
constexpr int max_count = 1 << 24;
// Caps the first reservation only; longer arrays grow as their numbers arrive.
constexpr size_t reserve_limit = 1 << 16;

// State shared by all parts of one file. bone_count stays 0 unless a version 2 header sets it, and
// degenerate adds up over the parts for a single message at the end.
struct JmReader {
    TextScanner s;
    const char *name;
    int version;
    int bone_count;
    int degenerate;
};

void set_material(ModelPart *p, float m, float a, float r, float g, float b)
{
    p->mode = m;
    p->reflectivity = a;
    p->colour[0] = r;
    p->colour[1] = g;
    p->colour[2] = b;
    // The second header number doubles as opacity when the mode is negative; otherwise the part is
    // opaque.
    p->colour[3] = m >= 0 ? 1 : a;
}

// Keeps the four largest positive weights of a vertex as they stream past.
struct Influences {
    float weight[bone_influences] = {};
    int bone[bone_influences] = {};
    bool fifth = false;

    // A new weight replaces the smallest of the four when it is larger: 0.15 after 0.4, 0.3, 0.2
    // and 0.1 pushes out 0.1. Zero, negative and not-a-number weights are ignored.
    void add(float w, int b)
    {
        if (!(w > 0))
            return;
        int smallest = 0;
        for (int i = 1; i < bone_influences; i++)
            if (weight[i] < weight[smallest])
                smallest = i;
        // The smallest slot being filled means all four are, so this weight is at least the fifth.
        if (weight[smallest] > 0)
            fifth = true;
        if (w > weight[smallest]) {
            weight[smallest] = w;
            bone[smallest] = b;
        }
    }

    // Makes the weights sum to 1 again, which dropping small influences may have upset. Call it
    // after the last add.
    void normalise()
    {
        float sum = 0;
        for (float w : weight)
            sum += w;
        if (sum > 0) {
            for (float &w : weight)
                w /= sum;
            return;
        }
        // Unweighted vertices follow the first bone rather than collapsing to the origin.
        for (int i = 0; i < bone_influences; i++) {
            // Four quarters on bone 0 act as one full weight, so the sum is still 1.
            weight[i] = 0.25f;
            bone[i] = 0;
        }
    }
};

// Reads position, normal and texture coordinates, then one weight for each bone of the file, zeros
// included. Without bones the rest and weight arrays stay empty.
bool read_vertex(JmReader *r, ModelPart *p, bool *warned)
{
    float v[8];
    for (float &x : v)
        if (!scan_float(&r->s, &x))
            return false;
    p->positions.insert(p->positions.end(), v, v + 3);
    p->normals.insert(p->normals.end(), v + 3, v + 6);
    p->texcoords.push_back(v[6]);
    // The file's v runs the other way: 0.25 there becomes 0.75 here. append_vertex turns it back
    // when writing.
    p->texcoords.push_back(1 - v[7]);
    if (p->bone_count == 0)
        return true;

    Influences inf;
    for (int b = 0; b < p->bone_count; b++) {
        float w;
        if (!scan_float(&r->s, &w))
            return false;
        inf.add(w, b);
    }
    // The caller owns the flag, so a part warns once, however many of its vertices are affected.
    if (inf.fifth && !*warned) {
        show_message("Warning: vertex with more than 4 bone influences in '%.900s'", r->name);
        *warned = true;
    }
    inf.normalise();
    // Skinned parts hold the pose twice: the rest arrays keep the file's values, and positions and
    // normals start out equal to them.
    p->rest_positions.insert(p->rest_positions.end(), v, v + 3);
    p->rest_normals.insert(p->rest_normals.end(), v + 3, v + 6);
    p->weights.insert(p->weights.end(), inf.weight, inf.weight + bone_influences);
    p->bones.insert(p->bones.end(), inf.bone, inf.bone + bone_influences);
    return true;
}

// Appends to the part's arrays, so the part must be fresh from empty_part. The counts are stored
// only once every number has been read.
bool read_body(JmReader *r, ModelPart *p, int vertices, int triangles)
{
    if (vertices < 0 || triangles < 0 || vertices > max_count || triangles > max_count)
        return false;
    p->positions.reserve(3 * std::min<size_t>(vertices, reserve_limit));
    p->triangles.reserve(3 * std::min<size_t>(triangles, reserve_limit));
    bool warned = false;
    for (int i = 0; i < vertices; i++)
        if (!read_vertex(r, p, &warned))
            return false;
    for (int i = 0; i < 3 * triangles; i++) {
        int k;
        if (!scan_int(&r->s, &k))
            return false;
        p->triangles.push_back(k);
    }
    p->vertex_count = vertices;
    p->triangle_count = triangles;
    // Indices were taken from the file unchecked. This call removes triangles that point outside
    // the vertices, so it must come before compute_tangents.
    r->degenerate += remove_degenerate_triangles(p);
    compute_tangents(p);
    return true;
}

ModelPart empty_part(const JmReader &r)
{
    ModelPart p{};
    p.name = intern(r.name);
    p.bone_count = r.bone_count;
    return p;
}

bool read_version0(JmReader *r, std::vector<ModelPart> *parts)
{
    int vertices, triangles;
    if (!scan_int(&r->s, &vertices) || !scan_int(&r->s, &triangles))
        return false;
    ModelPart p = empty_part(*r);
    set_material(&p, 0, 1, 0, 0, 0);
    if (!read_body(r, &p, vertices, triangles))
        return false;
    parts->push_back(std::move(p));
    return true;
}

// Returning false is also how the list of parts ends: at the end of the text the first scan_float
// fails. A part is added only when it was read completely.
bool read_part(JmReader *r, std::vector<ModelPart> *parts)
{
    float h[5];
    int vertices, triangles;
    for (float &x : h)
        if (!scan_float(&r->s, &x))
            return false;
    if (!scan_int(&r->s, &vertices) || !scan_int(&r->s, &triangles))
        return false;
    ModelPart p = empty_part(*r);
    set_material(&p, h[0], h[1], h[2], h[3], h[4]);
    if (!read_body(r, &p, vertices, triangles))
        return false;
    parts->push_back(std::move(p));
    return true;
}

// Text that does not start with "JM" is version 0, which has no header, so the position goes back
// to let read_version0 take its two counts from there.
bool read_header(JmReader *r)
{
    size_t start = r->s.at;
    if (!scan_literal(&r->s, "JM")) {
        r->s.at = start;
        r->version = 0;
        return true;
    }
    // "JM%d": the number follows the letters directly.
    if (r->s.at >= r->s.size || isspace((unsigned char)r->s.text[r->s.at]) || !scan_int(&r->s, &r->version))
        return false;
    if (r->version == 1)
        return true;
    if (r->version != 2)
        return false;
    std::string skeleton;
    // The skeleton's name is read to get past it and then dropped; the parts begin right behind
    // it.
    return scan_int(&r->s, &r->bone_count) && r->bone_count >= 0 && scan_word(&r->s, &skeleton, 1023);
}

} // namespace

// Version 0 holds exactly one part, later versions as many as can be read. On failure *parts is
// left empty.
bool parse_jm(const char *bytes, size_t size, const char *name, std::vector<ModelPart> *parts)
{
    parts->clear();
    std::string text(bytes, size);
    JmReader r{scanner_over(text), name ? name : "", 0, 0, 0};
    bool ok = read_header(&r);
    if (ok && r.version == 0) {
        ok = read_version0(&r, parts);
    } else if (ok) {
        // Stops at the first part that cannot be read; the ones before it are kept, and one is
        // enough for success.
        while (read_part(&r, parts)) {
        }
        ok = !parts->empty();
    }
    if (r.degenerate != 0)
        show_message("%d degenerate triangles deleted in %.100s", r.degenerate, r.name);
    if (!ok) {
        parts->clear();
        return false;
    }
    // Needs the full list, since each part's figure also covers the parts after it.
    compute_texel_density(parts);
    return true;
}
