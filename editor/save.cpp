// Saving every file of the edited track. The files are written beside the
// track in a temporary folder and only renamed over the old ones once all of
// them were written whole, so a full disk or a folder that cannot be written
// leaves the old track as it was and the editor open with its changes.
#include <algorithm>
#include <string>

#include "core/datafile.h"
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

void remove_temporary(const std::string &temporary)
{
    for (const char *f : saved_files)
        remove_data((temporary + "/" + f).c_str());
    remove_data(temporary.c_str());
}
} // namespace

bool save_track()
{
    if (!editor.terrain)
        return false;
    const std::string temporary = editor.dir + "/.saving";
    remove_temporary(temporary);
    bool ok = write_billboards((temporary + "/billboards").c_str());
    ok = ok && write_text(temporary + "/timing_gates", gates_file_text(), "timing_gates");
    ok = ok && write_ground(editor.terrain, temporary.c_str()) && keep_loaded_heights(temporary);
    ok = ok && write_statues((temporary + "/statues").c_str());
    // The gradients are the editor's own: losing them must not stop the track.
    bool edinfo_written = ok && write_edinfo(temporary + "/edinfo");
    for (const char *f : saved_files) {
        if (!ok)
            break;
        if (std::string(f) == "edinfo" && !edinfo_written)
            continue;
        std::string from = temporary + "/" + f, to = editor.dir + "/" + f;
        DataStream *probe = open_data(from.c_str(), "rb");
        if (!probe) {
            // No decals left: the old file must go, or they come back on the next load.
            if (std::string(f) == "decals" && all_decals_deleted()) {
                DataStream *old = open_data(to.c_str(), "rb");
                if (old) {
                    close_data(old);
                    ok = remove_data(to.c_str());
                }
            }
            continue;
        }
        close_data(probe);
        bool renamed = rename_data(from.c_str(), to.c_str());
        if (!renamed && std::string(f) == "edinfo")
            show_message("Can't open 'edinfo'\n");
        else
            ok = renamed;
    }
    remove_temporary(temporary);
    if (!ok) {
        show_message("Track not saved: '%s' cannot be written", editor.dir.c_str());
        editor.message = "Save failed!";
        return false;
    }
    editor.terrain->change_flags &= ~terrain_changed_since_save;
    editor.message = "Saved!";
    return true;
}
