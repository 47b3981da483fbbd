// The cameras of the view modes: the viewed rider's eyes, the chase camera
// behind him (or the orbit camera around another rider), and the trackside
// cameras that follow him, switched by the gate he heads for.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/settings.h"
#include "race/race.h"
#include "render/scene.h"
#include "sim/bike.h"
#include "track/camera.h"
#include "track/gates.h"
#include "track/terrain.h"

// Keeps the camera state that lasts between calls and turns it into the eye position and rotation
// of a SceneView. move_view_cameras advances the state from the controls, and view_for_mode then
// reads it without changing it. A change of trackside camera raises a cut flag, which
// move_track_camera hands to update_camera once and then clears. The ghost functions at the end
// work apart from this state: they set each rider's opacity by distance from the viewed bike.
ViewCameras view_cameras;

namespace
{

constexpr float pi = (float)M_PI;

// The head points in the rider body's axes, from the neck up: the lower at
// the chin guard, the upper at the top of the helmet.
constexpr float head_low[3] = {0, 0.45f, -0.3f};
constexpr float head_high[3] = {0, 0.95f, -0.15f};

void body_point(dBodyID body, const float local[3], float out[3])
{
    dVector3 w;
    dBodyGetRelPointPos(body, local[0], local[1], local[2], w);
    for (int i = 0; i < 3; i++)
        out[i] = (float)w[i];
}

void print_orientation(const SceneView &v)
{
    printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", race.tick * tick_seconds, v.eye[0], v.eye[1],
           v.eye[2], v.rotation[0][0], v.rotation[1][0], v.rotation[2][0], v.rotation[0][2], v.rotation[1][2],
           v.rotation[2][2]);
}

Bike *viewed_bike(int slot)
{
    return slot >= 0 && slot < slot_count ? race.slots[slot].bike : nullptr;
}

float wrap(float a)
{
    // Brings any angle into -pi up to but not including pi: 3pi/2 gives floor(1.25) = 1 turn to
    // take off, leaving -pi/2.
    return a - 2 * pi * std::floor((a + pi) / (2 * pi));
}

void move_orbit(const float *c)
{
    ViewCameras &v = view_cameras;
    // Full steer of 1 needs 1024 calls to circle the rider; wrapping keeps the angle small however
    // long it is held.
    v.orbit_angle = wrap(v.orbit_angle + c[control_steer] * pi / 512);
    if (c[control_throttle] > 0.5f)
        v.orbit_distance = std::max(v.orbit_distance - 1.0f / 64, 0.25f);
    if (c[control_front_brake] > 0.5f)
        v.orbit_distance += 1.0f / 64;
    v.orbit_height += c[control_shift] * (float)tick_seconds;
}

// The camera that covers the gate the viewed rider heads for.
int camera_for_gate(int position)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0 || g.first_count == 0 || g.normal_count == 0 || position < 0)
        return -1;
    // Positions past the first lap repeat the normal lap's entries: with first_count 10 and
    // normal_count 8, position 19 reads entry 10 + 9 % 8 = 11.
    int entry = position < g.first_count ? g.laps[position]
                                         : g.laps[g.first_count + (position - g.first_count) % g.normal_count];
    int checkpoint = entry % 100000;
    if (checkpoint >= camera_gate_table_size)
        return -1;
    int c = track_cameras.gate_camera[checkpoint];
    return c >= 0 && c < track_cameras.count ? c : -1;
}

TrackCamera *current_camera()
{
    // A number out of range, -1 included, means the free camera, so callers get a usable pointer
    // in every case.
    int n = view_cameras.track_camera;
    return n >= 0 && n < track_cameras.count ? &track_cameras.items[n] : &free_camera;
}

