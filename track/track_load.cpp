/*
 * Loads a track's files into the game's global records in one fixed sequence, and empties those
 * records again. While loading, load_track passes one hasher from step to step: the ground files
 * go in first, then the gates and statues, and last the statue models, whose names are known only
 * once the statues are read. A non-empty current_track.dir stands for a loaded track, and
 * unloading and saving the track info do nothing without it.
 */
#include "track/track_load.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "track/billboard.h"
#include "track/camera.h"
#include "track/catalogue.h"
#include "track/flagger.h"
#include "track/gates.h"
#include "track/ground.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/statue.h"
#include "track/terrain.h"

LoadedTrack current_track;

namespace
{
void log_texture_memory(const char *after)
{
    if (app.flags.debug && ground_seams.texture_memory)
        log_printf("%lu bytes texture memory used after %s creation\n", ground_seams.texture_memory(), after);
}

// The files that make the ground, in the order the hash takes them.
void hash_ground_files(TrackHasher *h, const std::string &at)
{
    show_status_logged("Scanning");
    // The digest depends on the order of the bytes, so reordering this list changes the hash of an
    // unchanged track. A missing file adds nothing and does not stop the scan.
    for (const char *file : {"/terrain.hf", "/terrain.png", "/texturelist", "/tilemap", "/tileinfo"}) {
        hash_track_file(h, (at + file).c_str()); // a gzip file gives its plain bytes
        show_progress("Scanning");
    }
    show_done("Scanning");
}

// Distinct statue models in the order of first use.
void hash_statue_models(TrackHasher *h)
{
    std::vector<const char *> seen;
    for (int i = 0; i < statues.count; i++) {
        const char *m = statues.items[i].model_name;
        if (!m)
            continue;
        // Names are compared by content, not by pointer: statues using crate, tree, crate feed the
        // hasher crate, then tree.
        bool again = false;
        for (const char *s : seen)
            again = again || strcmp(s, m) == 0;
        if (again)
            continue;
        seen.push_back(m);
        hash_track_file(h, m);
    }
}

// Flaggers and billboards are read but not hashed, so two tracks that differ only there have equal
// hashes.
void load_scenery(TrackHasher *h, const std::string &at)
{
    read_flaggers((at + "/flaggers").c_str());
    log_texture_memory("flagger");
    read_billboards((at + "/billboards").c_str());
    log_texture_memory("billboard");
    hash_track_file(h, (at + "/statues").c_str());
    read_statues((at + "/statues").c_str());
    log_texture_memory("statue");
    build_statue_grid();
}
} // namespace

bool load_track(const std::string &dir)
{
    std::string at = "@" + dir;
    // Set before anything is read, so track_is_loaded already answers true during the load; the
    // failure path below has to clear both strings again.
    current_track.dir = dir;
    current_track.name = track_display_name(dir);
    TrackHasher h;
    start_track_hash(&h);
    hash_ground_files(&h, at);
    if (app.flags.debug)
        log_printf("Loading '%s'\n", at.c_str());
    read_lighting((at + "/lighting").c_str());
    if (!load_ground(&terrain, at.c_str(), settings.render_texture.index)) {
        current_track.dir.clear();
        current_track.name.clear();
        reset_lighting(&lighting);
        return false;
    }
    log_texture_memory("hf");
    hash_track_file(&h, (at + "/timing_gates").c_str());
    read_timing_gates((at + "/timing_gates").c_str());
    load_scenery(&h, at);
    hash_statue_models(&h);
    // Every hashed file must come before this call. The cameras are read after it and do not
    // affect the hash.
    finish_track_hash(&h, current_track.hash);
    read_cameras((at + "/cameras").c_str());
    current_track.reload_requested = false;
    return true;
}

void unload_track()
{
    if (!track_is_loaded())
        return;
    log_printf("Deallocating track\n");
    free_scenery();
    free_timing_gates(); // the statues go with the gates
    free_ground(&terrain);
    terrain = {};
    current_track.dir.clear();
    current_track.name.clear();
    memset(current_track.hash, 0, sizeof current_track.hash);
    log_printf("Finished deallocating track\n");
}

bool track_is_loaded()
{
    return !current_track.dir.empty();
}

// Points into current_track, so the bytes change with the next load and are all zero after an
// unload.
const uint8_t *track_hash()
{
    return current_track.hash;
}

std::string track_info_text()
{
    const LoadedTrack &t = current_track;
    char line[2048];
    std::string out;
    snprintf(line, sizeof line, "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=", t.dir.c_str(),
             (t.name.empty() ? t.dir : t.name).c_str(), track_gates.first_count, track_gates.normal_count,
             track_gates.start_count);
    out = line;
    // Two lowercase digits a byte with the leading zero kept: 10 becomes 0a, and 20 bytes give 40
    // characters.
    for (uint8_t b : t.hash) {
        snprintf(line, sizeof line, "%02x", b);
        out += line;
    }
    return out + "\n";
}

void save_track_info()
{
    if (!track_is_loaded())
        return;
    std::string name = "@" + current_track.dir + ".trackinfo";
    DataStream *s = begin_whole_file(name.c_str());
    if (!s) {
        show_message("Can't write %.200s.trackinfo", current_track.dir.c_str());
        return;
    }
    std::string text = track_info_text();
    put_block(s, text.data(), text.size());
    bool ok = finish_whole_file(s);
    if (!ok) {
        // Saying "saved" over a short file would mislead whoever compares hashes with it.
        show_message("Can't write %.200s.trackinfo", current_track.dir.c_str());
        return;
    }
    show_message("Track info saved to %.200s.trackinfo", current_track.dir.c_str());
}
