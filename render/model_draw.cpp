// Drawing models: materials, display lists or vertex arrays, skinning (by the
// current shader program when one is selected, on the CPU otherwise), the
// environment-mapped second pass and the wire view.
#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/settings.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/shader.h"

ModelStats model_stats;

namespace
{

// Where a part's vertices come from: the skinning program transforms the
// rest pose itself, so it must never see positions already skinned on the CPU.
struct VertexSource {
    const float *positions;
    const float *normals;
};

VertexSource drawn_vertices(const ModelPart &p, bool program_skins)
{
    if (program_skins && p.bone_count > 0 && p.rest_positions.size() >= 3 * (size_t)p.vertex_count &&
        p.rest_normals.size() >= 3 * (size_t)p.vertex_count)
        return {p.rest_positions.data(), p.rest_normals.data()};
    return {p.positions.data(), p.normals.data()};
}

bool has_weights(const ModelPart &p)
{
    return p.bone_count > 0 && p.weights.size() >= bone_influences * (size_t)p.vertex_count &&
           p.bones.size() >= bone_influences * (size_t)p.vertex_count;
}

void set_texcoord_array(GLenum unit, int size, GLenum type, const void *data)
{
    if (!gl_ext.ClientActiveTextureARB)
        return;
    gl_ext.ClientActiveTextureARB(unit);
    if (data) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(size, type, 0, data);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl_ext.ClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void draw_immediate(const ModelPart &p, VertexSource src, bool shaders, bool skinned)
{
    // The programs read the tangent and the influences from texture sets 1-3
    // here just as they do from the arrays.
    bool extra = shaders && gl_ext.MultiTexCoord3fARB && gl_ext.MultiTexCoord4fARB;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * p.triangle_count; i++) {
        int v = p.triangles[i];
        glTexCoord2fv(&p.texcoords[2 * v]);
        if (extra && p.tangents.size() >= 3 * (size_t)p.vertex_count) {
            const float *t = &p.tangents[3 * v];
            gl_ext.MultiTexCoord3fARB(GL_TEXTURE1_ARB, t[0], t[1], t[2]);
        }
        if (extra && skinned) {
            const float *w = &p.weights[bone_influences * v];
            const int *b = &p.bones[bone_influences * v];
            gl_ext.MultiTexCoord4fARB(GL_TEXTURE2_ARB, w[0], w[1], w[2], w[3]);
            gl_ext.MultiTexCoord4fARB(GL_TEXTURE3_ARB, (float)b[0], (float)b[1], (float)b[2], (float)b[3]);
        }
        glNormal3fv(&src.normals[3 * v]);
        glVertex3fv(&src.positions[3 * v]);
    }
    glEnd();
}

void draw_arrays(const ModelPart &p, bool program_skins)
{
    if (p.triangle_count == 0)
        return;
    bool shaders = gl_caps.model_shaders;
    bool skinned = shaders && has_weights(p);
    VertexSource src = drawn_vertices(p, program_skins);
    if (app.flags.no_vertex_arrays) {
        draw_immediate(p, src, shaders, skinned);
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, src.positions);
    glNormalPointer(GL_FLOAT, 0, src.normals);
    glTexCoordPointer(2, GL_FLOAT, 0, p.texcoords.data());
    if (shaders)
        set_texcoord_array(GL_TEXTURE1_ARB, 3, GL_FLOAT, p.tangents.data());
    if (skinned) {
        set_texcoord_array(GL_TEXTURE2_ARB, 4, GL_FLOAT, p.weights.data());
        set_texcoord_array(GL_TEXTURE3_ARB, 4, GL_INT, p.bones.data());
    }
    glDrawElements(GL_TRIANGLES, 3 * p.triangle_count, GL_UNSIGNED_INT, p.triangles.data());
    if (shaders)
        set_texcoord_array(GL_TEXTURE1_ARB, 0, GL_FLOAT, nullptr);
    if (skinned) {
        set_texcoord_array(GL_TEXTURE2_ARB, 0, GL_FLOAT, nullptr);
        set_texcoord_array(GL_TEXTURE3_ARB, 0, GL_INT, nullptr);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The model programs (lit ... norm_spec_lit) skin on the GPU; fixed-function
// drawing and the ground programs do not.
bool skinning_program_current()
{
    int n = shader_state.current;
    return gl_caps.model_shaders && n >= program_lit && n <= program_norm_spec_lit;
}

// Hands the poses to the current program's skinning variant. Unskinned parts
// are drawn with the rigid variant, which has no bones to leave behind. Bones
// the caller does not pose (up to the part's own count) get the identity,
// which leaves their vertices at rest as CPU skinning does.
void load_program_bones(const ModelPart &p, const BonePose *bones, int bone_count)
{
    int count = p.bone_count > 0 ? std::min(std::max(bone_count, p.bone_count), max_bones) : 0;
    if (!bones)
        bone_count = 0;
    float centres[3 * max_bones] = {}, translations[3 * max_bones] = {}, rotations[9 * max_bones] = {};
    for (int b = 0; b < count; b++) {
        float *r = &rotations[9 * b];
        if (b >= bone_count) {
            r[0] = r[4] = r[8] = 1;
            continue;
        }
        const BonePose &bp = bones[b];
        // The program wants R row by row with R·v = sum of v_i·axes[i]: the axes are its columns.
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++)
                r[3 * row + col] = bp.axes[col][row];
            centres[3 * b + row] = bp.centre[row];
            translations[3 * b + row] = bp.translation[row];
        }
    }
    set_bones(count, centres, translations, rotations);
}

// Poses a skinned part for drawing; returns whether the program does the skinning.
bool pose_part(ModelPart &p, const BonePose *bones, int bone_count)
{
    bool program_skins = skinning_program_current();
    if (program_skins && p.bone_count > 0)
        load_program_bones(p, bones, bone_count);
    else if (program_skins)
        select_skinning(false); // nothing to bend: the variant without the skinning
    else if (p.bone_count > 0)
        skin_part(&p, bones, bones ? bone_count : 0); // no bones: the rest pose
    return program_skins;
}

// Returns true when the lighting state was pushed and must be popped after the part.
bool apply_material(const ModelPart &p)
{
    if (p.mode == material_self_lit) {
        static const float zero[4] = {0, 0, 0, 0};
        glPushAttrib(GL_LIGHTING_BIT);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_AMBIENT, p.colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, zero);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
        return true;
    }
    if (p.mode >= 0) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, p.colour);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::fmax(p.mode, 0.125f));
    }
    return false;
}

