// A window with the renderer started as the game starts it, for tests and
// benchmarks that draw the generated game data.
#pragma once

#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/terrain.h"
#include "ui/track_setup.h"

// Null when there is no display.
inline Window *open_game_data_window(const char *title, int width, int height)
{
    Window *window = open_window(title, width, height, 24, 0, 24, 0, 0);
    if (!window)
        return nullptr;
    init_gl_caps();
    init_screen_state(false);
    init_terrain_renderer();
    init_scene_renderer();
    install_track_setup({.scenery_render = true});
    return window;
}
