// Texture variant lists for the setup menus, and the names under which a
// texture's normal and specular maps are looked for.
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "render/gl_caps.h"
#include "render/texture.h"

// Works out file names for the setup menus and for a texture's companion maps. The variant lists
// come from filtering the game's file names by prefix, while map_candidates builds possible map
// names in order and load_map takes the first that is present and loads. The two halves share no
// state beyond the texture loader's own.
static bool ends_with(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

TextureVariants texture_variants_from(const char *prefix, const std::vector<std::string> &names)
{
    TextureVariants v;
    // Both vectors grow together, so one index serves for a variant's file and its menu text.
    v.files.push_back(nullptr);
    v.texts.push_back(intern("default"));
    size_t prefix_length = strlen(prefix);
    for (auto &name : names) {
        if (!ends_with(name, ".png") || ends_with(name, "_norm.png") || ends_with(name, "_spec.png"))
            continue;
        size_t slash = name.rfind('/');
        std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        // The prefix is matched after the folder is cut off; a file name shorter than the prefix
        // fails the comparison.
        if (file.compare(0, prefix_length, prefix) != 0)
            continue;
        // The 4 is the length of \".png\": prefix \"car-\" and file \"car-red.png\" leave 11 - 4 -
        // 4 = 3 characters, \"red\".
        std::string text = file.substr(prefix_length, file.size() - prefix_length - 4);
        // The list holds bare pointers, so the strings are interned rather than taken from these
        // locals.
        v.files.push_back(intern(("@" + name).c_str()));
        v.texts.push_back(intern(text.c_str()));
    }
    return v;
}

TextureVariants texture_variants(const char *prefix)
{
    std::vector<std::string> names;
    // With no file list the result is just the default entry.
    if (const char *const *list = file_list())
        for (; *list; list++)
            names.push_back(*list);
    return texture_variants_from(prefix, names);
}

std::vector<std::string> map_candidates(const char *texture, const char *model, const char *suffix)
{
    static const char *const extensions[] = {".seq", ".png", ".ppm"};
    std::vector<std::string> out;
    std::string name = texture ? texture : "";
    size_t repeat = name.find("-repeat");
    size_t dash = name.rfind('-');
    size_t dot = name.rfind('.');
    // The suffix goes before the repeat mark, so the map's name still asks for wrapping:
    // \"road-repeat.png\" gives \"road_norm-repeat.seq\", then .png and .ppm.
    if (repeat != std::string::npos && dash != std::string::npos) {
        for (auto ext : extensions)
            out.push_back(name.substr(0, dash) + suffix + "-repeat" + ext);
    } else if (dot != std::string::npos) {
        for (auto ext : extensions)
            out.push_back(name.substr(0, dot) + suffix + ext);
    }
    std::string m = model ? model : "";
    size_t model_dot = m.rfind('.');
    size_t model_slash = m.rfind('/');
    if (!m.empty()) {
        // A dot counts as an extension only after the last slash, so \"cars.v2/body\" stays whole
        // while \"cars/body.obj\" loses its ending.
        std::string stem =
            model_dot != std::string::npos && (model_slash == std::string::npos || model_dot > model_slash)
                ? m.substr(0, model_dot)
                : m;
        for (auto ext : extensions)
            out.push_back(stem + suffix + ext);
    }
    return out;
}

bool data_file_present(const char *name)
{
    DataStream *s = open_data(name, "rb");
    if (!s)
        return false;
    close_data(s);
    return true;
}

// Most textures have no maps: the candidates that are not there are passed
// over quietly, so the log names only files that are there but unreadable.
static unsigned load_map(const char *texture, const char *model, const char *suffix)
{
    // Without model shaders no file is even looked for.
    if (!gl_caps.model_shaders)
        return 0;
    // A candidate that is present but fails to load does not end the search; the next one is
    // tried.
    for (auto &candidate : map_candidates(texture, model, suffix))
        if (unsigned t = data_file_present(candidate.c_str()) ? load_texture(candidate.c_str()) : 0)
            return t;
    return 0;
}

unsigned load_normal_map(const char *texture, const char *model)
{
    return load_map(texture, model, "_norm");
}
unsigned load_specular_map(const char *texture, const char *model)
{
    return load_map(texture, model, "_spec");
}
