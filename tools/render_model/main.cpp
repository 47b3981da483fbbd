// render_model [--gl] OUTPUT.png [WIDTH HEIGHT]
// Draws the stock bike and its rider, assembled at the bodies' rest positions
// of the first catalogue model, from the generated game data (QZ_HOME or the
// executable's directory) into a PNG. The models are read and skinned by the
// game's own model code. Plain, the drawing is a small software rasteriser, so
// the picture needs no display; with --gl the game's GL model drawing makes it
// in a window (Xvfb will do).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "formats/image.h"
#include "render/model.h"
#include "sim/bike_catalogue.h"
#include "tools/mkdata/mesh.h"
#include "tools/mkdata/output.h"
#include "tools/render_model/render_model.h"

namespace
{

// The picture being drawn, row 0 at the top: one depth and three colour bytes per pixel. Depth is
// the distance along the camera's forward axis, so smaller is nearer.
struct Canvas {
    int w, h;
    std::vector<float> depth;
    std::vector<uint8_t> rgb;
};

// The three axes are unit length and perpendicular to each other, which lets project use plain dot
// products; focal is in pixels.
struct Camera {
    Vec3 eye, right, up, forward;
    float focal;
};

// Gives the pixel position in out[0] and out[1], y growing downwards, and the depth in out[2].
// With a 640 pixel wide canvas and a focal length of 704, a point 10 ahead and 1 to the right
// lands at x = 320 + 70.4 = 390.4. False for a point behind the eye or nearer than 0.1, where the
// division would blow up; out is then not set.
bool project(const Camera &c, const Canvas &cv, Vec3 p, float out[3])
{
    Vec3 d = p - c.eye;
    float z = dot(d, c.forward);
    if (z < 0.1f)
        return false;
    out[0] = cv.w / 2 + dot(d, c.right) / z * c.focal;
    out[1] = cv.h / 2 - dot(d, c.up) / z * c.focal;
    out[2] = z;
    return true;
}

void draw_part(Canvas &cv, const Camera &cam, const ModelPart &p, const Image *tex, Vec3 offset)
{
    Vec3 light = unit({0.4f, 0.8f, -0.5f});
    for (int t = 0; t < p.triangle_count; t++) {
        float s[3][3];
        Vec3 n{0, 0, 0};
        float uv[3][2];
        bool ok = true;
        for (int k = 0; k < 3; k++) {
            int v = p.triangles[3 * t + k];
            Vec3 pos = Vec3{p.positions[3 * v], p.positions[3 * v + 1], p.positions[3 * v + 2]} + offset;
            n = n + Vec3{p.normals[3 * v], p.normals[3 * v + 1], p.normals[3 * v + 2]};
            uv[k][0] = p.texcoords[2 * v], uv[k][1] = p.texcoords[2 * v + 1];
            ok = ok && project(cam, cv, pos, s[k]);
        }
        // There is no clipping: a triangle with one corner too near the eye is dropped whole.
        if (!ok)
            continue;
        // One brightness for the whole triangle, from the sum of its corner normals: 0.35 when it
        // faces away from the light, up to 1 when it faces it.
        float lit = 0.35f + 0.65f * std::max(0.0f, dot(unit(n), light));
        // The box of pixels to test, cut to the canvas. A triangle wholly outside leaves an empty
        // range: with every x at -5, x0 is 0 and x1 is -4.
        int x0 = std::max(0, (int)std::min({s[0][0], s[1][0], s[2][0]}));
        int x1 = std::min(cv.w - 1, (int)std::max({s[0][0], s[1][0], s[2][0]}) + 1);
        int y0 = std::max(0, (int)std::min({s[0][1], s[1][1], s[2][1]}));
        int y1 = std::min(cv.h - 1, (int)std::max({s[0][1], s[1][1], s[2][1]}) + 1);
        // Twice the signed area. Its sign depends on the winding, and dividing the weights by it
        // cancels that, so triangles are drawn from both sides.
        float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[2][0] - s[0][0]) * (s[1][1] - s[0][1]);
        if (std::fabs(area) < 1e-6f)
            continue;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                // The weights of the three corners at the pixel's centre; they add up to 1, and a
                // negative one means the centre is outside. A centre exactly on a shared edge
                // passes for both triangles, so no gap opens between them.
                float px = x + 0.5f, py = y + 0.5f;
                float b0 = ((s[1][0] - px) * (s[2][1] - py) - (s[2][0] - px) * (s[1][1] - py)) / area;
                float b1 = ((s[2][0] - px) * (s[0][1] - py) - (s[0][0] - px) * (s[2][1] - py)) / area;
                float b2 = 1 - b0 - b1;
                if (b0 < 0 || b1 < 0 || b2 < 0)
                    continue;
                float z = b0 * s[0][2] + b1 * s[1][2] + b2 * s[2][2];
                float &d = cv.depth[(size_t)y * cv.w + x];
                if (z >= d)
                    continue;
                d = z;
                uint8_t c[3] = {200, 200, 200};
                // Without a usable texture the part keeps the plain grey. Coordinates are clamped,
                // not repeated: u = 1 on a 256 wide texture gives 256, which becomes column 255.
                if (tex && tex->width > 0) {
                    float u = b0 * uv[0][0] + b1 * uv[1][0] + b2 * uv[2][0];
                    float v = b0 * uv[0][1] + b1 * uv[1][1] + b2 * uv[2][1];
                    int tx = std::clamp((int)(u * tex->width), 0, tex->width - 1);
                    int ty = std::clamp((int)(v * tex->height), 0, tex->height - 1);
                    const uint8_t *texel = &tex->pixels[((size_t)ty * tex->width + tx) * tex->channels];
                    c[0] = texel[0], c[1] = texel[1], c[2] = texel[2];
                }
                for (int k = 0; k < 3; k++)
                    cv.rgb[((size_t)y * cv.w + x) * 3 + k] = (uint8_t)std::min(255.0f, c[k] * lit);
            }
    }
}