// The free camera flies along its view, never closer than 2 above the ground.
void fly_free_camera(const float *c)
{
    ViewCameras &v = view_cameras;
    const float tick = (float)tick_seconds;
    if (c[control_throttle] > 0.5f)
        v.free_speed = std::min(v.free_speed + 80 * tick, 100.0f);
    if (c[control_front_brake] > 0.5f)
        v.free_speed = std::max(v.free_speed - 80 * tick, -100.0f);
    // The decay also runs under throttle, so 80 gained less 60 lost leaves 20 per second. Let go
    // at 30, the camera stops in half a second; a speed within one decay step becomes exactly 0
    // instead of swinging about it.
    float decay = 60 * tick;
    v.free_speed = v.free_speed > decay ? v.free_speed - decay : v.free_speed < -decay ? v.free_speed + decay : 0;
    free_camera.fov = (float)settings.fov.value;
    if (std::fabs(v.free_speed) <= 0.0001f)
        return;
    TrackCamera &f = free_camera;
    float step = v.free_speed * tick;
    // Yaw 0 flies along +z and yaw pi/2 along +x, with positive pitch climbing; track_camera_view
    // looks along the same direction, so the two must change together.
    f.position[0] += std::sin(f.yaw) * std::cos(f.pitch) * step;
    f.position[1] += std::sin(f.pitch) * step;
    f.position[2] += std::cos(f.yaw) * std::cos(f.pitch) * step;
    if (terrain.heights)
        f.position[1] = std::max(f.position[1], terrain_height(terrain, f.position[0], f.position[2]) + 2);
}

void move_track_camera(const float *c)
{
    ViewCameras &v = view_cameras;
    bool dab = c[control_sit] > 0.5f;
    // Only the press flips the mode; without dab_held a held control would flip it on every call.
    if (dab && !v.dab_held)
        v.automatic = !v.automatic;
    v.dab_held = dab;
    const Bike *bike = viewed_bike(app.viewed_slot);
    if (v.automatic && bike) {
        int n = camera_for_gate(race.slots[app.viewed_slot].gates.position);
        // The cut is raised only when the camera really changes; a gate without a camera (-1)
        // keeps the present one.
        if (n >= 0 && n != v.track_camera)
            v.track_camera = n, v.cut = true;
    }
    if (v.track_camera < 0)
        fly_free_camera(c);
    float target[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    if (bike) {
        const dReal *p = dBodyGetPosition(bike->bodies[body_frame]), *u = dBodyGetLinearVel(bike->bodies[body_frame]);
        for (int i = 0; i < 3; i++) {
            target[i] = (float)p[i];
            // While paused the rider is passed as standing still, whatever velocity the body still
            // holds.
            velocity[i] = app.paused ? 0 : (float)u[i];
        }
    } else if (v.automatic) {
        // Leaving here skips the reset of cut, so a pending cut waits until there is a rider to
        // follow.
        return; // nothing to follow
    }
    update_camera(current_camera(), v.automatic, c[control_steer], c[control_shift], target, velocity, v.cut);
    v.cut = false;
}

} // namespace

void rider_eye_view(SceneView *view, const Bike *bike, float height, float angle_degrees)
{
    dBodyID body = bike->bodies[body_rider];
    float local[3];
    // Height 0 is the chin guard and 1 the helmet top; 0.5 puts the eye 0.7 above the neck and
    // 0.225 to its front or back as the sign of z has it, here -0.225.
    for (int i = 0; i < 3; i++)
        local[i] = bike->model.neck[i] + head_low[i] + height * (head_high[i] - head_low[i]);
    body_point(body, local, view->eye);
    const dReal *r = dBodyGetRotation(body);
    float a = angle_degrees * pi / 180, c = std::cos(a), s = std::sin(a);
    // Turned about the body's x axis so that a positive angle looks down.
    const float axes[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}}; // right, up, backward in body axes
    // ODE stores rotations as rows of four, hence the stride. Each column of the result is one of
    // the axes above turned into the world.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            view->rotation[row][col] =
                (float)(r[4 * row] * axes[col][0] + r[4 * row + 1] * axes[col][1] + r[4 * row + 2] * axes[col][2]);
    if (app.flags.print_orientation)
        print_orientation(*view);
}

