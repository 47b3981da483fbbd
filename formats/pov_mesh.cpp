// POV-Ray "mesh2" export of models, for the editor's scene export.
#include <cstdarg>
#include <cstdio>

#include "core/datafile.h"
#include "formats/model.h"

namespace
{

// The attribute lets the compiler check the arguments against the format. It needs this separate
// declaration because GCC does not accept it in this position on a definition.
void append(std::string *out, const char *format, ...) __attribute__((format(printf, 2, 3)));

void append(std::string *out, const char *format, ...)
{
    // One call adds at most 511 characters; longer text is cut. A float printed with %f takes at
    // most 47, so three of them fit easily.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
}

void append_vectors(std::string *out, const char *block, const std::vector<float> &values, int count)
{
    append(out, "\t%s {\n", block);
    append(out, "\t\t%d\n", count);
    for (int i = 0; i < count; i++) {
        // values is a flat array, so vertex 2 starts at index 6. It must hold at least 3 * count
        // floats.
        const float *v = &values[3 * i];
        append(out, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], i + 1 < count ? "," : "");
    }
    *out += "\t}\n";
}

void append_part(std::string *out, const ModelPart &p)
{
    *out += "mesh2 {\n";
    append_vectors(out, "vertex_vectors", p.positions, p.vertex_count);
    append_vectors(out, "normal_vectors", p.normals, p.vertex_count);
    *out += "\tuv_vectors {\n";
    append(out, "\t\t%d\n", p.vertex_count);
    for (int i = 0; i < p.vertex_count; i++)
        append(out, "\t\t<%f,%f>%s\n", p.texcoords[2 * i], p.texcoords[2 * i + 1], i + 1 < p.vertex_count ? "," : "");
    *out += "\t}\n";
    *out += "\tface_indices {\n";
    // The indices count from 0 within this part's own vertex_vectors, so parts need no offset when
    // several are written.
    append(out, "\t\t%d\n", p.triangle_count);
    for (int i = 0; i < p.triangle_count; i++) {
        const int *t = &p.triangles[3 * i];
        append(out, "\t\t<%d,%d,%d>%s\n", t[0], t[1], t[2], i + 1 < p.triangle_count ? "," : "");
    }
    *out += "\t}\n";
    *out += "}\n";
}

} // namespace

std::string pov_mesh_text(const Model &model)
{
    std::string out;
    // A model without parts gives an empty text.
    bool several = model.parts.size() > 1;
    if (several)
        out += "union {\n";
    for (const ModelPart &p : model.parts)
        append_part(&out, p);
    if (several)
        out += "}\n";
    return out;
}

bool write_pov_mesh(const Model &model, DataStream *stream)
{
    std::string text = pov_mesh_text(model);
    return put_block(stream, text.data(), text.size()) == text.size();
}
