#include "render/console_game.h"

#include <algorithm>

#include "core/console.h"
#include "render/scene.h"

namespace
{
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