void track_camera_view(SceneView *view, const TrackCamera &camera)
{
    float cp = std::cos(camera.pitch);
    const float *e = camera.position;
    float target[3] = {e[0] + std::sin(camera.yaw) * cp, e[1] + std::sin(camera.pitch),
                       e[2] + std::cos(camera.yaw) * cp};
    look_at(view, e, target);
    // The limits keep the angle clear of 0 and 180 degrees, where a perspective projection breaks
    // down.
    view->fov = std::clamp(camera.fov, 1.0f, 170.0f);
}

void move_view_cameras(const float *controls)
{
    if (app.view_mode == ViewMode::chase && app.viewed_slot != race.local_slot)
        move_orbit(controls);
    else if (app.view_mode == ViewMode::camera)
        move_track_camera(controls);
}

void select_track_camera(int number)
{
    // A number past the end picks the last camera: with 5 cameras, 9 gives min(10, 5) - 1 = 4.
    // With none loaded it gives -1, the free camera.
    int n = std::min(number + 1, track_cameras.count) - 1;
    if (n < -1)
        n = -1;
    // This must come before track_camera is overwritten, since current_camera reads it. If the
    // free camera is already in use, its place is kept.
    if (n < 0 && view_cameras.track_camera >= 0) {
        // The free camera takes off from where the view was.
        const TrackCamera &from = *current_camera();
        free_camera.position[0] = from.position[0];
        free_camera.position[1] = from.position[1];
        free_camera.position[2] = from.position[2];
        free_camera.yaw = from.yaw, free_camera.pitch = from.pitch;
    }
    view_cameras.track_camera = n;
    view_cameras.cut = true;
}

void view_for_mode(SceneView *view, ViewMode mode, int viewed_slot, const ChaseCamera &chase)
{
    const Bike *bike = viewed_bike(viewed_slot);
    // Without a bike in the slot the viewer is -1, and the trackside or free camera serves
    // whatever the mode.
    view->viewer = bike ? viewed_slot : -1;
    if (mode == ViewMode::rider && bike) {
        rider_eye_view(view, bike, (float)settings.first_person_height.value, (float)settings.first_person_angle.value);
        view->first_person = true;
        view->hide_rider = choice_text(settings.hide_rider) == "Yes";
    } else if (mode == ViewMode::camera || !bike) {
        track_camera_view(view, *current_camera());
    } else if (viewed_slot == race.local_slot || mode != ViewMode::chase) {
        chase_view(view, bike, chase);
    } else {
        // Works on a copy so that the orbit's distance and height leave the caller's chase
        // settings alone.
        ChaseCamera orbit = chase;
        orbit.distance = view_cameras.orbit_distance;
        orbit.height = view_cameras.orbit_height;
        orbit_view(view, bike, orbit, view_cameras.orbit_angle);
    }
}

float ghost_fade(float distance, float fade_distance)
{
    // Written as a negation so that NaN also counts as no fading; it keeps zero out of the
    // division below.
    if (!(fade_distance > 0))
        return 1;
    // With a fade distance of 20, a ghost is invisible up to 10, half opaque at 15 and solid from
    // 20.
    float half = fade_distance / 2;
    return std::clamp((distance - half) / (fade_distance - half), 0.0f, 1.0f);
}

void ghost_opacity(float out[], int slots, int viewed_slot)
{
    const Bike *viewed = viewed_bike(viewed_slot);
    const dReal *v = viewed ? dBodyGetPosition(viewed->bodies[body_frame]) : nullptr;
    float fade = (float)settings.ghost_fade_distance.value;
    for (int i = 0; i < slots; i++) {
        out[i] = 1;
        const Bike *bike = race.slots[i].bike;
        if (!bike || i == viewed_slot || !collisions_off(i))
            continue;
        if (!v) {
            // With no viewed bike to measure from, the ghost is taken to be at the full fade
            // distance, which gives 1.
            out[i] = ghost_fade(fade, fade);
            continue;
        }
        const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
        float d = (float)std::sqrt((p[0] - v[0]) * (p[0] - v[0]) + (p[1] - v[1]) * (p[1] - v[1]) +
                                   (p[2] - v[2]) * (p[2] - v[2]));
        out[i] = ghost_fade(d, fade);
    }
}
