// Drawing one view: the bikes, then the ground behind them, then the sky
// where nothing stands, then the billboards blended over all of it, so that
// as few pixels as possible are painted twice.
#include "render/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/settings.h"
#include "race/race.h"
#include "render/gl_caps.h"
#include "render/hud_panels.h"
#include "render/roost.h"
#include "render/scenery.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/text.h"
#include "render/texture.h"
#include "robots/robot.h"
#include "sim/bike.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/track_load.h"

SceneCamera scene_camera;

namespace
{

void normalise(float v[3])
{
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        v[0] /= l, v[1] /= l, v[2] /= l;
}

void set_sun()
{
    const Lighting &l = lighting;
    const float position[4] = {l.sun_direction[0], l.sun_direction[1], l.sun_direction[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    const float white[4] = {1, 1, 1, 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
}

void set_fog()
{
    if (lighting.fog_density <= 0) {
        glDisable(GL_FOG);
        return;
    }
    const float colour[4] = {lighting.fog_color[0], lighting.fog_color[1], lighting.fog_color[2], 1};
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, lighting.fog_density);
    glFogfv(GL_FOG_COLOR, colour);
    glEnable(GL_FOG);
}

// The sky after the solid scene, pinned to the far plane: only the pixels
// that nothing has covered pass the depth test, so the sky costs no fill
// behind the ground. The billboards come after it, so their soft edges
// blend over the sky.
void draw_sky_behind(const float eye[3])
{
    glPushMatrix();
    glTranslatef(eye[0], eye[1], eye[2]);
    glDepthRange(1, 1);
    glDepthFunc(GL_LEQUAL);
    draw_sky();
    glDepthRange(0, 1);
    glPopMatrix();
    set_fog(); // the sky is drawn without it
}

} // namespace

void look_at(SceneView *view, const float eye[3], const float target[3])
{
    float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    normalise(back);
    // right = up x back; a camera looking straight down keeps -z as its up.
    float right[3] = {back[2], 0, -back[0]};
    if (right[0] * right[0] + right[2] * right[2] < 1e-8f)
        right[0] = 1, right[2] = 0;
    normalise(right);
    float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                   back[0] * right[1] - back[1] * right[0]};
    for (int i = 0; i < 3; i++) {
        view->eye[i] = eye[i];
        view->rotation[i][0] = right[i];
        view->rotation[i][1] = up[i];
        view->rotation[i][2] = back[i];
    }
}

namespace
{

// Stands the camera at target - heading * distance, looking at the target.
void chase_from(SceneView *view, const float target[3], float heading_x, float heading_z, const ChaseCamera &c)
{
    float length = std::sqrt(heading_x * heading_x + heading_z * heading_z);
    if (length < 1e-6f)
        heading_x = 0, heading_z = -1, length = 1; // a frame standing on end: keep facing -z
    heading_x /= length, heading_z /= length;
    float eye[3] = {target[0] - heading_x * c.distance, target[1] + c.height, target[2] - heading_z * c.distance};
    if (terrain.heights)
        eye[1] = std::max(eye[1], terrain_height(terrain, eye[0], eye[2]) + 5);
    look_at(view, eye, target);
}

} // namespace

namespace
{

// The chase centre point carried by the frame body, in the world.
void chase_target(const Bike *bike, const ChaseCamera &c, float target[3])
{
    dBodyID frame = bike->bodies[body_frame];
    const dReal *p = dBodyGetPosition(frame), *r = dBodyGetRotation(frame);
    for (int i = 0; i < 3; i++) // ODE rows, padded to four
        target[i] = (float)(p[i] + r[4 * i] * c.centre[0] + r[4 * i + 1] * c.centre[1] + r[4 * i + 2] * c.centre[2]);
}

} // namespace

void orbit_view(SceneView *view, const Bike *bike, const ChaseCamera &c, float angle)
{
    float target[3];
    chase_target(bike, c, target);
    chase_from(view, target, std::sin(angle), std::cos(angle), c);
}

void chase_view(SceneView *view, const Bike *bike, const ChaseCamera &c)
{
    dBodyID frame = bike->bodies[body_frame];
    const dReal *r = dBodyGetRotation(frame), *v = dBodyGetLinearVel(frame);
    float target[3];
    chase_target(bike, c, target);
    // The frame's forward axis (its -z) on the ground plane, unit length.
    float ax = (float)-r[2], az = (float)-r[10];
    float a = std::sqrt(ax * ax + az * az);
    if (a > 1e-6f)
        ax /= a, az /= a;
    float speed = (float)std::sqrt(v[0] * v[0] + v[2] * v[2]);
    // Slow, the camera keeps to the frame (a bike standing or backing up
    // would swing it round); from 10 to 30 ft/s it turns towards the path.
    float w = c.rigid || speed <= 0 ? 0 : std::clamp((speed - 10) * 0.05f, 0.0f, 1.0f);
    float hx = ax * (1 - w), hz = az * (1 - w);
    if (w > 0)
        hx += (float)v[0] / speed * w, hz += (float)v[2] / speed * w;
    chase_from(view, target, hx, hz, c);
}

void chase_place_view(SceneView *view, const float target[3], float heading, const ChaseCamera &c)
{
    chase_from(view, target, -std::sin(heading), -std::cos(heading), c);
}

// Modelview = the transposed camera rotation: world axes into eye axes.
void load_rotation(const float r[3][3])
{
    const float m[16] = {r[0][0], r[0][1], r[0][2], 0, r[1][0], r[1][1], r[1][2], 0,
                         r[2][0], r[2][1], r[2][2], 0, 0,       0,       0,       1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
}

void set_scene_projection(const SceneView &view)
{
    glViewport(0, 0, view.width, view.height);
    float near_plane = lighting.near_plane > 0 ? lighting.near_plane : 0.25f;
    float far_plane = lighting.far_plane > near_plane ? lighting.far_plane : 5000;
    // The field of view is the width of a 4:3 view; wider windows see more
    // at the sides, not less above and below.
    ScreenExtents extents = screen_extents(view.width, view.height, view.fov);
    float half_width = near_plane * extents.x, half_height = near_plane * extents.y;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-half_width, half_width, -half_height, half_height, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
}

namespace
{

BikeRider rider_drawn(const SceneView &view, int i)
{
    if (i != view.viewer || !view.first_person)
        return rider_normal;
    return view.hide_rider ? rider_hidden : rider_first_person;
}

// Opaque bikes now; ghosts wait until everything solid is drawn.
} // namespace

bool bike_in_view(const SceneView &view, const Bike *bike)
{
    // A sphere round the frame body holds the bike, its rider and his feet.
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    const float centre[3] = {(float)p[0], (float)p[1], (float)p[2]};
    return sphere_in_view(view, centre, 6);
}

bool sphere_in_view(const SceneView &view, const float centre[3], float radius)
{
    float d[3] = {centre[0] - view.eye[0], centre[1] - view.eye[1], centre[2] - view.eye[2]};
    float e[3];
    for (int c = 0; c < 3; c++)
        e[c] = d[0] * view.rotation[0][c] + d[1] * view.rotation[1][c] + d[2] * view.rotation[2][c];
    float ahead = -e[2];
    if (ahead < -radius)
        return false;
    ScreenExtents s = screen_extents(view.width, view.height, view.fov);
    // Distance outside each side plane of the view, against the radius.
    if ((std::fabs(e[0]) - s.x * ahead) / std::sqrt(1 + s.x * s.x) > radius)
        return false;
    return (std::fabs(e[1]) - s.y * ahead) / std::sqrt(1 + s.y * s.y) <= radius;
}

namespace
{

void draw_bikes(const SceneView &view, bool ghosts)
{
    for (int i = 0; i < view.bike_count; i++) {
        if (!view.bikes[i] || !bike_in_view(view, view.bikes[i]))
            continue;
        float opacity = view.opacity ? view.opacity[i] : 1;
        if (opacity <= 0 || (opacity < 1) != ghosts)
            continue;
        // Only the bike the camera follows (every bike in a view that follows
        // none) shows its maps close up and its finest variant: with a
        // software driver the lighting per pixel and the triangles of the row
        // beside it at the gate cost a fifth of the frame, for a difference
        // hard to see on a bike riding past.
        bool watched = view.viewer < 0 || i == view.viewer;
        draw_bike(view.bikes[i], view.eye, opacity, rider_drawn(view, i), watched);
    }
}

// The points each robot follows, fading with the distance from the eye.
void draw_racing_lines(const float eye[3])
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int i = 0; i < slot_count; i++) {
        Bike *bike = race.slots[i].bike;
        if (!bike || race.slots[i].kind != slot_robot)
            continue;
        const BikeArray &a = robot_points(bike);
        const LinePoint *p = array_points(a);
        glBegin(GL_LINE_STRIP);
        for (int k = 0; k < a.count; k++) {
            const float *q = p[k].position;
            float d2 = (q[0] - eye[0]) * (q[0] - eye[0]) + (q[1] - eye[1]) * (q[1] - eye[1]) +
                       (q[2] - eye[2]) * (q[2] - eye[2]);
            glColor4f(1, 1, 1, std::clamp(1 - 0.001f * d2, 1.0f / 16, 1.0f));
            glVertex3fv(q);
        }
        glEnd();
    }
    glColor4f(1, 1, 1, 1);
}

} // namespace

