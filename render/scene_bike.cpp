// One bike and its rider: every part model at its rigid body's pose, the head
// at the figure's head pose, and the rider's body skinned with the figure's
// nine bones.
#include <cmath>

#include "core/app.h"
#include "render/bike_files.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/shader.h"
#include "sim/bike.h"
#include "sim/figure.h"
#include "track/terrain.h"

namespace
{

struct PartDraw {
    int model;
    int body;
    int texture;
};

const PartDraw body_parts[] = {
    {bike_model_frame, body_frame, bike_texture_bike},
    {bike_model_side_plates, body_frame, bike_texture_bike},
    {bike_model_steering, body_steering, bike_texture_bike},
    {bike_model_front_plate, body_steering, bike_texture_bike},
    {bike_model_lower_fork, body_lower_fork, bike_texture_bike},
    {bike_model_swingarm, body_swingarm, bike_texture_bike},
    {bike_model_front_wheel, body_front_wheel, bike_texture_wheels},
    {bike_model_rear_wheel, body_rear_wheel, bike_texture_wheels},
};

// near: whether the bike is near enough for its normal and specular maps and
// the lighting per pixel to show. Farther off the bike is lit per vertex by
// the fixed-function path: a few dozen pixels across, it looks the same, and
// with a software driver the lighting per pixel of a field of bikes costs
// more than all the ground.
void bind_textures(const Bike *bike, int texture, bool near)
{
    const BikeResources &r = bike->resources;
    glBindTexture(GL_TEXTURE_2D, r.textures[texture]);
    draw_counters.texture_binds++;
    unsigned normal = near ? r.texture_maps[texture][0] : 0, specular = near ? r.texture_maps[texture][1] : 0;
    bind_texture_unit(GL_TEXTURE1_ARB, normal);
    bind_texture_unit(GL_TEXTURE2_ARB, specular);
    int program = program_fixed;
    if (gl_caps.model_shaders && near)
        program = normal && specular ? program_norm_spec_lit : normal ? program_norm_lit : program_lit;
    select_program(program);
}

// Position p and the images of the model's axes as a GL matrix; viewer
// becomes the eye in the model's frame.
void push_pose(const float p[3], const float axes[3][3], const float eye[3], float viewer[3])
{
    const float m[16] = {axes[0][0], axes[0][1], axes[0][2], 0, axes[1][0], axes[1][1], axes[1][2], 0,
                         axes[2][0], axes[2][1], axes[2][2], 0, p[0],       p[1],       p[2],       1};
    glPushMatrix();
    glMultMatrixf(m);
    for (int i = 0; i < 3; i++)
        viewer[i] = (eye[0] - p[0]) * axes[i][0] + (eye[1] - p[1]) * axes[i][1] + (eye[2] - p[2]) * axes[i][2];
}

void draw_at(const Model *model, const float p[3], const float axes[3][3], const float eye[3])
{
    if (!model)
        return;
    float viewer[3];
    push_pose(p, axes, eye, viewer);
    draw_model(model, viewer, nullptr, 0);
    glPopMatrix();
}

void body_pose(dBodyID body, float p[3], float axes[3][3])
{
    const dReal *pos = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++) {
        p[i] = (float)pos[i];
        for (int j = 0; j < 3; j++)
            axes[i][j] = (float)r[i * 4 + j]; // ODE rows, padded to four
    }
}

void draw_rider(const Bike *bike, const float eye[3], BikeRider rider, bool near)
{
    const BikeResources &r = bike->resources;
    if (rider == rider_hidden)
        return;
    // From inside the head only the first-person body shows.
    const Model *head = rider == rider_normal ? (const Model *)r.models[bike_model_head] : nullptr;
    if (head) {
        HeadPose h = pose_head(bike);
        bind_textures(bike, bike_texture_head, near);
        draw_at(head, h.position, h.axes, eye);
    }
    const Model *body = (const Model *)r.models[rider == rider_first_person ? bike_model_body_fp : bike_model_body];
    if (!body)
        return;
    FigureBone figure[bone_count];
    pose_figure(bike, terrain, figure);
    BonePose bones[bone_count];
    for (int b = 0; b < bone_count; b++)
        for (int i = 0; i < 3; i++) {
            bones[b].translation[i] = figure[b].translation[i];
            bones[b].centre[i] = rider_bone_rest_centres[b][i];
            for (int j = 0; j < 3; j++)
                bones[b].axes[i][j] = figure[b].rotation[i][j];
        }
    bind_textures(bike, bike_texture_rider, near);
    // The bones carry the rider into the world: the model is drawn unmoved,
    // and its level of detail goes by the eye's distance from the bike.
    const dReal *frame = dBodyGetPosition(bike->bodies[body_frame]);
    float from_bike[3] = {eye[0] - (float)frame[0], eye[1] - (float)frame[1], eye[2] - (float)frame[2]};
    draw_model(body, from_bike, bones, bone_count);
}

