// Recording a race into a demo file: the header, states blocks every 16
// ticks of records taken every 4, backups and renaming.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/demo_blocks.h"
#include "replay/history.h"
#include "sim/bike.h"
#include "track/track_load.h"

// Turns a running race into a stream of linked blocks behind a header. Starting fixes the list of
// recorded riders; from then on rider states go into the shared history rings, and each states
// block drains what those rings hold unwritten. Other payloads, such as erosion packets, enter the
// same stream through write_demo_block. The open file in demo_recording is the switch: without
// one, stepping, block writing and stopping do nothing. Stopping drains the rings once more,
// closes the file and only then applies a name chosen during the race.
DemoRecording demo_recording;

namespace
{
// The head of a block of `size` payload bytes, linked to the one before.
void put_block_head(DemoRecording &d, int type, int tick, int size)
{
    uint8_t head[demo_block_header_size];
    // The link is the previous payload size XOR this one, so a reader walking back, knowing this
    // size, recovers the one before. Payloads of 8 then 20 bytes give links 8 and 28, and 28 ^ 20
    // is 8 again.
    encode_demo_block_head({static_cast<uint32_t>(d.previous_size ^ size), tick, type}, head);
    put_block(d.file, head, sizeof head);
    d.previous_size = size;
}

// Offline the local rider and the robots; online every rider while the local
// one races, and the others (remote riders and robots) during warmup.
bool recorded_kind(int kind)
{
    if (!race.online)
        return kind == slot_local || kind == slot_robot;
    if (race.start_gate != no_slot)
        return true;
    return kind == slot_replayed || kind == slot_robot;
}

DemoRider recorded_rider(int slot)
{
    const Bike *bike = race.slots[slot].bike;
    DemoRider r{};
    r.field_count = 5;
    r.fields[0] = bike->model.model_name ? bike->model.model_name : "";
    r.number = bike->resources.number;
    r.slot = slot;
    // Only the local rider has its textures and name filled in from the settings; a rider that is
    // neither local nor a robot keeps them empty.
    if (slot == race.local_slot) {
        const BikeSetup &s = settings.setup;
        r.fields[1] = s.rider_texture.value;
        r.fields[2] = s.bike_texture.value;
        r.fields[3] = s.wheel_texture.value;
        r.fields[4] = s.head_texture.value;
        r.name = s.name.value;
    } else if (race.slots[slot].kind == slot_robot) {
        r.name = "Roborider";
    }
    return r;
}

// Also fills demo_recording.riders, in the same order as the header's riders. States entries name
// a rider by its index in that list, not by slot: with slots 0, 3 and 7 recorded, slot 7 is
// written as rider 2.
DemoHeader race_header()
{
    DemoHeader h{};
    h.version = 6;
    h.duration_ticks = race.duration_ticks;
    h.extra_laps = race.extra_laps;
    h.start_tick = race.start_tick;
    h.track = current_track.dir;
    DemoRecording &d = demo_recording;
    d.rider_count = 0;
    for (int slot = 0; slot < slot_count; slot++) {
        if (!race.slots[slot].bike || !recorded_kind(race.slots[slot].kind))
            continue;
        d.riders[d.rider_count++] = slot;
        h.riders.push_back(recorded_rider(slot));
    }
    return h;
}

void encode_local_riders(int tick)
{
    for (int slot = 0; slot < slot_count; slot++) {
        const RaceSlot &s = race.slots[slot];
        if (!s.bike || (s.kind != slot_local && s.kind != slot_robot))
            continue;
        RiderState state;
        encode_rider_state(s.bike, &state);
        // A tick already in the ring is dropped there, so a forced step on a tick already recorded
        // adds no second entry.
        add_state_to_history(slot, state, tick);
    }
}

int pending_entries()
{
    int n = 0;
    for (int i = 0; i < demo_recording.rider_count; i++)
        n += history.count[demo_recording.riders[i]];
    return n;
}

void put_pending(DataStream *file, int rider, int slot)
{
    int n = history.count[slot];
    // The oldest unwritten entry; the added ring lengths keep the left side of % from going
    // negative. With head 2 and 5 pending, (2 - 5 + 1 + 256) % 128 is 126, and the loop writes
    // 126, 127, 0, 1, 2.
    int at = (history.head[slot] - n + 1 + 2 * history_length) % history_length;
    for (int k = 0; k < n; k++, at = (at + 1) % history_length) {
        uint8_t entry[demo_entry_size];
        encode_demo_entry({rider, history.ticks[slot][at], history.states[slot][at]}, entry);
        put_block(file, entry, sizeof entry);
    }
    history.count[slot] = 0;
}

void write_states_block(int tick)
{
    // Counted before anything is written because the head carries the payload size; put_pending
    // then zeroes the counts.
    int n = pending_entries();
    if (n == 0)
        return;
    DemoRecording &d = demo_recording;
    put_block_head(d, demo_block_states, tick, n * demo_entry_size);
    for (int i = 0; i < d.rider_count; i++)
        put_pending(d.file, i, d.riders[i]);
    flush_data(d.file);
}

std::string backup_name(int k)
{
    char name[64];
    snprintf(name, sizeof name, "@demos/default%02d.qzdemo", k);
    return name;
}
} // namespace

