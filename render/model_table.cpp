// The table of loaded models: each file is read once per generation and
// shared; "@" names pick up their level-of-detail variants from the file index.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "formats/model_text.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/texture.h"

namespace
{

// Loads model files into one shared table and hands out pointers that the table goes on owning.
// load_model searches the table first; on a miss it parses the file, compiles display lists
// through model_backend and, for "@" names, gathers the distance levels. The variant and map
// loaders build file names from a model and a texture and try the candidates in turn. Each request
// stamps the model with texture_state.generation, and delete_models frees by that stamp, so a
// pointer must be requested again in a new generation before the old models are cleared.
// select_level then picks the parts to draw.
std::vector<Model *> table;

// Static geometry goes into display lists. Skinned parts never do: their
// vertices change every frame, with or without shaders.
bool wants_display_list(const ModelPart &p, bool version0)
{
    if (version0)
        return true;
    if (p.bone_count > 0)
        return false;
    // With model shaders on, a rigid part with a negative mode gets no list and is drawn from its
    // arrays; without them every rigid part gets one.
    return !gl_caps.model_shaders || p.mode >= 0;
}

bool read_parts(const char *name, std::vector<ModelPart> *parts)
{
    std::string bytes;
    if (!read_data_file(name, &bytes))
        return false;
    if (!parse_jm(bytes.data(), bytes.size(), name, parts))
        return false;
    size_t first = bytes.find_first_not_of(" \t\r\n\v\f");
    // The version is told by the first two characters after any white space: a file that does not
    // open with "JM", or holds only white space, counts as version 0.
    bool version0 = first == std::string::npos || bytes.compare(first, 2, "JM") != 0;
    // A compile result of 0 is no failure: drawing falls back to the arrays.
    for (ModelPart &p : *parts)
        p.display_list = wants_display_list(p, version0) ? model_backend.compile(p) : 0;
    return true;
}

// The list numbers are stored in the parts, so the lists must be destroyed before the parts are
// cleared.
void release_parts(std::vector<ModelPart> &parts)
{
    for (ModelPart &p : parts)
        if (p.display_list)
            model_backend.destroy(p.display_list);
    parts.clear();
}

// "@dir/stem.ext" -> "dir/stem" (the part before the extension of the file part).
std::string game_stem(const char *name)
{
    // Drops the first character unseen, so the name must begin with "@".
    std::string stem(name + 1);
    size_t slash = stem.rfind('/');
    // A dot counts only after the last slash: "@a.b/frame" gives "a.b/frame", while
    // "@bikes/frame.jm" gives "bikes/frame".
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);
    return stem;
}

// Keeps the levels in ascending distance, which select_level relies on. A level with an equal
// distance goes in after those already there.
void add_level(Model *m, float distance, std::vector<ModelPart> &&parts)
{
    ModelLevel level{distance, std::move(parts)};
    auto at = std::upper_bound(m->levels.begin(), m->levels.end(), distance,
                               [](float d, const ModelLevel &l) { return d < l.distance; });
    m->levels.insert(at, std::move(level));
}

