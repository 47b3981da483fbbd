// The rider: a body skinned to the nine bones of the rider figure (forearms,
// upper arms, shins, thighs, torso, in that order), posed at rest with the
// arms along x at shoulder height and the legs hanging; his helmeted head; and
// the number on his back.
#include <cmath>

#include "sim/bike_catalogue.h"
#include "tools/mkdata/mesh.h"
#include "tools/mkdata/models.h"

namespace
{

enum Bone { l_forearm, r_forearm, l_upper_arm, r_upper_arm, l_shin, r_shin, l_thigh, r_thigh, torso };

// Rider textures: jersey top-left, pants top-right, gloves and boots
// bottom-left, trim bottom-right.
constexpr UvRect jersey = {0.06f, 0.06f, 0.44f, 0.44f}, pants = {0.56f, 0.06f, 0.94f, 0.44f};
constexpr UvRect boots = {0.06f, 0.56f, 0.44f, 0.94f}, trim = {0.56f, 0.56f, 0.94f, 0.94f};

Vec3 centre(int bone)
{
    const float *c = rider_bone_rest_centres[bone];
    return {c[0], c[1], c[2]};
}

Skin one(int bone)
{
    Skin s;
    s.bone[0] = bone;
    s.weight[0] = 1;
    return s;
}

Skin blend(int a, int b, float t) // t = 0 all a, 1 all b
{
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    Skin s;
    s.bone[0] = a, s.weight[0] = 1 - t;
    s.bone[1] = b, s.weight[1] = t;
    return s;
}

// Weights by region, blended across the elbows, knees, shoulders and hips so
// that bent joints do not tear.
Skin rider_skin(Vec3 p)
{
    bool left = p.x < 0;
    float ax = std::fabs(p.x);
    float shoulder = centre(r_upper_arm).x, elbow = centre(r_forearm).x;
    float hip = centre(torso).y, knee = centre(r_shin).y;
    if (p.y > 0.45f && ax > shoulder - 0.05f) {
        int upper = left ? l_upper_arm : r_upper_arm, fore = left ? l_forearm : r_forearm;
        if (ax < shoulder + 0.2f)
            return blend(torso, upper, (ax - (shoulder - 0.05f)) / 0.25f);
        return blend(upper, fore, (ax - (elbow - 0.12f)) / 0.24f);
    }
    if (p.y < hip + 0.1f && ax > 0.02f) {
        int thigh = left ? l_thigh : r_thigh, shin = left ? l_shin : r_shin;
        if (p.y > hip - 0.25f)
            return blend(torso, thigh, (hip + 0.1f - p.y) / 0.35f);
        return blend(thigh, shin, (knee + 0.15f - p.y) / 0.3f);
    }
    return one(torso);
}

// Limbs in short pieces, so that every bone owns vertices of its own between
// the joints: one tube with rings between the pieces. The ends need no caps
// when the whole rider is drawn: each limb ends inside the body, a hand, a
// boot, or on the next limb's first ring (same place, same weights). Seen
// from the rider's own eyes the shoulders are open. From 64 ft a bent knee or
// elbow is a pixel or two: one piece is enough.
void add_limb(Mesh &m, Vec3 a, Vec3 b, float ra, float rb, UvRect uv, bool capped)
{
    int pieces = detail_shows(0.1f) ? detail_segments(4, 2) : 1;
    add_tube(m, a, b, ra, rb, 10, uv, pieces, capped);
}

void add_limbs(Mesh &m, bool capped)
{
    for (int side = 0; side < 2; side++) {
        float s = side ? 1.0f : -1.0f;
        Vec3 sh = centre(side ? r_upper_arm : l_upper_arm), el = centre(side ? r_forearm : l_forearm);
        const BikeModel &b = bike_model_at(0);
        Vec3 hand = el + Vec3{s * b.forearm_length, 0, 0};
        add_limb(m, sh, el, 0.2f, 0.16f, jersey, capped);
        add_limb(m, el, hand - Vec3{s * 0.12f, 0, 0}, 0.16f, 0.13f, jersey, capped);
        if (detail_shows(0.24f))
            add_ellipsoid(m, hand, {0.17f, 0.12f, 0.13f}, 8, 6, boots);
        Vec3 hp = centre(side ? r_thigh : l_thigh), kn = centre(side ? r_shin : l_shin);
        Vec3 foot = kn - Vec3{0, b.shin_length, 0};
        add_limb(m, hp + Vec3{0, 0.1f, 0}, kn, 0.3f, 0.22f, pants, capped);
        add_limb(m, kn, foot + Vec3{0, 0.45f, 0}, 0.22f, 0.2f, pants, capped);
        add_box(m, foot + Vec3{0, 0.35f, -0.08f}, {0.16f, 0.42f, 0.26f}, boots); // boot shaft and foot
        add_box(m, foot + Vec3{0, 0.07f, -0.28f}, {0.15f, 0.08f, 0.38f}, boots);
    }
}

} // namespace

