#include "render/console_game.h"

#include <algorithm>

#include "core/console.h"
#include "race/race.h"
#include "render/hud_panels.h"
#include "render/menu_game.h"
#include "render/scene.h"
#include "render/terrain.h"
#include "replay/demo.h"
#include "sim/setup.h"
#include "track/camera.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
CameraAim free_camera_aim()
{
    CameraAim aim{};
    std::copy(free_camera.position, free_camera.position + 3, aim.position);
    aim.yaw = free_camera.yaw;
    aim.pitch = free_camera.pitch;
    return aim;
}

void aim_free_camera(float yaw, float pitch)
{
    free_camera.yaw = yaw;
    free_camera.pitch = pitch;
    free_camera.yaw_rate = 0;
    free_camera.pitch_rate = 0;
}

double terrain_height_sum()
{
    if (!terrain.heights)
        return 0;
    double sum = 0;
    long count = (long)terrain.side * terrain.side;
    for (long i = 0; i < count; i++)
        sum += terrain.heights[i];
    return sum;
}

// Column j of the rotation matrix of a unit quaternion.
void rotation_column(const float q[4], int j, float out[3])
{
    float x = q[0], y = q[1], z = q[2], w = q[3];
    const float m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; i++)
        out[i] = m[i][j];
}

void apply_setup_to_local_bike()
{
    if (Bike *bike = slot_bike(race.local_slot))
        apply_settings(bike);
}
} // namespace

bool key_camera_scene_view(SceneView *view, int tick)
{
    KeyCameraView k;
    if (!key_camera_active() || !key_camera_view(tick, &k))
        return false;
    std::copy(k.position, k.position + 3, view->eye);
    // The keyframe's rotation turns a camera looking along -z; the free camera
    // it was taken from looks along +z at yaw 0, so the view is that rotation
    // turned half a turn about y.
    for (int j = 0; j < 3; j++) {
        float c[3];
        rotation_column(k.rotation, j, c);
        view->rotation[0][j] = -c[0];
        view->rotation[1][j] = c[1];
        view->rotation[2][j] = -c[2];
    }
    view->fov = k.fov;
    return true;
}

void install_console()
{
    ConsoleSeams &c = console_seams;
    c.free_camera = free_camera_aim;
    c.aim_free_camera = aim_free_camera;
    c.save_track_info = save_track_info;
    c.request_track_reload = [] { current_track.reload_requested = true; };
    c.terrain_height_sum = terrain_height_sum;
    c.name_demo = name_demo;
    c.set_demo_backups = set_demo_backups;
    c.setup_read = fill_graphics_lists;
    c.apply_setup = apply_setup_to_local_bike;
    c.refresh_terrain = [] { repaint_all_ground(terrain); }; // decals shown or hidden
    c.reset_render_stats = reset_render_stats_max;
    // The pipe is the sound's, which start-up joins (the sound library is
    // linked after this one). Chat, file sending and the rider description
    // wait for the network client.
}
