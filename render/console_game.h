// The console's key camera in the drawn scene.
#pragma once

struct SceneView;
// While the key camera is on and has keyframes: the view's eye, orientation
// and field of view from its path at the race tick. False (the view left as
// it was) otherwise.
bool key_camera_scene_view(SceneView *view, int tick);
