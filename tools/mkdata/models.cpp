#include "tools/mkdata/models.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <set>
#include <span>

#include "sim/bike_catalogue.h"
#include "tools/mkdata/mesh.h"
#include "tools/mkdata/output.h"

namespace
{

constexpr float pi = 3.14159265f;
// The start gate board's rise above the ground when fallen.
constexpr float start_gate_lean = 5 * pi / 180;

UvRect area(const float a[4])
{
    return {a[0], a[1], a[2], a[3]};
}

// Every body is modelled in the bike's rest frame and moved to its own frame.
const BikeModel &reference()
{
    return bike_model_at(0);
}
Vec3 v3(const float p[3])
{
    return {p[0], p[1], p[2]};
}

std::vector<ModelPart> finish(Mesh &m, Vec3 body_position, float shininess = 24)
{
    m.translate(body_position * -1);
    return {mesh_part(m, shininess)};
}

// Polished metal: drawn lit like the rest, then the sky's reflection added
// over it in the second pass.
ModelPart chrome_part(Mesh &m, Vec3 body_position)
{
    m.translate(body_position * -1);
    ModelPart p = mesh_part(m, 24, 0.6f);
    p.mode = material_environment;
    p.reflectivity = 0.55f;
    p.colour[3] = p.reflectivity;
    return p;
}

// The fork's steering axis, from the front axle up through the steering head.
Vec3 fork_point(float t)
{
    const BikeModel &b = reference();
    Vec3 axle = v3(b.front_wheel_centre), head = v3(b.steering_position);
    return axle + unit(head - axle) * t;
}

float leg_offset()
{
    return reference().fork_leg_spacing / 2;
}

} // namespace

std::vector<ModelPart> bike_frame_model()
{
    Mesh m;
    UvRect plastic = area(uv_area::plastic), metal = area(uv_area::metal), dark = area(uv_area::dark);
    add_box(m, {0, 1.55f, 3.3f}, {0.34f, 0.45f, 0.55f}, metal);                // engine cases
    add_tube(m, {0, 1.9f, 2.95f}, {0, 2.55f, 2.75f}, 0.28f, 0.24f, 10, metal); // cylinder
    add_ellipsoid(m, {0, 3.0f, 2.95f}, {0.42f, 0.28f, 0.62f}, 12, 8, plastic); // tank
    add_box(m, {0.44f, 2.75f, 2.55f}, {0.05f, 0.38f, 0.42f}, plastic);         // shrouds
    add_box(m, {-0.44f, 2.75f, 2.55f}, {0.05f, 0.38f, 0.42f}, plastic);
    if (detail_shows(0.1f))
        add_box(m, {0, 2.3f, 2.35f}, {0.36f, 0.3f, 0.05f}, dark); // radiators
    Vec3 seat_dir = unit({0, 0.08f, 1});
    add_box(m, {0, 3.12f, 4.15f}, {0.3f, 0.1f, 0.95f}, dark, {1, 0, 0}, cross(seat_dir, {1, 0, 0}), seat_dir);
    Vec3 fender_dir = unit({0, 0.3f, 1});
    add_box(m, {0, 3.1f, 5.55f}, {0.27f, 0.04f, 0.75f}, plastic, {1, 0, 0}, cross(fender_dir, {1, 0, 0}), fender_dir);
    for (float x : {-0.24f, 0.24f}) {
        if (detail_shows(0.16f))
            add_tube(m, {x, 2.85f, 2.3f}, {x, 1.75f, 4.05f}, 0.08f, 0.08f, 6, metal); // main spars
        if (detail_shows(0.1f))
            add_tube(m, {x, 2.95f, 2.4f}, {x, 3.0f, 4.9f}, 0.05f, 0.05f, 6, metal); // subframe
        if (detail_shows(0.12f))
            add_tube(m, {x, 1.1f, 3.0f}, {x, 1.65f, 4.1f}, 0.06f, 0.06f, 6, metal); // cradle
    }
    if (detail_shows(0.26f))
        add_tube(m, {0, 1.5f, 4.3f}, {0, 2.75f, 3.85f}, 0.13f, 0.13f, 8, plastic); // shock spring
    if (detail_shows(0.22f))
        add_tube(m, {0.3f, 2.3f, 2.8f}, {0.42f, 2.85f, 4.9f}, 0.1f, 0.12f, 8, metal); // exhaust pipe
    add_tube(m, {0.42f, 2.85f, 4.8f}, {0.42f, 3.15f, 6.05f}, 0.2f, 0.18f, 10, metal); // silencer
    for (float x : {-1.0f, 1.0f}) {
        if (!detail_shows(0.14f))
            continue;
        const float *peg = x < 0 ? reference().left_peg : reference().right_peg;
        Vec3 p = v3(peg) + v3(reference().frame_position);
        add_box(m, p, {0.14f, 0.04f, 0.07f}, metal); // footpegs
    }
    return finish(m, v3(reference().frame_position));
}