void init_scene_renderer()
{
    install_roost();
}

void prepare_track_scenery_render()
{
    reset_scenery_render();
    create_roost_billboards();
}

void draw_scene(const SceneView &view)
{
    begin_render_stats();
    // Pictures that follow the race clock.
    update_flaggers();
    step_animations(race.tick);

    memcpy(scene_camera.eye, view.eye, sizeof view.eye);
    memcpy(scene_camera.rotation, view.rotation, sizeof view.rotation);
    const float forward[3] = {-view.rotation[0][2], -view.rotation[1][2], -view.rotation[2][2]};
    // Changed ground is reshaded every 2^reshade_delay - 1 frames.
    set_reshade_interval(terrain, (int)std::pow(2.0, settings.reshade_delay.value) - 1);
    update_terrain_frame(terrain, view.eye, forward);

    select_program(program_fixed);
    set_scene_projection(view);
    load_rotation(view.rotation);
    if (gl_caps.model_shaders)
        set_environment_matrix(&view.rotation[0][0]); // eye directions back into the world
    glEnable(GL_DEPTH_TEST);
    // A track without sky pictures shows the clear colour behind everything;
    // with them, the clear colour only shows through the soft edges of
    // whatever stands against the sky, and the fog colour matches the sky
    // there best.
    bool sky = !view.plain_clear && lighting.sky[sky_north];
    if (sky)
        glClearColor(lighting.fog_color[0], lighting.fog_color[1], lighting.fog_color[2], 1);
    else
        glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_fog();
    glTranslatef(-view.eye[0], -view.eye[1], -view.eye[2]);
    set_sun();

    glDepthFunc(GL_LEQUAL);
    // The bikes go in before the ground: they stand in front of it, so the
    // ground's pixels behind them fail the depth test before being painted.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.75f);
    glEnable(GL_CULL_FACE);
    draw_bikes(view, false);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    select_program(program_fixed);
    draw_terrain(terrain, view.eye, forward);

    glEnable(GL_ALPHA_TEST);
    draw_statues(view.eye, forward, &view);
    glDisable(GL_ALPHA_TEST);
    if (sky)
        draw_sky_behind(view.eye);
    draw_billboards(view.eye, view.rotation);
    glEnable(GL_LIGHTING);
    draw_bikes(view, true);
    select_program(program_fixed);
    if (app.flags.debug >= 2)
        draw_racing_lines(view.eye);

    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    draw_flares(view);
}
