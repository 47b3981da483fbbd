// The track as a scene for the POV-Ray ray tracer: the statue models as
// meshes placed by their orientations, the billboards and the height field.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "editor/editor.h"
#include "formats/model.h"
#include "track/billboard.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{
std::string format(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *f, ...)
{
    // A result holds at most 511 characters; vsnprintf cuts longer text and still ends it with a
    // 0.
    char buffer[512];
    va_list args;
    va_start(args, f);
    vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

// The model's parts read from its file; the drawing's table is not needed.
bool read_model(const char *name, Model *model)
{
    DataStream *in = open_data(name, "rb");
    if (!in)
        return false;
    std::vector<char> bytes;
    char block[65536];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    close_data(in);
    model->name = name;
    // A file that parses but yields no parts counts as unreadable, so no empty mesh gets declared.
    return parse_jm(bytes.data(), bytes.size(), name, &model->parts) && !model->parts.empty();
}

// One statue as an object of the scene. POV-Ray applies modifiers in the order they are written,
// so the turn comes before the move; the other way round, the statue would swing about the world's
// origin.
std::string statue_text(const Statue &s, const std::string &id)
{
    std::string t = "\tobject {\n\t\t" + id + "\n";
    if (s.texture_name) {
        const char *name = s.texture_name[0] == '@' ? s.texture_name + 1 : s.texture_name;
        size_t len = strlen(s.texture_name);
        bool ppm = len >= 5 && strcmp(s.texture_name + len - 4, ".ppm") == 0;
        t += format("\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                    ppm ? "ppm" : "png", name);
    }
    const float *m = s.orientation;
    // POV-Ray wants the image of the x axis first, then y, then z. These are the columns of the
    // row-by-row orientation, hence m[0], m[3], m[6] for x. The last three numbers, the shift,
    // stay 0 because the translate line below does the move.
    t +=
        format("\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
    t += format("\t\ttranslate <%f,%f,%f>\n", s.position[0], s.position[1], s.position[2]);
    return t + "\t}\n";
}
} // namespace

// Declarations and uses both get their names here, so the two always agree. The cut keeps the
// slash, which then turns into an underscore: "@data/rock-1.jm" gives "_rock_1", while "rock-1.jm"
// gives "rock_1". A bare name starting with a digit gets an underscore in front, as an identifier
// may not begin with one.
std::string pov_identifier(const char *file_name)
{
    std::string name = file_name[0] == '@' ? file_name + 1 : file_name;
    size_t slash = name.rfind('/');
    std::string part = slash == std::string::npos ? name : name.substr(slash);
    size_t dot = part.rfind('.');
    if (dot != std::string::npos)
        part = part.substr(0, dot);
    std::string id;
    if (!part.empty() && isdigit((unsigned char)part[0]))
        id = "_";
    for (char c : part)
        id += isalnum((unsigned char)c) ? c : '_';
    return id;
}

bool export_pov(const std::string &path)
{
    if (!editor.terrain)
        return false;
    std::vector<std::string> models; // distinct statue models by first use
    std::vector<bool> readable;
    std::string text;
    for (int i = 0; i < statues.count; i++) {
        const char *m = statues.items[i].model_name;
        if (!m)
            continue;
        bool seen = false;
        for (const std::string &s : models)
            seen |= s == m;
        if (seen)
            continue;
        models.push_back(m);
        Model model;
        // Runs parallel to models: a failed read is remembered too, so the file is not tried again
        // and its statues are left out below.
        readable.push_back(read_model(m, &model));
        // The mesh is declared ahead of the union, since POV-Ray must know an identifier before
        // its use.
        if (readable.back())
            text += "#declare " + pov_identifier(m) + " = " + pov_mesh_text(model);
    }
    if (statues.count > 0) {
        text += "#declare statues = union {\n";
        for (int i = 0; i < statues.count; i++) {
            const Statue &s = statues.items[i];
            if (!s.model_name)
                continue;
            for (size_t k = 0; k < models.size(); k++)
                if (models[k] == s.model_name && readable[k])
                    text += statue_text(s, pov_identifier(s.model_name));
        }
        text += "}\n";
    }
    text += "#declare billboards = union {\n";
    for (int i = 0; i < billboards.count; i++) {
        const Billboard &b = billboards.items[i];
        if (!b.texture_name)
            continue;
        // The parentheses make this a macro call. No such macro is written here, so the scene
        // using this text must define one for each billboard texture.
        text += "object {\n\t" + pov_identifier(b.texture_name) + "()\n";
        text += format("\ttranslate <%f,%f,%f>\n", b.position[0], b.position[1], b.position[2]) + "}\n";
    }
    text += "}\n";
    const Terrain &t = *editor.terrain;
    // A height field fills the unit cube. Mirroring z takes 0..1 to -1..0 and the shift by 1
    // brings it back to 0..1, now reversed.
    text += "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n";
    // Heights from -10 to 30 are stretched by 40 and then moved by -10, so the picture's 0 lands
    // at -10 and its full white at 30.
    text += format("\tscale <%f,%f,%f>\n", t.world_size, t.max_height - t.min_height, t.world_size);
    text += format("\ttranslate <0,%f,0>\n}\n", t.min_height);
    // Whole or not at all: a full disk must not leave half a scene that the
    // ray tracer then reads as the track.
    return write_whole_file(path.c_str(), text.data(), text.size());
}
