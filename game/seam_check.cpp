/*
 * Holds a table that pairs seam names with small tests of whether something is assigned to them,
 * and reports the empty ones. The tests read the live seam records when they are called, so the
 * same table can be asked again after more seams have been filled. unset_seams walks the table,
 * and log_unset_seams prints what it returns, asking seam_is_waiting how each line should end.
 * Start-up logs last, after its install steps, since an earlier call would also list seams that
 * are merely not filled yet.
 */
#include "game/seam_check.h"

#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "race/race.h"
#include "replay/demo.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/erosion.h"
#include "sim/rider.h"
#include "track/ground.h"

// One row per member of each seam record, in declaration order. A member
// added to a record belongs here too (a test compares them with the headers).
const std::vector<SeamEntry> &seam_table()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The lambdas capture nothing, which is what lets them convert to the plain function
    // pointer in SeamEntry.
    static const std::vector<SeamEntry> table = {
        {"RaceSeams.spawn_roost", [] { return (bool)race_seams.spawn_roost; }},
        {"RaceSeams.move_roost", [] { return (bool)race_seams.move_roost; }},
        {"RaceSeams.commit_series", [] { return (bool)race_seams.commit_series; }},
        {"RaceSeams.release_voice", [] { return (bool)race_seams.release_voice; }},
        {"RaceSeams.newest_state_tick", [] { return (bool)race_seams.newest_state_tick; }},
        {"RaceSeams.state_age_ticks", [] { return (bool)race_seams.state_age_ticks; }},
        {"RaceSeams.write_results", [] { return (bool)race_seams.write_results; }},
        {"RaceSeams.report_series", [] { return (bool)race_seams.report_series; }},
        {"RaceSeams.capture_telemetry", [] { return (bool)race_seams.capture_telemetry; }},
        {"RaceSeams.release_unused", [] { return (bool)race_seams.release_unused; }},
        {"ErosionSeams.emit_packet", [] { return (bool)erosion_seams.emit_packet; }},
        {"RiderRaceSeams.race_running", [] { return (bool)rider_race_seams.race_running; }},
        {"RiderRaceSeams.gate_position", [] { return (bool)rider_race_seams.gate_position; }},
        {"RiderRaceSeams.finished", [] { return (bool)rider_race_seams.finished; }},
        {"RiderRaceSeams.line_point", [] { return (bool)rider_race_seams.line_point; }},
        {"BikeSeams.release_files", [] { return (bool)bike_seams.release_files; }},
        {"BikeSeams.place_crash_feet", [] { return (bool)bike_seams.place_crash_feet; }},
        {"GroundSeams.load_texture", [] { return (bool)ground_seams.load_texture; }},
        {"GroundSeams.release_texture", [] { return (bool)ground_seams.release_texture; }},
        {"GroundSeams.texture_memory", [] { return (bool)ground_seams.texture_memory; }},
        {"GroundSeams.setup_render", [] { return (bool)ground_seams.setup_render; }},
        {"GroundSeams.create_normal_texture", [] { return (bool)ground_seams.create_normal_texture; }},
        {"GroundSeams.create_low_detail_textures", [] { return (bool)ground_seams.create_low_detail_textures; }},
        {"GroundSeams.create_ground_textures", [] { return (bool)ground_seams.create_ground_textures; }},
        {"GroundSeams.load_decals", [] { return (bool)ground_seams.load_decals; }},
        {"GroundSeams.free_render", [] { return (bool)ground_seams.free_render; }},
        {"GroundSeams.update_byte_normal", [] { return (bool)ground_seams.update_byte_normal; }},
        {"GroundSeams.decal_count", [] { return (bool)ground_seams.decal_count; }},
        {"GroundSeams.write_decals", [] { return (bool)ground_seams.write_decals; }},
        {"TrackSetupSeams.load", [] { return (bool)track_setup_seams.load; }},
        {"TrackSetupSeams.release", [] { return (bool)track_setup_seams.release; }},
        {"Seams.race_tick_count", [] { return (bool)seams.race_tick_count; }},
        {"Seams.race_start_tick", [] { return (bool)seams.race_start_tick; }},
        {"Seams.connected", [] { return (bool)seams.connected; }},
        {"Seams.draw_status", [] { return (bool)seams.draw_status; }},
        {"Seams.close_sound", [] { return (bool)seams.close_sound; }},
        {"Seams.shutdown_subsystems", [] { return (bool)seams.shutdown_subsystems; }},
    };
    return table;
}

std::vector<std::string> unset_seams()
{
    std::vector<std::string> unset;
    // The table's order is kept, so two runs with the same unset seams log the same lines in the
    // same order.
    for (const SeamEntry &e : seam_table())
        if (!e.is_set())
            unset.push_back(e.name);
    return unset;
}

bool seam_is_waiting(const std::string &name)
{
    // name is a std::string, so == compares the characters and not the pointers. With
    // waiting_seams empty the loop body does not run and the answer is false.
    for (const char *w : waiting_seams)
        if (name == w)
            return true;
    return false;
}

void log_unset_seams()
{
    // The loop keeps the returned vector alive until it ends, so the references to its names hold
    // throughout.
    for (const std::string &name : unset_seams())
        log_printf("Seam %s is not set%s\n", name.c_str(), seam_is_waiting(name) ? " (waiting)" : "");
}