std::vector<ModelPart> bike_side_plates_model()
{
    Mesh m;
    UvRect plate = area(uv_area::plate);
    for (float x : {-0.37f, 0.37f}) {
        Vec3 a = {x, 2.45f, 5.05f}, b = {x, 2.45f, 4.15f}, c = {x, 3.0f, 4.2f}, d = {x, 3.05f, 5.2f};
        if (x < 0)
            add_plate(m, b, a, d, c, plate);
        else
            add_plate(m, a, b, c, d, plate);
    }
    return finish(m, v3(reference().frame_position), 8);
}

std::vector<ModelPart> bike_front_plate_model()
{
    Mesh m;
    UvRect plate = area(uv_area::plate);
    Vec3 centre = fork_point(2.35f) + Vec3{0, 0, -0.2f};
    Vec3 up = unit(fork_point(1) - fork_point(0)), side = {1, 0, 0};
    add_plate(m, centre - side * 0.38f - up * 0.35f, centre + side * 0.38f - up * 0.35f,
              centre + side * 0.38f + up * 0.35f, centre - side * 0.38f + up * 0.35f, plate);
    return finish(m, v3(reference().steering_position), 8);
}

std::vector<ModelPart> bike_fork_upper_model()
{
    Mesh m;
    UvRect metal = area(uv_area::metal), dark = area(uv_area::dark), plastic = area(uv_area::plastic);
    const BikeModel &b = reference();
    float r = b.fork_leg_spacing / 8;
    Mesh chrome; // the stanchions
    for (float x : {-leg_offset(), leg_offset()}) {
        Vec3 lo = fork_point(1.45f), hi = fork_point(2.75f);
        add_tube(chrome, lo + Vec3{x, 0, 0}, hi + Vec3{x, 0, 0}, r, r, 10, metal);
    }
    Vec3 up = unit(fork_point(1) - fork_point(0));
    add_box(m, fork_point(2.3f), {0.52f, 0.07f, 0.18f}, metal, {1, 0, 0}, up, cross({1, 0, 0}, up)); // clamps
    add_box(m, fork_point(2.7f), {0.52f, 0.07f, 0.18f}, metal, {1, 0, 0}, up, cross({1, 0, 0}, up));
    Vec3 grip_l = v3(b.left_grip) + v3(b.steering_position), grip_r = v3(b.right_grip) + v3(b.steering_position);
    Vec3 bar_mid = (grip_l + grip_r) * 0.5f + Vec3{0, -0.05f, -0.1f};
    if (detail_shows(0.14f))
        add_tube(m, fork_point(2.75f), bar_mid, 0.07f, 0.06f, 6, metal);
    if (detail_shows(0.12f))
        add_tube(m, grip_l * 1.05f + bar_mid * -0.05f, grip_r * 1.05f + bar_mid * -0.05f, 0.06f, 0.06f, 8, metal);
    if (detail_shows(0.2f)) {
        add_tube(m, grip_l + (grip_r - grip_l) * -0.04f, grip_l + (grip_r - grip_l) * 0.12f, 0.1f, 0.1f, 8, dark);
        add_tube(m, grip_r + (grip_l - grip_r) * 0.12f, grip_r + (grip_l - grip_r) * -0.04f, 0.1f, 0.1f, 8, dark);
    }
    // The front fender rides on the lower clamp.
    Vec3 wheel = v3(b.front_wheel_centre);
    float top = b.front_rim_radius + b.front_tyre_radius + 0.15f;
    Vec3 fdir = unit({0, -0.18f, -1});
    add_box(m, wheel + Vec3{0, top, -0.25f}, {0.26f, 0.03f, 0.85f}, plastic, {1, 0, 0}, cross(fdir, {1, 0, 0}), fdir);
    std::vector<ModelPart> parts = finish(m, v3(b.steering_position));
    parts.push_back(chrome_part(chrome, v3(b.steering_position)));
    return parts;
}