// The second pass: the sky's reflection added over the polished parts.
void draw_reflections(const Bike *bike, const float eye[3])
{
    unsigned environment = environment_texture();
    if (!environment)
        return;
    const BikeResources &r = bike->resources;
    glBindTexture(GL_TEXTURE_2D, environment);
    draw_counters.texture_binds++;
    select_program(gl_caps.model_shaders ? program_env : program_fixed);
    for (const PartDraw &d : body_parts) {
        const Model *model = (const Model *)r.models[d.model];
        if (!model || !model->environment_mapped)
            continue;
        float p[3], rotation[3][3], axes[3][3], viewer[3];
        body_pose(bike->bodies[d.body], p, rotation);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                axes[i][j] = rotation[j][i];
        push_pose(p, axes, eye, viewer);
        draw_model_reflections(model, viewer, nullptr, 0);
        glPopMatrix();
    }
}

// Whether the bike is drawn at close detail from the eye: its frame model
// itself or a variant from nearer than 16 ft (the player's own bike in the
// chase view). Only then do its normal and specular maps and its reflections
// show; farther off they cost fill for nothing to see.
bool close_detail(const Bike *bike, const float eye[3])
{
    constexpr float close = 16; // feet
    const Model *frame = (const Model *)bike->resources.models[bike_model_frame];
    if (!frame)
        return true;
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    float d[3] = {eye[0] - (float)p[0], eye[1] - (float)p[1], eye[2] - (float)p[2]};
    float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const std::vector<ModelPart> &parts =
        select_level(*frame, distance, (float)app.engine.lod_scale, (float)app.engine.lod_bias);
    for (const ModelLevel &level : frame->levels)
        if (&parts == &level.parts)
            return level.distance < close;
    return true; // the model itself
}

// Bikes the camera does not follow take their lighter variants at two thirds
// of their distance: the eye is on the watched bike, and at the gate the row
// beside it costs a fifth of the frame. Returns the eye to choose the
// variants from, moved away from the bike into `moved`.
const float *detail_eye(const Bike *bike, const float eye[3], float moved[3])
{
    constexpr float farther = 1.5f;
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    for (int i = 0; i < 3; i++)
        moved[i] = (float)p[i] + (eye[i] - (float)p[i]) * farther;
    return moved;
}

} // namespace

void draw_bike(const Bike *bike, const float eye[3], float opacity, BikeRider rider, bool watched)
{
    const BikeResources &r = bike->resources;
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    // A ghost shows the scene through it.
    const float material[4] = {1, 1, 1, opacity};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    if (opacity < 1) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    bool near = watched && close_detail(bike, eye);
    float far_eye[3];
    if (!watched)
        eye = detail_eye(bike, eye, far_eye);
    for (const PartDraw &d : body_parts) {
        const Model *model = (const Model *)r.models[d.model];
        if (!model)
            continue;
        float p[3], rotation[3][3], axes[3][3];
        body_pose(bike->bodies[d.body], p, rotation);
        // ODE gives rows; the columns are the body's axes.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                axes[i][j] = rotation[j][i];
        bind_textures(bike, d.texture, near);
        draw_at(model, p, axes, eye);
    }
    draw_rider(bike, eye, rider, near);
    if (near && reflections_on())
        draw_reflections(bike, eye);
    select_program(program_fixed);
    if (opacity < 1) {
        glDisable(GL_BLEND);
        const float white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    }
}