Vec3 v3(const float p[3])
{
    return {p[0], p[1], p[2]};
}

// The middle joint of a two-bone limb, bent towards the hint.
Vec3 limb(Vec3 s, float a, Vec3 t, float b, Vec3 hint)
{
    Vec3 e = t - s;
    // The direction needs the true length, so it is taken before d is shortened. The shortening to
    // 95% of the full reach keeps a visible bend when the target is too far. The two ends must not
    // coincide.
    float d = std::sqrt(dot(e, e));
    Vec3 u = e * (1 / d);
    d = std::min(d, 0.95f * (a + b));
    // By the law of cosines, x is how far along the line the joint lies and h how far off it. For
    // a = 3, b = 4 and d = 5, x = 18 / 10 = 1.8 and h = 2.4. The max covers a target too close for
    // the two lengths to form a triangle.
    float x = (a * a + d * d - b * b) / (2 * d), h = std::sqrt(std::max(0.0f, a * a - x * x));
    Vec3 p = hint - s;
    // Only the part of the hint square to the line counts, so the hint must not lie on the line
    // itself.
    p = unit(p - u * dot(p, u));
    return s + u * x + p * h;
}

// The axes are stored as rows and must be perpendicular unit vectors. The index picks the rest
// centre and has to be the bone's own place in the array.
void set_pose(BonePose &bone, Vec3 x, Vec3 y, Vec3 z, Vec3 at, int index)
{
    Vec3 axes[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
        bone.axes[i][0] = axes[i].x, bone.axes[i][1] = axes[i].y, bone.axes[i][2] = axes[i].z;
        bone.centre[i] = rider_bone_rest_centres[index][i];
    }
    bone.translation[0] = at.x, bone.translation[1] = at.y, bone.translation[2] = at.z;
}

} // namespace

