// Drawing models: materials, display lists or vertex arrays, CPU skinning when
// shader programs are off, the environment-mapped second pass and wire view.
#include <cmath>

#include "core/app.h"
#include "core/settings.h"
#include "render/gl_caps.h"
#include "render/model.h"

ModelStats model_stats;

namespace
{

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

void draw_immediate(const ModelPart &p)
{
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * p.triangle_count; i++) {
        int v = p.triangles[i];
        glTexCoord2fv(&p.texcoords[2 * v]);
        glNormal3fv(&p.normals[3 * v]);
        glVertex3fv(&p.positions[3 * v]);
    }
    glEnd();
}

void draw_arrays(const ModelPart &p)
{
    if (p.triangle_count == 0)
        return;
    if (app.flags.no_vertex_arrays) {
        draw_immediate(p);
        return;
    }
    bool shaders = gl_caps.model_shaders;
    bool skinned = shaders && p.bone_count > 0 && !p.weights.empty();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, p.positions.data());
    glNormalPointer(GL_FLOAT, 0, p.normals.data());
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

void draw_part(ModelPart &p, const BonePose *bones, int bone_count)
{
    if (p.bone_count > 0 && !gl_caps.model_shaders && bones)
        skin_part(&p, bones, bone_count);
    bool pushed = apply_material(p);
    if (p.display_list)
        glCallList(p.display_list);
    else
        draw_arrays(p);
    if (pushed)
        glPopAttrib();
    model_stats.vertices += p.vertex_count;
    model_stats.triangles += p.triangle_count;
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
    const auto &parts = select_level(*model, distance_to(viewer), (float)settings.model_detail.value);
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
    draw_arrays(p);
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
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    for (ModelPart &p : level_parts(model, viewer)) {
        if (p.mode != material_environment)
            continue;
        if (p.bone_count > 0 && !gl_caps.model_shaders && bones)
            skin_part(&p, bones, bone_count);
        glColor4f(1, 1, 1, p.reflectivity);
        if (p.display_list)
            glCallList(p.display_list);
        else
            draw_arrays(p);
        model_stats.vertices += p.vertex_count;
        model_stats.triangles += p.triangle_count;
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