std::vector<ModelPart> bike_fork_lower_model()
{
    Mesh m;
    UvRect metal = area(uv_area::metal), dark = area(uv_area::dark);
    const BikeModel &b = reference();
    for (float x : {-leg_offset(), leg_offset()})
        add_tube(m, fork_point(-0.08f) + Vec3{x, 0, 0}, fork_point(1.5f) + Vec3{x, 0, 0}, 0.15f, 0.14f, 10, dark);
    Vec3 axle = v3(b.front_wheel_centre);
    if (detail_shows(0.12f))
        add_tube(m, axle + Vec3{-leg_offset() - 0.05f, 0, 0}, axle + Vec3{leg_offset() + 0.05f, 0, 0}, 0.06f, 0.06f, 6,
                 metal);
    return finish(m, v3(b.lower_fork_position));
}

std::vector<ModelPart> bike_swingarm_model()
{
    Mesh m;
    UvRect metal = area(uv_area::metal), dark = area(uv_area::dark);
    const BikeModel &b = reference();
    Vec3 pivot = v3(b.swingarm_pivot), axle = v3(b.rear_wheel_centre);
    float half = b.frame_box[0] / 2;
    Vec3 along = unit(axle - pivot);
    Vec3 up = cross(along, {1, 0, 0});
    for (float x : {-half, half}) {
        Vec3 mid = (pivot + axle) * 0.5f + Vec3{x, 0, 0};
        float len = std::sqrt(dot(axle - pivot, axle - pivot)) / 2 + 0.1f;
        add_box(m, mid, {0.06f, 0.14f, len}, metal, {1, 0, 0}, up, along);
    }
    add_box(m, pivot + along * 0.35f, {half, 0.1f, 0.1f}, metal, {1, 0, 0}, up, along); // cross member
    add_box(m, pivot + along * 0.9f + up * 0.18f + Vec3{-half - 0.02f, 0, 0}, {0.03f, 0.05f, 0.7f}, dark, {1, 0, 0}, up,
            along); // chain guide
    if (detail_shows(0.12f))
        add_tube(m, axle + Vec3{-half - 0.06f, 0, 0}, axle + Vec3{half + 0.06f, 0, 0}, 0.06f, 0.06f, 6, metal);
    return finish(m, v3(b.swingarm_position));
}

std::vector<ModelPart> wheel_model(float R, float r)
{
    // Wheel textures: rim in the top half, tyre in the bottom-left, hub and spokes bottom-right.
    UvRect rim = {0.05f, 0.05f, 0.95f, 0.45f}, tyre = {0.05f, 0.55f, 0.45f, 0.95f}, hub = {0.55f, 0.55f, 0.95f, 0.95f};
    Mesh m;
    // The knobs are in the tyre's normal map; the geometry only needs a round
    // outline. Two wheels are more than half a bike's triangles, and forty
    // bikes line the gate.
    add_torus(m, {0, 0, 0}, R, r, 32, 8, tyre);
    if (detail_shows(0.14f))
        add_torus(m, {0, 0, 0}, R - r * 0.95f, 0.07f, 32, 4, rim);
    if (detail_shows(0.34f))
        add_tube(m, {-0.28f, 0, 0}, {0.28f, 0, 0}, 0.17f, 0.17f, 12, hub);
    // From 16 ft a spoke is under a pixel wide.
    int spokes = detail_shows(0.03f) ? detail_segments(32, 8) : 0;
    for (int i = 0; i < spokes; i++) {
        float a = 2 * pi * i / spokes;
        float side = (i % 2 ? 0.22f : -0.22f);
        Vec3 out = {0, std::cos(a) * (R - r), std::sin(a) * (R - r)};
        Vec3 in = {side, std::cos(a + 0.4f) * 0.15f, std::sin(a + 0.4f) * 0.15f};
        add_tube(m, in, Vec3{side * 0.2f, 0, 0} + out, 0.015f, 0.015f, 3, hub, 1, false);
    }
    return {mesh_part(m, 12, 0.15f)};
}

std::vector<ModelPart> start_gate_model()
{
    Mesh m;
    UvRect stripes = {0.05f, 0.05f, 0.95f, 0.45f}, frame = {0.05f, 0.55f, 0.95f, 0.95f};
    add_box(m, {0, 0.1f, 0}, {1.7f, 0.1f, 0.15f}, frame);
    // Nearly flat in the fallen pose, so that the riders behind roll over it
    // (at 20 degrees its top edge caught slow bikes by the frame); the hinge
    // turns it 3/16 of a half turn up while the gate is raised.
    float lean = start_gate_lean, len = 1.6f;
    Vec3 dir = {0, std::sin(lean), std::cos(lean)};
    Vec3 normal = cross({1, 0, 0}, dir);
    add_box(m, Vec3{0, 0.12f, 0} + dir * (len / 2), {1.6f, 0.04f, len / 2}, stripes, {1, 0, 0}, normal, dir);
    return {mesh_part(m, 8)};
}

