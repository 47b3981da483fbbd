// Saving every file of the edited track. The whole track, the editor's files
// and every other file of the folder, is written into a staging folder beside
// it and switched in for the old folder at once (core/folder_switch.h), so a
// kill or a full disk part-way leaves the track folder holding the old or the
// new track whole, never a mix, and the editor open with its changes.
#include <algorithm>
#include <string>
#include <sys/stat.h>

#include "core/datafile.h"
#include "core/datafile_stream.h"
#include "core/folder_switch.h"
#include "core/messages.h"
#include "editor/editor.h"
#include "render/terrain.h"
#include "track/billboard.h"
#include "track/gates.h"
#include "track/ground.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{
bool all_decals_deleted()
{
    return editor.terrain->render && editor.terrain->render->decals.empty();
}

const char *const saved_files[] = {"billboards",    "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap",      "decals",     "statues",     "edinfo"};

bool write_text(const std::string &path, const std::string &text, const char *file)
{
    DataStream *out = open_data(path.c_str(), "wb");
    if (!out) {
        show_message("Can't open '%s'\n", file);
        return false;
    }
    put_block(out, text.data(), text.size());
    bool ok = flush_data(out) && !data_error(out);
    close_data(out);
    return ok;
}

std::string read_file(const std::string &name, bool *found)
{
    std::string bytes;
    DataStream *in = open_data(name.c_str(), "rb");
    *found = in != nullptr;
    if (!in)
        return bytes;
    char block[65536];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0)
        bytes.append(block, n);
    close_data(in);
    return bytes;
}

bool file_written(const std::string &path)
{
    DataStream *probe = open_data(path.c_str(), "rb");
    if (probe)
        close_data(probe);
    return probe != nullptr;
}

// Heights written again are quantised afresh over their present range, which
// need not be the range of the files they came from; a field that has not
// changed since it was loaded keeps the very files it was loaded from.
bool keep_loaded_heights(const std::string &temporary)
{
    const Terrain &t = *editor.terrain;
    size_t n = (size_t)t.side * t.side;
    if (!t.loaded_heights || !std::equal(t.heights, t.heights + n, t.loaded_heights))
        return true;
    for (const char *f : {"terrain.hf", "terrain.png"}) {
        bool found;
        std::string bytes = read_file(editor.dir + "/" + f, &found);
        std::string to = temporary + "/" + f;
        if (!found) {
            remove_data(to.c_str()); // the inline form has no picture
            continue;
        }
        if (!write_text(to, bytes, f))
            return false;
    }
    return true;
}

bool is_folder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder where one of the saved files goes is not the editor's to replace.
// The gradients are the editor's own, so for them the old entry stays and the
// rest is saved; for a track file the save fails.
bool clear_of_folders(const std::string &folder, const std::string &staging)
{
    for (const char *f : saved_files) {
        std::string written = staging + "/" + f;
        if (!is_folder(folder + "/" + f) || !file_written(written))
            continue;
        if (std::string(f) != "edinfo")
            return false;
        show_message("Can't open 'edinfo'\n");
        remove_data(written.c_str());
    }
    return true;
}

// The files go to the track's folder in the home directory (the "@" name as
// written to), which a track of the game's own data gets at its first save.
bool write_track_files(const std::string &folder, const std::string &staging)
{
    bool ok = write_billboards((staging + "/billboards").c_str());
    ok = ok && write_text(staging + "/timing_gates", gates_file_text(), "timing_gates");
    ok = ok && write_ground(editor.terrain, staging.c_str()) && keep_loaded_heights(staging);
    ok = ok && write_statues((staging + "/statues").c_str());
    // The gradients are the editor's own: losing them must not stop the track
    // (write_edinfo says so), and the old file then stays.
    if (ok && !write_edinfo(staging + "/edinfo"))
        remove_data((staging + "/edinfo").c_str());
    // No decals left: the old file must not come along, or they come back on
    // the next load.
    std::string drop = !file_written(staging + "/decals") && all_decals_deleted() ? "decals" : "";
    return ok && clear_of_folders(folder, staging) && copy_rest_into_staging(folder, drop);
}
} // namespace

bool save_track()
{
    if (!editor.terrain)
        return false;
    const std::string folder = write_path(editor.dir.c_str()), staging = staging_folder(folder);
    bool ok = !folder.empty() && begin_folder_switch(folder);
    if (ok && !write_track_files(folder, staging)) {
        abandon_folder_switch(folder);
        ok = false;
    }
    ok = ok && finish_folder_switch(folder);
    if (!ok) {
        show_message("Track not saved: '%s' cannot be written", editor.dir.c_str());
        editor.message = "Save failed!";
        return false;
    }
    editor.terrain->change_flags &= ~terrain_changed_since_save;
    editor.message = "Saved!";
    return true;
}
