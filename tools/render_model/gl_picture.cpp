// The bike picture drawn by the game itself: the platform layer's window and
// context, the game's texture and model loaders, and the model drawing code
// with its shader programs when the driver builds them (fixed-function
// lighting otherwise). Four frames with the view shifted by half a pixel are
// averaged, which smooths the edges without needing a multisampled context.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/settings.h"
#include "formats/image.h"
#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/texture.h"
#include "sim/bike_catalogue.h"
#include "tools/mkdata/mesh.h"
#include "tools/render_model/render_model.h"

namespace
{

// The same view as the software picture: from the bike's left front, a little above.
const Vec3 eye = {-9.5f, 5.5f, -3.5f};
const Vec3 target = {0, 2.6f, 3.3f};
constexpr float focal_per_width = 1.1f; // focal length in pixels per picture width
constexpr float near_plane = 0.5f, far_plane = 200;

struct DrawnModel {
    Model *model;
    unsigned texture, normal_map, specular_map;
    Vec3 at; // where the model's origin stands in the bike's frame
};

// Projection shifted by (dx, dy) pixels, for the averaged frames.
void set_projection(int width, int height, float dx, float dy)
{
    float focal = width * focal_per_width;
    float sx = near_plane / focal, sy = near_plane / focal;
    float l = (-width / 2.0f - dx) * sx, r = (width / 2.0f - dx) * sx;
    float b = (-height / 2.0f - dy) * sy, t = (height / 2.0f - dy) * sy;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(l, r, b, t, near_plane, far_plane);
}

void set_camera()
{
    Vec3 f = unit(target - eye), r = unit(cross(f, {0, 1, 0})), u = cross(r, f);
    const float m[16] = {r.x, u.x, -f.x, 0, r.y, u.y, -f.y, 0, r.z, u.z, -f.z, 0, 0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    glTranslatef(-eye.x, -eye.y, -eye.z);
}

// A sky fading to a pale horizon, drawn behind everything.
void draw_background()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor3ub(222, 228, 236);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glColor3ub(150, 182, 222);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Where the ground lies and where the bike's shadow falls: under the lowest
// point of the wheels, between them.
struct Ground {
    float height;
    Vec3 shadow_centre;
    float shadow_length; // half, along the bike
};

Ground find_ground(const DrawnModel &front, const DrawnModel &rear)
{
    float lowest = 0;
    bool any = false;
    for (const DrawnModel *d : {&front, &rear})
        for (const ModelPart &p : d->model->parts)
            for (int v = 0; v < p.vertex_count; v++) {
                float y = p.positions[3 * v + 1] + d->at.y;
                lowest = any ? std::min(lowest, y) : y;
                any = true;
            }
    Vec3 middle = (front.at + rear.at) * 0.5f;
    float half_base = std::fabs(front.at.z - rear.at.z) / 2;
    float radius = front.at.y - lowest;
    return {lowest, {middle.x, lowest + 0.01f, middle.z}, half_base + radius};
}

// Packed dirt under the wheels and a soft shadow beneath the bike.
void draw_ground(const Ground &g)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glColor3ub(168, 140, 104);
    glVertex3f(-60, g.height, -60);
    glVertex3f(-60, g.height, 60);
    glColor3ub(186, 160, 124);
    glVertex3f(60, g.height, 60);
    glVertex3f(60, g.height, -60);
    glEnd();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glBegin(GL_TRIANGLE_FAN);
    glColor4f(0, 0, 0, 0.45f);
    glVertex3f(g.shadow_centre.x, g.shadow_centre.y, g.shadow_centre.z);
    glColor4f(0, 0, 0, 0);
    for (int i = 0; i <= 32; i++) {
        float a = i * 2 * (float)M_PI / 32;
        glVertex3f(g.shadow_centre.x + 1.3f * std::cos(a), g.shadow_centre.y,
                   g.shadow_centre.z + g.shadow_length * std::sin(a));
    }
    glEnd();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Light 0 is the sun, high and to the front left; its direction is given in
// world axes, so it is set with the camera's modelview.
void set_lighting()
{
    const float sun[4] = {-0.45f, 0.8f, -0.4f, 0};
    const float ambient[4] = {0.42f, 0.42f, 0.45f, 1}, diffuse[4] = {0.75f, 0.73f, 0.68f, 1};
    const float specular[4] = {0.6f, 0.6f, 0.6f, 1}, global[4] = {0.12f, 0.12f, 0.12f, 1};
    const float white[4] = {1, 1, 1, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glFogf(GL_FOG_DENSITY, 0);
}

// The program for a model's maps, as statues choose theirs.
int program_for(const DrawnModel &d)
{
    if (!gl_caps.model_shaders)
        return program_fixed;
    if (d.normal_map && d.specular_map)
        return program_norm_spec_lit;
    return d.normal_map ? program_norm_lit : program_lit;
}

void draw_one(const DrawnModel &d, const BonePose *bones, int bone_count, unsigned environment)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(d.at.x, d.at.y, d.at.z);
    const float viewer[3] = {eye.x - d.at.x, eye.y - d.at.y, eye.z - d.at.z};
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, d.texture);
    bind_texture_unit(GL_TEXTURE1_ARB, d.normal_map);
    bind_texture_unit(GL_TEXTURE2_ARB, d.specular_map);
    select_program(program_for(d));
    draw_model(d.model, viewer, bones, bone_count);
    if (d.model->environment_mapped && environment) {
        select_program(program_fixed);
        glBindTexture(GL_TEXTURE_2D, environment);
        draw_model_reflections(d.model, viewer, bones, bone_count);
    }
    select_program(program_fixed);
    glPopMatrix();
}

void draw_scene(int width, int height, float dx, float dy, const Ground &ground, const std::vector<DrawnModel> &bike,
                const DrawnModel &rider, const std::vector<BonePose> &bones, unsigned environment)
{
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_background();
    set_projection(width, height, dx, dy);
    set_camera();
    draw_ground(ground);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColor4f(1, 1, 1, 1);
    set_lighting();
    for (const DrawnModel &d : bike)
        draw_one(d, nullptr, 0, environment);
    // The rider's bones carry him to his seat: his model is drawn in the bike's frame.
    draw_one(rider, bones.data(), (int)bones.size(), environment);
    glDisable(GL_CULL_FACE);
}

Vec3 v3(const float p[3])
{
    return {p[0], p[1], p[2]};
}

unsigned texture_or_report(const char *name, int *failures)
{
    unsigned t = load_texture(name);
    if (!t) {
        fprintf(stderr, "render_model: no texture %s\n", name);
        ++*failures;
    }
    return t;
}

// The reflection picture of the first track that has one, for chrome parts.
unsigned environment_texture()
{
    for (const char *const *f = file_list(); f && *f; f++) {
        size_t n = strlen(*f);
        if (n >= 11 && strcmp(*f + n - 11, "sky-env.ppm") == 0)
            return load_texture((std::string("@") + *f).c_str());
    }
    return 0;
}

bool write_frame(const char *output, int width, int height, const std::vector<uint32_t> &sum, int frames)
{
    std::vector<uint8_t> rows((size_t)width * height * 3);
    for (size_t i = 0; i < rows.size(); i++)
        rows[i] = (uint8_t)((sum[i] + frames / 2) / frames);
    return write_png_rgb(output, width, height, rows.data());
}

} // namespace