std::vector<ModelPart> rider_body_model(bool first_person)
{
    Mesh m;
    m.bone_count = rider_bone_count;
    m.skin = rider_skin;
    Vec3 mid_hip = centre(torso);
    float shoulder_y = centre(r_upper_arm).y;
    if (!first_person) {
        // Chest and belly: a rounded block from the hips to the shoulders.
        add_ellipsoid(m, {0, (mid_hip.y + shoulder_y) / 2 + 0.05f, 0}, {0.62f, 1.0f, 0.38f}, 14, 10, jersey);
        add_box(m, {0, shoulder_y - 0.05f, 0}, {0.6f, 0.14f, 0.3f}, jersey);
        if (detail_shows(0.1f)) // little more than the gap under the helmet shows
            add_tube(m, {0, shoulder_y, 0}, {0, shoulder_y + 0.2f, 0}, 0.16f, 0.15f, 8, trim); // neck
    }
    add_ellipsoid(m, {0, mid_hip.y, 0.02f}, {0.52f, 0.32f, 0.36f}, 12, 8, pants); // seat of the pants
    add_limbs(m, first_person);
    return {mesh_part(m, 4, 0.1f)};
}

std::vector<ModelPart> rider_head_model()
{
    // The head looks along its -z axis; the model's origin is the neck.
    UvRect shell = {0.06f, 0.06f, 0.44f, 0.44f}, goggles = {0.56f, 0.06f, 0.94f, 0.44f};
    UvRect chin = {0.06f, 0.56f, 0.44f, 0.94f};
    Mesh m;
    add_ellipsoid(m, {0, 0.3f, 0.04f}, {0.42f, 0.45f, 0.5f}, 16, 12, shell);
    add_ellipsoid(m, {0, 0.07f, -0.36f}, {0.26f, 0.17f, 0.22f}, 10, 6, chin);
    if (detail_shows(0.18f))
        add_box(m, {0, 0.32f, -0.42f}, {0.3f, 0.09f, 0.08f}, goggles);
    Vec3 peak = unit({0, 0.25f, -1});
    if (detail_shows(0.1f))
        add_box(m, {0, 0.68f, -0.5f}, {0.3f, 0.025f, 0.22f}, shell, {1, 0, 0}, cross(peak, {1, 0, 0}), peak);
    return {mesh_part(m, 32, 0.5f)};
}

std::vector<ModelPart> rider_plate_model()
{
    // The number on the rider's back, drawn with the number-plate picture.
    Mesh m;
    float y0 = 0.0f, y1 = 0.62f, z = 0.4f;
    add_plate(m, {0.3f, y0, z}, {-0.3f, y0, z}, {-0.3f, y1, z}, {0.3f, y1, z}, {0, 0, 1, 1}, false);
    return {mesh_part(m, 2, 0.05f)};
}
