// Meshes read from ".jm" model files: parts with positions, normals, texture
// coordinates, computed tangents, a material and, for skinned parts, four bone
// influences per vertex. Reading, cleaning, weights, tangents and the writers
// need no GL context; the shared model table and drawing are render/model.h.
#pragma once

#include <string>
#include <vector>

struct DataStream;

inline constexpr int bone_influences = 4;

// Header mode values of a part.
inline constexpr float material_environment = -1; // reflective, second pass
inline constexpr float material_self_lit = -2;

struct ModelPart {
    const char *name;   // the file it came from (interned)
    float mode;         // -1 environment mapped, -2 self-lit, otherwise lit with shininess max(mode, 0.125)
    float reflectivity; // the header's a
    float colour[4];    // specular (lit) or ambient (self-lit); alpha 1 for mode >= 0, else a
    int bone_count;     // 0 for unskinned parts; the same for every part of a file
    int vertex_count;
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex
    std::vector<float> texcoords; // 2 per vertex, v stored as 1 - the file's value
    std::vector<float> tangents;  // 3 per vertex, towards increasing u
    // Skinned parts only: the file's values, from which CPU skinning starts each frame.
    std::vector<float> rest_positions;
    std::vector<float> rest_normals;
    std::vector<float> weights; // bone_influences per vertex, summing to 1
    std::vector<int> bones;     // bone_influences per vertex
    int triangle_count;
    std::vector<int> triangles; // 3 vertex numbers each
    unsigned display_list;      // 0 when drawn from arrays
    // Largest |du| and |dv| per foot over the edges of at least 1/16 ft of this and all following parts.
    float texel_density[2];
};

struct ModelLevel {
    float distance; // switch distance, 2^X for a "_lodX" file
    std::vector<ModelPart> parts;
};

struct Model {
    std::string name;
    std::vector<ModelPart> parts;
    std::vector<ModelLevel> levels; // ascending distance
    int generation;
    bool environment_mapped; // some part has mode -1
};

// A model's bone pose: a vertex at rest position p bound to this bone moves to
// axes·(p - centre) + translation, where axes[i] is the image of model axis i.
struct BonePose {
    float axes[3][3];
    float translation[3];
    float centre[3];
};

// ---- Reading and writing (no GL) ----

// Parses a ".jm" file's bytes. Returns false (with no parts) when the file does
// not parse; a malformed later part only ends the list. Shows the warnings and
// the degenerate-triangle count; the name is used in them.
bool parse_jm(const char *bytes, size_t size, const char *name, std::vector<ModelPart> *parts);
// Text of a ".jm" file holding the parts: version 2 when they are skinned (the
// rest pose is written), otherwise version 1. Numbers keep full float precision.
std::string jm_text(const std::vector<ModelPart> &parts, const char *skeleton = "skeleton");
bool write_jm(const char *name, const std::vector<ModelPart> &parts, const char *skeleton = "skeleton");
// POV-Ray "mesh2" of the base parts, wrapped in a "union" when there are several.
std::string pov_mesh_text(const Model &model);
bool write_pov_mesh(const Model &model, DataStream *stream);

// Cleaning and derived data, run by parse_jm; exposed for the data builder.
int remove_degenerate_triangles(ModelPart *part); // returns the count removed
void compute_tangents(ModelPart *part);
void compute_texel_density(std::vector<ModelPart> *parts);