std::vector<ModelPart> block_model(float w, float h, float l, float reflectivity)
{
    Mesh m;
    add_box(m, {0, h / 2, 0}, {w / 2, h / 2, l / 2}, {0.02f, 0.02f, 0.98f, 0.98f});
    ModelPart p = mesh_part(m, reflectivity > 0 ? 16 : 2, reflectivity > 0 ? 0.3f : 0.05f);
    if (reflectivity > 0) {
        // Glossy plastic: the sky's reflection is added over it in a second pass.
        p.mode = material_environment;
        p.reflectivity = reflectivity;
        p.colour[3] = reflectivity;
    }
    return {p};
}

std::vector<ModelPart> barrier_model()
{
    // The board itself in the banner's red edge colour, then the banner on
    // both long faces, its text running left to right seen from either side.
    Mesh m;
    float hx = barrier_thickness / 2, hy = barrier_height / 2, hz = barrier_length / 2;
    add_box(m, {0, hy, 0}, {hx, hy, hz}, {0.1f, 0.02f, 0.9f, 0.1f});
    for (float side : {1.0f, -1.0f}) {
        Vec3 n{side, 0, 0}, c{side * (hx + 0.01f), hy, 0};
        Vec3 s{0, 0, -side * hz}, t{0, hy, 0};
        int a = m.vertex(c - s - t, n, 0, 1), b = m.vertex(c + s - t, n, 1, 1);
        int cc = m.vertex(c + s + t, n, 1, 0), d = m.vertex(c - s + t, n, 0, 0);
        m.quad(a, b, cc, d);
    }
    return {mesh_part(m, 2, 0.05f)};
}

std::vector<ModelPart> tape_model(float length)
{
    // Two stakes and the ribbon between them, which sags a little; the
    // statue's z axis runs along the course.
    Mesh m;
    const UvRect wood{0.02f, 0.55f, 0.98f, 0.98f}, ribbon{0.02f, 0.02f, 0.98f, 0.45f};
    if (mesh_detail > 0.25f)
        for (float z : {-length / 2, length / 2})
            add_box(m, {0, 1.5f, z}, {0.08f, 1.5f, 0.08f}, wood);
    const int pieces = detail_segments(4, 1);
    // The ribbon is a two-sided strip: it lines hundreds of feet of every
    // course, and as boxes its edges tripled the triangles for nothing seen.
    auto sag = [&](float z) { return 2.6f - 0.35f * (1 - 4 * z * z / (length * length)); };
    for (int i = 0; i < pieces; i++) {
        float z0 = -length / 2 + length * i / pieces, z1 = z0 + length / pieces;
        float y0 = sag(z0), y1 = sag(z1), h = 0.16f;
        add_plate(m, {0, y0 - h, z0}, {0, y1 - h, z1}, {0, y1 + h, z1}, {0, y0 + h, z0}, ribbon);
    }
    return {mesh_part(m, 4, 0.05f)};
}

std::string shape_text(const std::vector<ShapeBall> &balls, float friction, float stiffness, float damping)
{
    std::string s = strf("%d\n", (int)balls.size());
    for (const ShapeBall &b : balls)
        s += strf("%f %f %f %f %f %f %f\n", b.x, b.y, b.z, b.radius, friction, stiffness, damping);
    return s;
}