void count_part(const ModelPart &p)
{
    model_stats.vertices += p.vertex_count;
    model_stats.triangles += p.triangle_count;
}

// A display list holds the vertices it was compiled with, so a part being
// skinned by the program from its rest pose is drawn from the arrays instead.
void draw_geometry(const ModelPart &p, bool program_skins)
{
    if (p.display_list && !(program_skins && p.bone_count > 0))
        glCallList(p.display_list);
    else
        draw_arrays(p, program_skins);
}

void draw_part(ModelPart &p, const BonePose *bones, int bone_count)
{
    bool program_skins = pose_part(p, bones, bone_count);
    bool pushed = apply_material(p);
    draw_geometry(p, program_skins);
    if (pushed)
        glPopAttrib();
    count_part(p);
}

float distance_to(const float viewer[3])
{
    if (!viewer)
        return 0;
    return std::sqrt(viewer[0] * viewer[0] + viewer[1] * viewer[1] + viewer[2] * viewer[2]);
}

std::vector<ModelPart> &level_parts(const Model *model, const float viewer[3])
{
    // The table owns the parts; drawing only rewrites skinned vertices in place.
    const auto &parts =
        select_level(*model, distance_to(viewer), (float)app.engine.lod_scale, (float)app.engine.lod_bias);
    return const_cast<std::vector<ModelPart> &>(parts);
}

unsigned gl_compile(const ModelPart &p)
{
    if (!gl_caps.read)
        return 0;
    unsigned list = glGenLists(1);
    if (!list)
        return 0;
    glNewList(list, GL_COMPILE);
    draw_arrays(p, false);
    glEndList();
    return list;
}

void gl_destroy(unsigned list)
{
    if (gl_caps.read)
        glDeleteLists(list, 1);
}

} // namespace

ModelBackend gl_model_backend()
{
    return ModelBackend{gl_compile, gl_destroy};
}
ModelBackend model_backend = gl_model_backend();
void skin_part(ModelPart *p, const BonePose *bones, int bone_count)
{
    if (p->rest_positions.size() < 3 * (size_t)p->vertex_count || p->weights.size() < 4 * (size_t)p->vertex_count)
        return;
    for (int v = 0; v < p->vertex_count; v++) {
        const float *rp = &p->rest_positions[3 * v], *rn = &p->rest_normals[3 * v];
        float pos[3] = {}, nor[3] = {};
        for (int i = 0; i < bone_influences; i++) {
            float w = p->weights[4 * v + i];
            int b = p->bones[4 * v + i];
            if (w == 0)
                continue;
            if (!bones || b < 0 || b >= bone_count) {
                // A bone the caller does not pose stays at rest.
                for (int c = 0; c < 3; c++) {
                    pos[c] += w * rp[c];
                    nor[c] += w * rn[c];
                }
                continue;
            }
            const BonePose &bp = bones[b];
            float d[3] = {rp[0] - bp.centre[0], rp[1] - bp.centre[1], rp[2] - bp.centre[2]};
            for (int c = 0; c < 3; c++) {
                pos[c] += w * (d[0] * bp.axes[0][c] + d[1] * bp.axes[1][c] + d[2] * bp.axes[2][c] + bp.translation[c]);
                nor[c] += w * (rn[0] * bp.axes[0][c] + rn[1] * bp.axes[1][c] + rn[2] * bp.axes[2][c]);
            }
        }
        for (int c = 0; c < 3; c++) {
            p->positions[3 * v + c] = pos[c];
            p->normals[3 * v + c] = nor[c];
        }
    }
}

void draw_model(const Model *model, const float viewer[3], const BonePose *bones, int bone_count)
{
    if (!model)
        return;
    for (ModelPart &p : level_parts(model, viewer))
        draw_part(p, bones, bone_count);
}

void draw_model_reflections(const Model *model, const float viewer[3], const BonePose *bones, int bone_count)
{
    if (!model || !model->environment_mapped)
        return;
    // The reflection is light added on top of the part already drawn: additive,
    // scaled by the part's reflectivity, without touching the depth buffer.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST); // the reflectivity is the alpha, below the solid pass's cut
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    for (ModelPart &p : level_parts(model, viewer)) {
        if (p.mode != material_environment)
            continue;
        bool program_skins = pose_part(p, bones, bone_count);
        float a = p.reflectivity;
        glColor4f(a, a, a, a);
        draw_geometry(p, program_skins);
        count_part(p);
    }
    glPopAttrib();
}

void draw_model_wire(const Model *model)
{
    if (!model)
        return;
    for (const ModelPart &p : model->parts) {
        glBegin(GL_LINES);
        for (int t = 0; t < p.triangle_count; t++) {
            for (int k = 0; k < 3; k++) {
                glVertex3fv(&p.positions[3 * p.triangles[3 * t + k]]);
                glVertex3fv(&p.positions[3 * p.triangles[3 * t + (k + 1) % 3]]);
            }
        }
        glEnd();
    }
}