// Brings shoulders, hips, grips and pegs from their own bodies' frames into the bike's, solves
// elbows and knees with limb, and builds one pose per bone. The order is fixed by the rest
// centres: forearms 0 and 1, upper arms 2 and 3, shins 4 and 5, thighs 6 and 7, torso 8, left
// before right.
std::vector<BonePose> rider_pose(const BikeModel &b)
{
    Vec3 body = v3(b.rider_position);
    auto rider = [&](const float p[3]) { return body + v3(p); };
    Vec3 sl = rider(b.left_shoulder), sr = rider(b.right_shoulder), hl = rider(b.left_hip), hr = rider(b.right_hip);
    Vec3 gl = v3(b.left_grip) + v3(b.steering_position), gr = v3(b.right_grip) + v3(b.steering_position);
    Vec3 fl = v3(b.left_peg) + v3(b.frame_position), fr = v3(b.right_peg) + v3(b.frame_position);
    // The hints are points, not directions, so each starts from its own shoulder or hip. Elbows
    // bend outwards, down and back, knees outwards and forwards.
    Vec3 el = limb(sl, b.upper_arm_length, gl, b.forearm_length, sl + Vec3{-0.5f, -1, 2});
    Vec3 er = limb(sr, b.upper_arm_length, gr, b.forearm_length, sr + Vec3{0.5f, -1, 2});
    Vec3 kl = limb(hl, b.thigh_length, fl, b.shin_length, hl + Vec3{-0.5f, 0, -2});
    Vec3 kr = limb(hr, b.thigh_length, fr, b.shin_length, hr + Vec3{0.5f, 0, -2});
    // The middle takes its height and depth from the left side alone, which relies on the rider
    // being symmetrical about x = 0.
    Vec3 mid = {0, hl.y, hl.z}, spine = unit(Vec3{0, sl.y, sl.z} - mid), delta = hr - hl;
    std::vector<BonePose> bones(rider_bone_count);
    Vec3 x;
    // The x axis runs from the rider's left to his right along both arms: from grip to elbow on
    // the left, but from elbow to grip on the right.
    x = unit(el - gl), set_pose(bones[0], x, unit(cross(gl - gr, x)), cross(x, unit(cross(gl - gr, x))), el, 0);
    x = unit(gr - er), set_pose(bones[1], x, unit(cross(gr - gl, x)), cross(x, unit(cross(gr - gl, x))), er, 1);
    x = unit(sl - el);
    Vec3 z = unit(cross(x, spine));
    set_pose(bones[2], x, cross(z, x), z, sl, 2);
    x = unit(er - sr), z = unit(cross(x, spine));
    set_pose(bones[3], x, cross(z, x), z, sr, 3);
    Vec3 knees[2] = {kl, kr}, hips[2] = {hl, hr}, feet[2] = {fl, fr};
    for (int s = 0; s < 2; s++) {
        // In the legs y is the long axis, pointing up from foot to knee and from knee to hip; the
        // line between the hips fixes the turn about it.
        Vec3 y = unit(knees[s] - feet[s]);
        Vec3 zz = unit(cross(delta, y));
        set_pose(bones[4 + s], cross(y, zz), y, zz, knees[s], 4 + s);
        y = unit(hips[s] - knees[s]);
        zz = unit(cross(delta, y));
        set_pose(bones[6 + s], cross(y, zz), y, zz, hips[s], 6 + s);
    }
    // The spine has no x component, so it is already square to the x axis and the cross product
    // has unit length.
    set_pose(bones[8], {1, 0, 0}, spine, cross({1, 0, 0}, spine), mid, 8);
    return bones;
}