namespace
{

std::vector<ShapeBall> wheel_balls(float R, float r)
{
    std::vector<ShapeBall> out;
    for (int i = 0; i < 8; i++)
        out.push_back({0, R * std::cos(2 * pi * i / 8), R * std::sin(2 * pi * i / 8), r});
    return out;
}

Vec3 local(const float p[3], const float body[3])
{
    return {p[0] - body[0], p[1] - body[1], p[2] - body[2]};
}

void add_stock_shapes()
{
    const BikeModel &b = reference();
    const float *fp = b.frame_position;
    Vec3 lp = local(b.left_peg, fp), rp = local(b.right_peg, fp);
    lp = v3(b.left_peg), rp = v3(b.right_peg); // pegs are already in the frame's axes
    add_text_member("generic_frame.shp", shape_text({{0, -0.45f, -0.3f, 0.4f},
                                                     {0, 1.0f, -0.65f, 0.4f},
                                                     {0, 1.05f, 0.4f, 0.35f},
                                                     {0, 1.1f, 1.2f, 0.35f},
                                                     {0, 1.2f, 2.0f, 0.3f},
                                                     {lp.x, lp.y, lp.z, 0.2f},
                                                     {rp.x, rp.y, rp.z, 0.2f}},
                                                    0.6f, 2500, 100));
    Vec3 gl = v3(b.left_grip), gr = v3(b.right_grip);
    add_text_member(
        "generic_fork_upper.shp",
        shape_text(
            {{gl.x, gl.y, gl.z, 0.2f}, {gr.x, gr.y, gr.z, 0.2f}, {0, 1.1f, 0.7f, 0.2f}, {0, 0.45f, -0.35f, 0.3f}}, 0.6f,
            2500, 100));
    Vec3 axle = local(b.front_wheel_centre, b.lower_fork_position);
    float h = b.fork_leg_spacing / 2;
    add_text_member("generic_fork_lower.shp", shape_text({{-h, axle.y + 0.1f, axle.z + 0.06f, 0.15f},
                                                          {h, axle.y + 0.1f, axle.z + 0.06f, 0.15f},
                                                          {-h, 0, 0, 0.15f},
                                                          {h, 0, 0, 0.15f}},
                                                         0.6f, 2500, 100));
    Vec3 pivot = local(b.swingarm_pivot, b.swingarm_position), rear = local(b.rear_wheel_centre, b.swingarm_position);
    std::vector<ShapeBall> arm;
    for (float t : {0.2f, 0.5f, 0.8f})
        for (float x : {-b.frame_box[0] / 2, b.frame_box[0] / 2}) {
            Vec3 p = pivot + (rear - pivot) * t;
            arm.push_back({x, p.y, p.z, 0.15f});
        }
    add_text_member("generic_swingarm.shp", shape_text(arm, 0.6f, 2500, 100));
    add_text_member("front_wheel.shp", shape_text(wheel_balls(b.front_rim_radius, b.front_tyre_radius), 1, 2500, 100));
    add_text_member("rear_wheel.shp", shape_text(wheel_balls(b.rear_rim_radius, b.rear_tyre_radius), 1, 2500, 100));
    Vec3 neck = v3(b.neck), ls = v3(b.left_shoulder), rs = v3(b.right_shoulder);
    add_text_member("generic_rider.shp", shape_text({{neck.x, neck.y + 0.4f, neck.z - 0.1f, 0.45f},
                                                     {0, 0.1f, -0.1f, 0.55f},
                                                     {0, -0.55f, 0.6f, 0.45f},
                                                     {ls.x, ls.y, ls.z, 0.3f},
                                                     {rs.x, rs.y, rs.z, 0.3f}},
                                                    0.8f, 2500, 100));
}

void add_scenery_shapes()
{
    std::vector<ShapeBall> gate;
    float lean = start_gate_lean;
    for (float t : {0.3f, 0.8f, 1.3f})
        for (float x = -1.4f; x <= 1.41f; x += 0.7f)
            gate.push_back({x, 0.12f + t * std::sin(lean), t * std::cos(lean), 0.25f});
    add_text_member("startgate.shp", shape_text(gate, 0.5f, 2500, 100));
    add_text_member("haybale.shp",
                    shape_text({{0, 0.7f, -1.1f, 0.75f}, {0, 0.7f, 0, 0.75f}, {0, 0.7f, 1.1f, 0.75f}}, 0.8f, 600, 60));
    add_text_member("tuffblock.shp", shape_text({{0, 0.9f, -0.8f, 0.9f}, {0, 0.9f, 0.8f, 0.9f}}, 0.7f, 1200, 80));
    // Balls close enough along the board that no wheel finds a way between
    // them, two rows high so that a bike can't ride over it either.
    std::vector<ShapeBall> board;
    float r = barrier_thickness / 2 + 0.2f;
    for (float y : {r, barrier_height - r})
        for (float z = -barrier_length / 2 + r; z <= barrier_length / 2 - r + 0.01f; z += 1.0f)
            board.push_back({0, y, z, r});
    add_text_member("barrier.shp", shape_text(board, 0.5f, 2500, 150));
}

void add_model(const std::string &name, const std::vector<ModelPart> &parts)
{
    add_compressed_member(name, to_bytes(model_text(parts)));
}

std::string bare(const char *game_name)
{
    return game_name[0] == '@' ? game_name + 1 : game_name;
}

// The distant variants of the bikes' and riders' models, which the game
// loads beside each model by name ("_lodX" from 2^X ft), built with fewer
// segments. In the chase view the player's own bike is 11 ft ahead and the
// row beside him at the gate 11 to 16 ft off: the model itself is for close
// looks (the rider's eyes, track cameras at the tape), and a field of forty
// is mostly far away.
struct DetailLevel {
    int x;
    float detail;
};
// From 64 ft the parts too thin to cover a pixel are left out.
constexpr DetailLevel bike_levels[] = {{3, 0.6f}, {4, 0.35f}, {5, 0.2f}, {6, 0.1f}, {7, 0.05f}};
// A wheel from 64 ft would be the one from 32 ft (its spokes go from 16 ft).
constexpr DetailLevel wheel_levels[] = {{3, 0.6f}, {4, 0.35f}, {5, 0.2f}, {7, 0.05f}};
// The tape lines hundreds of feet of course: from 64 ft one length of ribbon
// in two pieces, from 128 ft the ribbon alone (a stake is under a pixel wide).
constexpr DetailLevel tape_levels[] = {{6, 0.5f}, {7, 0.25f}};

std::string level_name(const std::string &name, int x)
{
    size_t dot = name.rfind('.');
    return name.substr(0, dot) + "_lod" + std::to_string(x) + name.substr(dot);
}

struct LevelTexts {
    std::span<const DetailLevel> levels;
    std::vector<std::string> texts; // [0] the model itself, then a variant per level
};

LevelTexts model_texts(const std::function<std::vector<ModelPart>()> &build,
                       std::span<const DetailLevel> levels = bike_levels)
{
    LevelTexts t{levels, {model_text(build())}};
    for (const DetailLevel &l : levels) {
        mesh_detail = l.detail;
        mesh_distance = std::ldexp(1.0f, l.x);
        t.texts.push_back(model_text(build()));
        mesh_detail = 1;
        mesh_distance = 0;
    }
    return t;
}

void add_model_levels(const std::string &name, const LevelTexts &t)
{
    add_compressed_member(name, to_bytes(t.texts[0]));
    for (size_t i = 0; i < t.levels.size(); i++)
        add_compressed_member(level_name(name, t.levels[i].x), to_bytes(t.texts[i + 1]));
}

} // namespace