int draw_gl_picture(const char *output, int width, int height)
{
    if (width < 16 || height < 16 || width > 4096 || height > 4096) {
        fprintf(stderr, "render_model: picture size %dx%d out of range\n", width, height);
        return 2;
    }
    Window *window = open_window("Trialto bike picture", width, height, 24, 0, 24, 0, 0);
    if (!window) {
        fprintf(stderr, "render_model: can't open a GL window (is DISPLAY set?)\n");
        return 1;
    }
    init_gl_caps();
    file_list();
    settings.model_detail.value = 100; // the full models, close up

    const BikeModel &b = bike_model_at(0);
    int failures = 0;
    auto drawn = [&](const char *model, const char *texture, Vec3 at) {
        DrawnModel d{load_model(model), 0, 0, 0, at};
        if (!d.model) {
            fprintf(stderr, "render_model: can't load %s\n", model);
            failures++;
            return d;
        }
        d.texture = texture_or_report(texture, &failures);
        d.normal_map = load_model_normal_map(model, texture);
        d.specular_map = load_model_specular_map(model, texture);
        return d;
    };
    std::vector<DrawnModel> bike = {
        drawn(b.frame_model, b.bike_texture, v3(b.frame_position)),
        drawn(b.side_plates_model, b.bike_texture, v3(b.frame_position)),
        drawn(b.steering_model, b.bike_texture, v3(b.steering_position)),
        drawn(b.front_plate_model, b.bike_texture, v3(b.steering_position)),
        drawn(b.lower_fork_model, b.bike_texture, v3(b.lower_fork_position)),
        drawn(b.swingarm_model, b.bike_texture, v3(b.swingarm_position)),
        drawn(b.front_wheel_model, b.wheel_texture, v3(b.front_wheel_centre)),
        drawn(b.rear_wheel_model, b.wheel_texture, v3(b.rear_wheel_centre)),
        drawn(b.head_model, b.head_texture, v3(b.rider_position) + v3(b.neck)),
    };
    DrawnModel rider = drawn(b.body_model, b.rider_texture, {0, 0, 0});
    DrawnModel front_wheel = bike[6], rear_wheel = bike[7];
    bike.erase(std::remove_if(bike.begin(), bike.end(), [](const DrawnModel &d) { return !d.model; }), bike.end());
    if (!rider.model || !front_wheel.model || !rear_wheel.model) {
        close_window(window);
        return 1;
    }
    Ground ground = find_ground(front_wheel, rear_wheel);
    std::vector<BonePose> bones = rider_pose(b);
    unsigned environment = environment_texture();

    int w = width, h = height;
    if (!begin_frame(window, &w, &h) || w != width || h != height) {
        fprintf(stderr, "render_model: the window is %dx%d, not %dx%d\n", w, h, width, height);
        close_window(window);
        return 1;
    }
    const float shifts[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}};
    std::vector<uint32_t> sum((size_t)width * height * 3, 0);
    std::vector<uint8_t> frame(sum.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto &s : shifts) {
        draw_scene(width, height, s[0], s[1], ground, bike, rider, bones, environment);
        // The back buffer, before any swap: the front one is not kept under Xvfb.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        for (size_t i = 0; i < frame.size(); i++)
            sum[i] += frame[i];
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        fprintf(stderr, "render_model: GL error 0x%x\n", error);
        failures++;
    }
    swap_frame(window);
    bool written = write_frame(output, width, height, sum, 4);
    if (!written)
        fprintf(stderr, "render_model: can't write %s\n", output);
    fprintf(stderr, "render_model: drawn with %s (%s)\n",
            gl_caps.model_shaders ? "the model shader programs" : "fixed-function lighting", gl_caps.renderer);
    delete_models(true);
    delete_programs();
    close_window(window);
    return written && !failures ? 0 : 1;
}
