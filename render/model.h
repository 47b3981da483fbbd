// Loaded models are kept in one table by name with their level-of-detail
// variants ("_lod" files) and shared by every user; display lists are made
// through model_backend, which does nothing until the renderer has read the
// driver's capabilities. The file formats themselves are formats/model.h.
#pragma once

#include "formats/model.h"

// ---- The model table ----

// Null when the file cannot be read. "@" names also pick up their "_lod" variants.
Model *load_model(const char *name);
// The variant of a model for a texture such as "@bike-red.png": the model's name
// up to its first "-" (or its extension) + "-red" + ".jm", tried next to the
// model and next to the texture. Null with an optional warning when neither loads.
Model *load_model_variant(const char *model_file, const char *texture, bool warn);
std::string model_variant_file(const char *model_file, const char *texture);
// Normal and specular maps for a model drawn with a texture (0 when none).
unsigned load_model_normal_map(const char *model_file, const char *texture);
unsigned load_model_specular_map(const char *model_file, const char *texture);

// all = false frees the models of old generations (neither 0 nor the current one).
void delete_models(bool all);
int loaded_model_count();

// The parts to draw at a distance d with the model_detail setting md.
const std::vector<ModelPart> &select_level(const Model &model, float distance, float model_detail);

// ---- Drawing (GL) ----

struct ModelStats {
    long vertices;
    long triangles;
};
extern ModelStats model_stats; // added to by every drawn part; the HUD clears it per frame

// viewer: the viewer's position in the model's frame. bones may be null.
void draw_model(const Model *model, const float viewer[3], const BonePose *bones, int bone_count);
// The second pass over the environment-mapped parts, with the reflection texture bound.
void draw_model_reflections(const Model *model, const float viewer[3], const BonePose *bones, int bone_count);
void draw_model_wire(const Model *model);

// Skins a part's rest positions and normals into positions and normals.
void skin_part(ModelPart *part, const BonePose *bones, int bone_count);

// The GL side of models, replaceable so that loading runs without a context.
struct ModelBackend {
    unsigned (*compile)(const ModelPart &part); // display list, or 0
    void (*destroy)(unsigned list);
};
extern ModelBackend model_backend;
ModelBackend gl_model_backend();