void add_models_and_shapes()
{
    add_stock_shapes();
    add_scenery_shapes();
    // The bodies are the same for every family; the texture tells the makes apart.
    LevelTexts frame = model_texts(bike_frame_model), side = model_texts(bike_side_plates_model);
    LevelTexts front = model_texts(bike_front_plate_model), upper = model_texts(bike_fork_upper_model);
    LevelTexts lower = model_texts(bike_fork_lower_model), arm = model_texts(bike_swingarm_model);
    std::set<std::string> done;
    auto once = [&](const char *name, const LevelTexts &texts) {
        if (name && done.insert(bare(name)).second)
            add_model_levels(bare(name), texts);
    };
    for (int i = 0; i < bike_model_count(); i++) {
        const BikeModel &b = bike_model_at(i);
        once(b.frame_model, frame);
        once(b.side_plates_model, side);
        once(b.front_plate_model, front);
        once(b.steering_model, upper);
        once(b.lower_fork_model, lower);
        once(b.swingarm_model, arm);
    }
    const BikeModel &b = reference();
    add_model_levels(bare(b.front_wheel_model),
                     model_texts([&] { return wheel_model(b.front_rim_radius, b.front_tyre_radius); }, wheel_levels));
    add_model_levels(bare(b.rear_wheel_model),
                     model_texts([&] { return wheel_model(b.rear_rim_radius, b.rear_tyre_radius); }, wheel_levels));
    add_model_levels(bare(b.body_model), model_texts([] { return rider_body_model(false); }));
    add_model(bare(b.body_fp_model), rider_body_model(true)); // seen from the rider's own eyes only
    add_model_levels(bare(b.head_model), model_texts(rider_head_model));
    add_model(bare(b.number_model), rider_plate_model());
    add_model("startgate.jm", start_gate_model());
    add_model("haybale.jm", block_model(1.5f, 1.4f, 3.4f, 0));
    add_model("tuffblock.jm", block_model(1.8f, 1.8f, 3.2f, 0.3f));
    add_model_levels("tape.jm", model_texts([] { return tape_model(tape_length); }, tape_levels));
    add_model("barrier.jm", barrier_model());
}
