// Joins the console to the game at start-up: the seams through which its
// commands reach the track, the demos, the sound, the bike and the menus.
#pragma once

void install_console();

struct SceneView;
// While the key camera is on and has keyframes: the view's eye, orientation
// and field of view from its path at the race tick. False (the view left as
// it was) otherwise.
bool key_camera_scene_view(SceneView *view, int tick);