void rotate_demo_backups(int count)
{
    int n = std::clamp(count, 0, 100);
    // From the oldest down, so each name is vacated before the next file moves into it. With a
    // count of 3: 01 to 02, 00 to 01, then the default demo to 00.
    for (int k = n - 2; k >= 0; k--)
        rename_data(backup_name(k).c_str(), backup_name(k + 1).c_str());
    if (n > 0)
        rename_data(demo_default_name, backup_name(0).c_str());
}

bool start_demo_recording(const char *name, bool rotate_backups)
{
    // Must precede the rotation: a demo still open has to be closed, and perhaps renamed, before
    // the default file is moved. The rotation in turn precedes the open, since "wb" empties an
    // existing file.
    stop_demo_recording();
    if (rotate_backups)
        rotate_demo_backups(settings.demo_backups);
    DemoRecording &d = demo_recording;
    d.file = open_data(name, "wb");
    if (!d.file)
        return false; // the race simply isn't recorded
    write_demo_header(d.file, race_header());
    // With no block before it, the first block's link is simply its own size.
    d.previous_size = 0;
    d.lap = false;
    // Offline ruts are recorded as erosion blocks; the erode setting ahead of
    // them lets playback dig them as deep as they were dug.
    if (!race.online && race.erode > 0) {
        char text[32];
        int n = snprintf(text, sizeof text, "erode %d", race.erode);
        write_demo_block(demo_block_erode, race.tick, text, n);
    }
    return true;
}

void demo_recorder_step(int tick, bool forced)
{
    if (!demo_recording.file)
        return;
    // Encoding comes before writing so that tick 16's own state joins the block of that tick, with
    // those of 4, 8 and 12.
    if (tick % 4 == 0 || forced)
        encode_local_riders(tick);
    if (tick % 16 == 0 || forced)
        write_states_block(tick);
}

void write_demo_block(int type, int tick, const void *payload, int size)
{
    DemoRecording &d = demo_recording;
    // A negative size is refused before the head is written, which would otherwise spoil the link
    // of the next block too.
    if (!d.file || size < 0)
        return;
    put_block_head(d, type, tick, size);
    put_block(d.file, payload, static_cast<size_t>(size));
    flush_data(d.file);
}

void stop_demo_recording()
{
    DemoRecording &d = demo_recording;
    if (!d.file)
        return;
    // The last few ticks' states would otherwise wait for a 16th tick that never comes.
    int newest = history_no_tick;
    // The closing block is stamped with the newest pending tick: stopped at tick 61 after a block
    // at 48, it holds 52, 56 and 60 and is stamped 60.
    for (int i = 0; i < d.rider_count; i++)
        if (history.count[d.riders[i]] > 0)
            newest = std::max(newest, history_newest_tick(d.riders[i]));
    if (newest != history_no_tick)
        write_states_block(newest);
    close_data(d.file);
    d.file = nullptr;
    if (!d.new_name.empty() && !d.lap)
        rename_data(demo_default_name, ("@demos/" + d.new_name).c_str());
    d.new_name.clear();
    d.lap = false;
}

void name_demo(const char *name)
{
    DemoRecording &d = demo_recording;
    if (!d.file || d.lap) {
        show_message("Not currently recording a demo");
        return;
    }
    size_t n = strlen(name);
    // Room for the seven characters of the extension and one more, required even if the name
    // already ends in it.
    if (n + 8 > demo_line_max) {
        show_message("Name too long");
        return;
    }
    // Only remembered here; the file is renamed when recording stops, and a later call replaces
    // the name.
    d.new_name = name;
    if (n < 7 || strcmp(name + n - 7, ".qzdemo") != 0)
        d.new_name += ".qzdemo";
    show_message("Demo name updated");
}

void set_demo_backups(int count)
{
    // Stored as given; rotate_demo_backups limits it to 0 to 100 when it is used.
    settings.demo_backups = count;
    show_message("Now keeping %d demo backups", count);
}
