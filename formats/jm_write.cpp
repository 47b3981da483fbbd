// Writing ".jm" files, for the data builder that makes the game's models.
#include <cstdarg>
#include <cstdio>

#include "core/datafile.h"
#include "formats/model.h"

namespace
{

void append(std::string *out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// One call adds at most 255 characters and cuts the rest, so long lines are built from several
// calls, as the bone weights are.
void append(std::string *out, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
}

// Skinned parts write the rest pose, which is what read_vertex took from the file, since positions
// may hold another pose by now. Nine significant digits are enough to read back the same float.
void append_vertex(std::string *out, const ModelPart &p, int v)
{
    bool skinned = p.bone_count > 0 && p.rest_positions.size() >= 3 * (size_t)p.vertex_count;
    const float *pos = skinned ? &p.rest_positions[3 * v] : &p.positions[3 * v];
    const float *nor = skinned ? &p.rest_normals[3 * v] : &p.normals[3 * v];
    append(out, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", pos[0], pos[1], pos[2], nor[0], nor[1], nor[2],
           p.texcoords[2 * v], 1 - p.texcoords[2 * v + 1]);
    if (skinned) {
        // Expands the four stored influences to one weight per bone, as read_vertex expects. Slots
        // are summed because several may name one bone: an unweighted vertex holds 0.25 four times
        // on bone 0 and is written as 1.
        for (int b = 0; b < p.bone_count; b++) {
            float w = 0;
            for (int i = 0; i < bone_influences; i++)
                if (p.bones[bone_influences * v + i] == b)
                    w += p.weights[bone_influences * v + i];
            append(out, " %.9g", w);
        }
    }
    *out += "\n";
}

} // namespace

std::string jm_text(const std::vector<ModelPart> &parts, const char *skeleton)
{
    // The header has a single bone count, so all parts must share that of the first.
    int bones = parts.empty() ? 0 : parts[0].bone_count;
    std::string out;
    if (bones > 0)
        append(&out, "JM2\n%d %s\n", bones, skeleton && *skeleton ? skeleton : "skeleton");
    else
        out = "JM1\n";
    for (const ModelPart &p : parts) {
        // The order must match read_part: five material numbers, then the two counts.
        append(&out, "%.9g %.9g %.9g %.9g %.9g %d %d\n", p.mode, p.reflectivity, p.colour[0], p.colour[1], p.colour[2],
               p.vertex_count, p.triangle_count);
        for (int v = 0; v < p.vertex_count; v++)
            append_vertex(&out, p, v);
        for (int t = 0; t < p.triangle_count; t++)
            append(&out, "%d %d %d\n", p.triangles[3 * t], p.triangles[3 * t + 1], p.triangles[3 * t + 2]);
    }
    return out;
}

bool write_jm(const char *name, const std::vector<ModelPart> &parts, const char *skeleton)
{
    std::string text = jm_text(parts, skeleton);
    return write_whole_file(name, text.data(), text.size());
}