namespace
{

// Loads each name once and keeps it until the program ends. A failed load is kept too, so its
// message appears once and not for every part; the result is never null.
const Image *texture(const char *name)
{
    static std::vector<std::pair<std::string, Image *>> cache;
    for (auto &c : cache)
        if (c.first == name)
            return c.second;
    Image *image = new Image;
    if (!read_image_file(name, image))
        fprintf(stderr, "render_model: no texture %s\n", name);
    cache.push_back({name, image});
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || (strcmp(argv[1], "--gl") == 0 && argc < 3)) {
        fprintf(stderr, "usage: render_model [--gl] OUTPUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    // The size counts only when both numbers are given: `out.png 800` still draws 640 by 480.
    if (strcmp(argv[1], "--gl") == 0)
        return draw_gl_picture(argv[2], argc > 4 ? atoi(argv[3]) : 640, argc > 4 ? atoi(argv[4]) : 480);
    Canvas cv;
    cv.w = argc > 3 ? atoi(argv[2]) : 640;
    cv.h = argc > 3 ? atoi(argv[3]) : 480;
    // Farther than anything drawn, so the first triangle to cover a pixel wins it.
    cv.depth.assign((size_t)cv.w * cv.h, 1e30f);
    cv.rgb.resize((size_t)cv.w * cv.h * 3);
    // The backdrop darkens downwards: in a 480 row picture from (215, 215, 235) at the top to
    // (120, 120, 156) at the bottom.
    for (int y = 0; y < cv.h; y++)
        for (int x = 0; x < cv.w; x++)
            for (int k = 0; k < 3; k++)
                cv.rgb[((size_t)y * cv.w + x) * 3 + k] = (uint8_t)(k == 2 ? 235 - y / 6 : 215 - y / 5);
    file_list();

    const BikeModel &b = bike_model_at(0);
    Vec3 target = {0, 2.6f, 3.3f};
    // The eye, the target and the 1.1 focal factor below repeat those of the GL picture; change
    // them together to keep the views alike.
    Vec3 eye = {-9.5f, 5.5f, -3.5f};
    Camera cam;
    cam.eye = eye;
    cam.forward = unit(target - eye);
    cam.right = unit(cross(cam.forward, {0, 1, 0}));
    cam.up = cross(cam.right, cam.forward);
    cam.focal = cv.w * 1.1f;

    struct Body {
        const char *model, *texture;
        Vec3 at;
    } bodies[] = {
        {b.frame_model, b.bike_texture, v3(b.frame_position)},
        {b.side_plates_model, b.bike_texture, v3(b.frame_position)},
        {b.steering_model, b.bike_texture, v3(b.steering_position)},
        {b.front_plate_model, b.bike_texture, v3(b.steering_position)},
        {b.lower_fork_model, b.bike_texture, v3(b.lower_fork_position)},
        {b.swingarm_model, b.bike_texture, v3(b.swingarm_position)},
        {b.front_wheel_model, b.wheel_texture, v3(b.front_wheel_centre)},
        {b.rear_wheel_model, b.wheel_texture, v3(b.rear_wheel_centre)},
    };
    // A body that can't be loaded doesn't stop the drawing: the picture is still written, but the
    // exit code becomes 1.
    int failures = 0;
    for (const Body &body : bodies) {
        Model *m = load_model(body.model);
        if (!m) {
            fprintf(stderr, "render_model: can't load %s\n", body.model);
            failures++;
            continue;
        }
        for (const ModelPart &p : m->parts)
            draw_part(cv, cam, p, texture(body.texture), body.at);
    }
    Model *rider = load_model(b.body_model);
    if (rider) {
        std::vector<BonePose> bones = rider_pose(b);
        // The poses already place the rider in the bike's frame, so his skinned parts are drawn
        // with no offset.
        for (ModelPart &p : rider->parts) {
            skin_part(&p, bones.data(), (int)bones.size());
            draw_part(cv, cam, p, texture(b.rider_texture), {0, 0, 0});
        }
    } else
        failures++;
    // The head is a rigid model outside the skeleton, so it is placed by an offset at the neck.
    Model *head = load_model(b.head_model);
    if (head)
        for (const ModelPart &p : head->parts)
            draw_part(cv, cam, p, texture(b.head_texture), v3(b.rider_position) + v3(b.neck));
    Bytes png = encode_png(cv.w, cv.h, 3, cv.rgb.data());
    FILE *out = fopen(argv[1], "wb");
    if (!out || fwrite(png.data(), 1, png.size(), out) != png.size()) {
        fprintf(stderr, "render_model: can't write %s\n", argv[1]);
        return 1;
    }
    fclose(out);
    return failures ? 1 : 0;
}
