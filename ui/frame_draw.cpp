#include "ui/frame_draw.h"

#include <algorithm>

#include "core/menu.h"
#include "core/settings.h"
#include "editor/editor_draw.h"
#include "editor/editor_game.h"
#include "race/race.h"
#include "render/console_game.h"
#include "render/frame_capture.h"
#include "render/hud.h"
#include "render/menu_draw.h"
#include "render/scene.h"
#include "render/screen.h"
#include "track/gates.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "ui/menu_pages.h"

namespace
{
// The page is built before it is drawn, also while the menu is closed, so
// that a page opened again starts at its top.
void draw_open_menu()
{
    sync_menu_page();
    menu.track_modified = editor_track_modified();
    draw_menu(app.draw_width, app.draw_height);
}

// After the display, before the menus: the screenshot and video frame (the
// back buffer is read before the swap), "Paused", and the wait for the GPU.
void finish_view(ViewMode mode)
{
    bool recording = app.flags.record_video && !app.paused && mode != ViewMode::no_track;
    capture_frame(app.draw_width, app.draw_height, recording);
    if (app.paused && !app.flags.hidden_pause && mode != ViewMode::no_track)
        draw_paused(app.draw_width, app.draw_height);
}

ChaseCamera game_chase_camera()
{
    ChaseCamera c;
    std::copy(app.flags.chase_center, app.flags.chase_center + 3, c.centre);
    c.distance = (float)settings.third_person_distance.value;
    c.height = (float)settings.third_person_height.value;
    c.rigid = choice_text(settings.rigid_camera) == "Yes";
    return c;
}

} // namespace

// The view mode's camera on the viewed rider: his eyes, the chase or orbit
// camera, or the track cameras; behind the first grid place when no rider is
// viewed and no track camera is chosen. Riders drawn as ghosts fade near him.
void draw_view(ViewMode mode, int viewed_slot)
{
    if (mode == ViewMode::no_track || !track_is_loaded()) {
        set_viewport(app.draw_width, app.draw_height);
        clear_screen();
        draw_hud(mode, viewed_slot, app.draw_width, app.draw_height);
        finish_view(mode);
        draw_open_menu();
        if (app.flags.glfinish)
            finish_gl();
        return;
    }
    if (mode == ViewMode::editor) {
        editor_draw(app.draw_width, app.draw_height);
        draw_open_menu();
        return;
    }
    Bike *bikes[slot_count];
    for (int i = 0; i < slot_count; i++)
        bikes[i] = race.slots[i].bike;
    SceneView view{};
    view.fov = (float)settings.fov.value;
    view.width = app.draw_width;
    view.height = app.draw_height;
    view.bikes = bikes;
    view.bike_count = slot_count;
    ChaseCamera camera = game_chase_camera();
    float opacity[slot_count];
    ghost_opacity(opacity, slot_count, viewed_slot);
    view.opacity = opacity;
    if (slot_bike(viewed_slot) || view_cameras.track_camera >= 0) {
        view_for_mode(&view, mode, viewed_slot, camera);
    } else {
        GridPlace place = grid_position(0, terrain.world_size);
        float target[3] = {place.x, terrain_height(terrain, place.x, place.z) + camera.centre[1], place.z};
        chase_place_view(&view, target, place.heading, camera);
    }
    if (mode == ViewMode::camera)
        key_camera_scene_view(&view, race.tick); // only while the key camera is on
    draw_scene(view);
    draw_hud(mode, viewed_slot, app.draw_width, app.draw_height);
    finish_view(mode);
    draw_open_menu();
    if (app.flags.glfinish)
        finish_gl();
}
