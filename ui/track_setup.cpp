/*
 * Wraps the track data's load and release with the minimap, texture generation, scenery and editor
 * steps, and plugs both functions into the race reset's seams.
 */
#include "ui/track_setup.h"

#include "core/app.h"
#include "core/messages.h"
#include "editor/editor.h"
#include "render/hud.h"
#include "render/scene.h"
#include "render/texture.h"
#include "session/session.h"
#include "track/billboard.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
// All false until install_track_setup runs, so an earlier load skips the texture generation and
// scenery steps.
TrackSetupParts installed;
}

void install_track_setup(TrackSetupParts parts)
{
    installed = parts;
    track_setup_seams.load = load_track_for_game;
    track_setup_seams.release = release_track_for_game;
}

bool load_track_for_game(const std::string &dir)
{
    if (installed.texture_generations)
        start_texture_generation(); // the old track's textures are let go after the bikes load
    if (installed.scenery_render)
        prepare_track_scenery_render();
    if (!load_track(dir)) {
        if (installed.scenery_render)
            free_billboards(); // the roost's, made for a track that is not there
        return false;
    }
    show_status_logged("Loading map");
    load_track_minimap(("@" + dir + "/map.png").c_str());
    show_done("Loading map");
    // Needs the successful load above: it is handed the new track's terrain and directory.
    if (app.flags.editor)
        editor_init(terrain, "@" + current_track.dir);
    return true;
}

void release_track_for_game()
{
    // Guards only the editor and minimap, which go before the track data; release_race_track runs
    // either way.
    if (track_is_loaded()) {
        if (app.flags.editor)
            editor_release();
        forget_track_minimap();
    }
    release_race_track();
}