void load_levels(Model *m, const char *name)
{
    std::string prefix = game_stem(name) + "_lod";
    for (const char *const *files = file_list(); files && *files; files++) {
        std::string file = *files;
        // The ".gz" ending is dropped, so the level is requested by its plain name.
        if (file.size() >= 3 && strcasecmp(file.c_str() + file.size() - 3, ".gz") == 0)
            file.resize(file.size() - 3);
        // The name must be longer than the prefix, so there is a character to test for a digit.
        // Letter case is ignored.
        if (file.size() <= prefix.size() || strncasecmp(file.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        const char *number = file.c_str() + prefix.size();
        if (!isdigit((unsigned char)*number))
            continue;
        // The number is a power of two: "frame_lod5.jm" gives a distance of 32. It is capped at
        // 30.
        int x = std::min(atoi(number), 30);
        std::vector<ModelPart> parts;
        std::string level_name = "@" + file;
        // A level that cannot be read is left out and the model still loads.
        if (read_parts(level_name.c_str(), &parts))
            add_level(m, std::ldexp(1.0f, x), std::move(parts));
    }
}

// An exact match anywhere in the table wins over one that differs in case. The second loop returns
// the model already loaded, with a warning, instead of loading a second copy.
Model *find_loaded(const char *name)
{
    for (Model *m : table)
        if (m->name == name)
            return m;
    for (Model *m : table) {
        if (strcasecmp(m->name.c_str(), name) == 0) {
            show_message("Warning: case mismatch on '%.900s'", name);
            return m;
        }
    }
    return nullptr;
}

// Leaves the table alone: the caller must drop the pointer from it.
void free_model(Model *m)
{
    if (app.flags.debug != 0)
        show_message("deleting model %.900s", m->name.c_str());
    release_parts(m->parts);
    for (ModelLevel &l : m->levels)
        release_parts(l.parts);
    delete m;
}

// Keeps the "@" and the final slash, so that directory_of and file_part joined give back the whole
// name: "@bikes/frame.jm" splits into "@bikes/" and "frame.jm", "@frame.jm" into "@" and
// "frame.jm".
std::string directory_of(const char *name)
{
    const char *slash = strrchr(name, '/');
    if (slash)
        return std::string(name, slash + 1 - name);
    return name[0] == '@' ? "@" : "";
}

// Returns a pointer into the given name, valid only as long as that string.
const char *file_part(const char *name)
{
    const char *slash = strrchr(name, '/');
    if (slash)
        return slash + 1;
    return name[0] == '@' ? name + 1 : name;
}

} // namespace

Model *load_model(const char *name)
{
    if (!name || !*name)
        return nullptr;
    if (Model *m = find_loaded(name)) {
        // Renewing the stamp is what carries a model still in use through the next
        // delete_models(false).
        m->generation = texture_state.generation;
        return m;
    }
    std::vector<ModelPart> parts;
    // A failure is not remembered, so the next request for the name tries the file again.
    if (!read_parts(name, &parts))
        return nullptr;
    Model *m = new Model{};
    m->name = name;
    m->parts = std::move(parts);
    m->generation = texture_state.generation;
    // Taken from the base parts alone; draw_model_reflections skips the whole model when it is
    // false.
    for (const ModelPart &p : m->parts)
        m->environment_mapped |= p.mode == material_environment;
    if (name[0] == '@')
        load_levels(m, name);
    table.push_back(m);
    return m;
}

std::string model_variant_file(const char *model_file, const char *texture)
{
    std::string model = file_part(model_file);
    size_t cut = model.find('-');
    // Without a dash the name is cut at its extension; with neither, cut is npos and substr keeps
    // the whole name.
    if (cut == std::string::npos)
        cut = model.rfind('.');
    model = model.substr(0, cut);

    // Only a texture named "stem-variant-colour" picks a geometry variant; a
    // plain "stem-colour" texture draws on the base model.
    std::string tex = file_part(texture);
    size_t first = tex.find('-');
    size_t second = first == std::string::npos ? first : tex.find('-', first + 1);
    // For "bike-125-red.png" the dashes are at 4 and 8, so the variant is "-125" and "bike.jm"
    // becomes "bike-125.jm". "bike-red.png" has one dash and gives "bike.jm".
    std::string variant = second == std::string::npos ? "" : tex.substr(first, second - first);
    return model + variant + ".jm";
}

Model *load_model_variant(const char *model_file, const char *texture, bool warn)
{
    if (!model_file || !texture)
        return nullptr;
    std::string file = model_variant_file(model_file, texture);
    std::string beside_model = directory_of(model_file) + file;
    std::string beside_texture = directory_of(texture) + file;
    if (Model *m = load_model(beside_model.c_str()))
        return m;
    // When both directories are the same, a second try would only repeat the failed read.
    if (beside_texture != beside_model)
        if (Model *m = load_model(beside_texture.c_str()))
            return m;
    if (warn) {
        if (beside_texture != beside_model)
            show_message("Warning: Can't load %.450s or %.450s", beside_model.c_str(), beside_texture.c_str());
        else
            show_message("Warning: Can't load %.900s", beside_model.c_str());
    }
    return nullptr;
}

namespace
{

// Tries the map that belongs to the texture, then one named after the geometry variant in the
// texture's directory, then the model's own. The first that loads wins, and 0 from the last means
// there is none.
unsigned load_model_map(const char *model_file, const char *texture, const char *suffix,
                        unsigned (*load)(const char *, const char *))
{
    if (!texture || !model_file)
        return 0;
    if (unsigned t = load(texture, nullptr))
        return t;
    std::string variant = directory_of(texture) + model_variant_file(model_file, texture);
    // model_variant_file ends every name in ".jm", so cutting three characters leaves the stem for
    // the suffix, as in "bike-125_norm.png".
    variant.erase(variant.size() - 3); // ".jm"
    for (const char *ext : {".seq", ".png", ".ppm"})
        if (unsigned t = load_texture((variant + suffix + ext).c_str()))
            return t;
    return load(nullptr, model_file);
}

} // namespace

unsigned load_model_normal_map(const char *model_file, const char *texture)
{
    // Only the model shaders use these maps, so without them nothing is loaded.
    if (!gl_caps.model_shaders)
        return 0;
    return load_model_map(model_file, texture, "_norm", load_normal_map);
}

unsigned load_model_specular_map(const char *model_file, const char *texture)
{
    if (!gl_caps.model_shaders)
        return 0;
    return load_model_map(model_file, texture, "_spec", load_specular_map);
}

void delete_models(bool all)
{
    int current = texture_state.generation;
    std::vector<Model *> kept;
    for (Model *m : table) {
        // With generation 5 current, a model stamped 4 is freed while those stamped 5 or 0 stay;
        // all = true frees these too. Pointers to freed models held elsewhere become invalid.
        if (all || (m->generation != 0 && m->generation != current))
            free_model(m);
        else
            kept.push_back(m);
    }
    table.swap(kept);
}

int loaded_model_count()
{
    return (int)table.size();
}

const std::vector<ModelPart> &select_level(const Model &model, float distance, float md)
{
    if (md >= 100 || model.levels.empty())
        return model.parts;
    // The factor falls as detail rises: md 75 gives 0.5, md 50 gives 1. Above 1 it is cubed, so md
    // 0 gives 8 instead of 2 and the levels set in much sooner.
    float s = std::clamp(100 - md, 0.0f, 100.0f) * 0.02f;
    if (s > 1)
        s = s * s * s;
    // Low detail also brings each level nearer by a fixed amount: 50 up to md 10, 25 at md 20, 0
    // from md 30.
    float o = 50 - 50 * std::clamp((md - 10) * 0.05f, 0.0f, 1.0f);
    const std::vector<ModelPart> *chosen = &model.parts;
    // The levels ascend, so the last one that passes is the farthest that applies. At md 50 and
    // distance 40, the level at 32 passes and the one at 64 does not. If none passes, the base
    // parts are drawn.
    for (const ModelLevel &l : model.levels)
        if (l.distance - o <= s * distance)
            chosen = &l.parts;
    return *chosen;
}
