// The client's connection: connecting, the handshake by states, the race
// set up from what the server said, states in and out, reliable items.
#include "net/client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/datafile.h"
#include "core/setup.h"
#include "platform/platform.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "sim/bike.h"
#include "sim/bike_catalogue.h"
#include "sim/erosion.h"
#include "sim/scenery_collision.h"
#include "sim/setup.h"
#include "sim/step_body.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/terrain.h"
#include "track/track_load.h"

// Runs the player's side of an online race over datagrams, around one global connection record
// that nearly every function here reads or changes. network_step drives it: it opens a socket for
// a waiting target, drains incoming messages through client_receive and dispatch, then sends file
// parts, reliable items, the handshake and racing states. Incoming messages move the connection
// from hello through introduced, track known, riders arriving and placed to racing, while
// send_handshake repeats the current state's message until an answer moves it on. init_network
// joins all this to the race and erosion seams beforehand.
Connection connection;
// When set, it takes every outgoing datagram in place of the socket, and network_step neither
// opens nor needs one. Nothing is received in that mode unless its owner hands the server's bytes
// to client_receive.
std::function<void(const uint8_t *, int)> client_send_seam;

namespace
{
// A gate passage for another rider may not run further ahead of what we know.
constexpr int passage_skip = 64;
// take_knockout writes this many entries of crash_extra_delay, so that array may not be shorter.
constexpr int knockout_entries = 16;

Connection &c = connection;

// Without a clock hook time stands still at 0: a handshake marked -1e9 still goes out once, but no
// repeat or timeout comes due.
double now()
{
    return c.hooks.now ? c.hooks.now() : 0;
}

void show(const std::string &line)
{
    if (c.hooks.show)
        c.hooks.show(line);
}

// The player must still be able to read why once the moment has passed.
void give_up(const std::string &line)
{
    if (c.hooks.failed)
        c.hooks.failed(line);
    else
        show(line);
}

void send_bytes(const uint8_t *bytes, int n)
{
    if (n <= 0)
        return;
    if (client_send_seam) {
        client_send_seam(bytes, n);
        return;
    }
    if (c.socket < 0)
        return;
    if (send_datagram(c.socket, bytes, n, c.server) < 0 && net_error_name()[0]) {
        char line[160];
        snprintf(line, sizeof line, "sendto error (%.100s)", net_error_name());
        show(line);
    }
}

// Stamps the slot and nonce the welcome gave us. The hello is encoded elsewhere because it goes
// out before either is known.
void send_message(Message m)
{
    m.slot = static_cast<uint32_t>(c.slot);
    m.nonce = c.nonce;
    uint8_t bytes[max_datagram];
    send_bytes(bytes, encode_client_message(m, bytes));
}

Message with_race(int type)
{
    Message m{};
    m.type = type;
    m.race = c.race;
    return m;
}

std::string local_info_text()
{
    RiderInfo info = c.hooks.local_info ? c.hooks.local_info() : RiderInfo{default_bike, "", "", "", "", "", ""};
    return format_rider_info(info, max_datagram - 14 - 41);
}

// Does not close the socket. In conn_leaving send_handshake repeats the disconnect message, in
// case one is lost, until network_step resets the connection after leaving_seconds.
void fail(const std::string &line)
{
    give_up(line);
    c.state = conn_leaving;
    c.leaving_since = now();
}

// Run for a new connection and again for each new race, before its riders are announced, so no
// rider of the last race is dressed into the next. The -1 marks a rider with no state yet and lets
// a first state of tick 0 through.
void clear_race_data()
{
    for (RemoteRider &r : c.riders)
        r = {false, {}, -1, 0};
    c.start_gate = no_slot;
    c.rider_info_index = no_slot;
    c.clock_jumped = false;
    c.clock_jump_due = false;
    c.reported_gate_position = 0;
    c.erode = -1;
}

// ---- Setting up the race ----

const char *accepted_texture(int kind, const std::string &name, const std::string &model)
{
    // The result points into the caller's string and lives no longer than it does. Null stands for
    // an empty name, a missing hook or a name the hook refused.
    if (name.empty() || !c.hooks.accept_texture || !c.hooks.accept_texture(kind, name, model))
        return nullptr;
    return name.c_str();
}

void place_at_gate(Bike *bike, int gate)
{
    GridPlace place = grid_position(gate, terrain.world_size);
    reset_bike(bike);
    rotate_bike(bike, 0, 1, 0, place.heading);
    move_bike(bike, place.x, terrain_height(terrain, place.x, place.z), place.z);
    // Raises the bike in steps of 0.25 until nothing touches the ground. The cap of 4000 steps,
    // 1000 units of height, ends the loop even if contact never clears.
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
}

// The reset builds every remote rider as a stand-in; each gets the bike,
// number and textures it announced and is posed from its history from now on.
void dress_remote_riders()
{
    for (int s = 0; s < slot_count; s++) {
        const RemoteRider &r = c.riders[s];
        if (!r.known || s == c.slot)
            continue;
        RaceSlot &slot = race.slots[s];
        if (slot.bike)
            destroy_bike(slot.bike);
        const RiderInfo &i = r.info;
        // A model we do not have becomes the default bike. The textures are then judged against
        // the model actually built, since bike graphics are named after it.
        const char *model = find_model(i.model.c_str()) ? i.model.c_str() : default_bike;
        slot.bike = create_bike(model, s, i.number.c_str(), accepted_texture(0, i.rider_texture, model),
                                accepted_texture(3, i.head_texture, model), accepted_texture(1, i.bike_texture, model),
                                accepted_texture(2, i.wheel_texture, model));
        place_at_gate(slot.bike, s);
        activate_bike(slot.bike);
        // handle_states takes states for slots of this kind and no other, so without it the
        // rider's history would stay empty.
        slot.kind = slot_replayed;
    }
}

// Builds the race from what the server has said so far, so the track, timing, riders and start
// gate must already be in the connection. False means that the reset failed or has no hook, and
// the remaining steps were not run.
bool set_up_race()
{
    int lineup[slot_count] = {};
    for (int s = 0; s < slot_count; s++)
        if (c.riders[s].known && s != c.slot)
            lineup[s] = lineup_remote;
    lineup[c.slot] = c.hooks.local_lineup;
    select_track(c.track);
    race.online = true;
    race.server_reset = true;
    race.start_gate = c.start_gate;
    int laps = c.laps;
    if (!c.hooks.reset_race || !c.hooks.reset_race(lineup, c.hooks.record_demo, c.duration_ticks, laps, c.hooks.skill))
        return false;
    // Set before the reset for its own use, and again here so that they hold whatever the reset
    // left in them.
    race.online = true;
    race.start_gate = c.start_gate;
    race.start_tick = c.start_tick;
    // 640 ticks are five seconds at 128 ticks a second: a start at tick 1280 puts this at 640.
    race.starter_tick = c.start_tick - 640;
    race.local_slot = c.slot;
    race.erode = c.erode;
    dress_remote_riders();
    RaceSlot &local = race.slots[c.slot];
    if (local.bike && c.hooks.local_lineup != lineup_human && c.hooks.local_info) {
        // A robot standing in for the player wears the number he announced
        // (the results go by numbers); headless, there is no plate to redraw.
        std::string number = c.hooks.local_info().number;
        snprintf(local.bike->resources.number, sizeof local.bike->resources.number, "%s", number.c_str());
    }
    if (local.bike) {
        // With no gate assigned the bike stands at the gate of its own slot number.
        place_at_gate(local.bike, c.start_gate == no_slot ? c.slot : c.start_gate);
        activate_bike(local.bike);
        // Read after the placing, so the recorded start is where the bike came to stand, including
        // any lift clear of the ground.
        Vec3 p = body_position(local.bike->bodies[body_frame]);
        race.start_position[0] = static_cast<float>(p.x);
        race.start_position[1] = static_cast<float>(p.y);
        race.start_position[2] = static_cast<float>(p.z);
    }
    if (c.hooks.race_ready)
        c.hooks.race_ready();
    local.kind = slot_local;
    // The reset judged the field before the local rider was known as such.
    race.results_final = false;
    race.final_count = 0;
    update_standings();
    return true;
}

// ---- Received messages ----

void handle_race(const Message &m)
{
    // A repeated announcement in a later state is dropped here without loss: send_handshake keeps
    // repeating the acknowledgement by itself.
    if (c.state != conn_introduced && c.state != conn_restart)
        return;
    if (c.race_known && m.race != c.race)
        return;
    std::string name = safe_text(m.text, max_track_name);
    // Checked before anything is stored, so a track we lack leaves the previous race's data
    // untouched.
    if (find_track(name) < 0) {
        char line[200];
        snprintf(line, sizeof line, "Can't find track '%.150s'\n", name.c_str());
        fail(line);
        return;
    }
    c.race = m.race;
    c.race_known = true;
    c.duration_ticks = m.duration;
    c.laps = m.laps;
    c.start_tick = m.start_tick;
    memcpy(c.hash, m.hash, hash_bytes);
    c.track = name;
    clear_race_data();
    reset_histories();
    c.state = conn_track_known;
    c.last_handshake = -1e9; // acknowledge at once
}

void handle_rider_info(const Message &m)
{
    if (c.state != conn_track_known && c.state != conn_riders_arriving)
        return;
    // Riders are taken in rising slot order, so one index can acknowledge them all. After slot 3,
    // a repeated 3 or a late 1 is dropped and 5 is accepted. Our own slot is skipped.
    int last = c.rider_info_index == no_slot ? -1 : c.rider_info_index;
    if (m.index <= last || m.index == c.slot)
        return;
    RiderInfo info;
    // An unreadable description still makes the rider known, on the default bike; otherwise his
    // slot would be missing from the lineup.
    if (!parse_rider_info(m.text, &info))
        info.model = default_bike;
    c.riders[m.index] = {true, info, -1, 0};
    c.rider_info_index = m.index;
    c.state = conn_riders_arriving;
    c.last_handshake = -1e9;
}

void handle_placed(const Message &m)
{
    if (c.state != conn_track_known && c.state != conn_riders_arriving)
        return;
    // Stored first because set_up_race reads it to place the local bike.
    c.start_gate = m.index;
    if (!set_up_race()) {
        fail("Can't find track '" + c.track.substr(0, 150) + "'\n");
        return;
    }
    // Compared after the set-up, so that the hash is that of the track just set up. On a mismatch
    // the race already exists, and the connection leaves it through fail.
    if (memcmp(track_hash(), c.hash, hash_bytes) != 0) {
        char line[200];
        snprintf(line, sizeof line, "Client track modified - does not match server's track (%.100s)\n",
                 c.track.c_str());
        fail(line);
        return;
    }
    c.state = conn_placed;
    c.last_handshake = -1e9;
}

void take_clock(const Message &m)
{
    // The echo is our own race.tick sent back, and 0 means there is none. A state sent at tick
    // 1000 and echoed at 1016 gives a ping of 16 ticks, an eighth of a second. The floor of 0
    // covers a clock that was set back in between.
    if (m.echo != 0)
        c.ping = std::max(race.tick - m.echo, 0);
    // Packets can arrive out of order; an older tick must not pull the server clock estimate back.
    if (m.server_tick > c.latest_server_tick) {
        c.latest_server_tick = m.server_tick;
        c.latest_server_time = now();
    }
    // The jump itself waits for the end of the receive pass: after a long race
    // set-up the first states waiting in the socket are seconds old.
    c.clock_jump_due = !c.clock_jumped;
    // The first states or time message after placing is what starts racing, and it ends the
    // handshake repeats.
    if (c.state == conn_placed) {
        show(race_length_text());
        c.state = conn_racing;
    }
}

void handle_states(const Message &m)
{
    if (c.state != conn_placed && c.state != conn_racing)
        return;
    take_clock(m);
    if (m.entries_cut)
        show("State packet too small");
    for (const StateEntry &e : m.entries) {
        RemoteRider &r = c.riders[e.slot];
        const RaceSlot &s = race.slots[e.slot];
        // Repeated and late states are dropped by their tick, so each rider's history receives
        // rising ticks. Our own slot is skipped because the local simulation moves that bike.
        if (e.slot == c.slot || !s.bike || s.kind != slot_replayed || e.tick <= r.last_state_tick)
            continue;
        r.last_state_tick = e.tick;
        r.ping = e.ping;
        add_state_to_history(e.slot, e.state, e.tick);
    }
}

void take_gate_passages(const ReliableItem &item)
{
    if (item.race != c.race || c.state < conn_placed)
        return;
    for (const GatePassage &p : item.passages) {
        RaceSlot &s = race.slots[p.slot];
        // A rider at position 10 may be stamped up to 74, while 75 is ignored. Passages of a rider
        // who has already finished change nothing.
        if (p.slot == c.slot || !s.bike || s.gates.finished || p.position > s.gates.position + passage_skip)
            continue;
        stamp_gate_passage(&s.gates, p.position, p.time);
        if (is_lap_end(p.position))
            finish_at_lap_end(p.slot);
    }
    update_standings();
}

void take_erode_command(const std::string &line)
{
    int race_id, value;
    if (sscanf(line.c_str(), "erode %d %d", &race_id, &value) != 2) {
        show("Malformed erode command received");
        return;
    }
    // The race number is checked because a command can still arrive from a race that was since
    // renewed.
    if (static_cast<uint32_t>(race_id) != c.race)
        return;
    // Kept for the race set up from the placed message, which may come later.
    c.erode = std::clamp(value, -1, 1 << 20);
    if (c.state >= conn_placed)
        race.erode = c.erode;
    // The demo records the clamped value, not the text received, so a replay sees the same figure
    // the race used.
    char block[32];
    int n = snprintf(block, sizeof block, "erode %d", c.erode);
    write_demo_block(demo_block_erode, race.tick, block, n);
}

void drop_file_send()
{
    // Closed before the record is cleared, as clearing it drops the handle.
    if (console.sending.file)
        close_data(console.sending.file);
    console.sending = {};
    c.file_sending = false;
}

// Every quarter second the next 256 bytes as "sendpart -" and the bytes;
// after the last part the closing line.
void send_file_part()
{
    // 256 bytes every quarter second make at most 1024 bytes a second, so a 10 KiB file needs 40
    // parts and about ten seconds.
    if (!c.file_sending || !console.sending.file || now() - c.last_file_part < 0.25)
        return;
    c.last_file_part = now();
    char part[256];
    int n = static_cast<int>(get_block(console.sending.file, part, sizeof part));
    if (n > 0) {
        // The length is passed explicitly so that zero bytes in the file do not end the part
        // early.
        send_reliable({item_command, 0, "sendpart -" + std::string(part, static_cast<size_t>(n)), {}, {}});
        return;
    }
    send_reliable({item_command, 0, console.sending.closing_line, {}, {}});
    drop_file_send();
}

// Arcade physics stays off for every local bike while connected.
void lock_arcade()
{
    // Set even when there is no bike yet; send_racing looks at the flag again for bikes built
    // later.
    c.arcade_locked = true;
    Bike *bike = slot_bike(race.local_slot);
    if (bike && (bike->aids & aid_arcade)) {
        set_arcade(bike, 0, true);
        show("Arcade physics disabled");
    }
}

void take_lapped_rule(const std::string &line)
{
    char name[32];
    double v;
    // The finite test is needed because %lf also reads "nan" and "inf". A refused line leaves the
    // rule as it was.
    if (sscanf(line.c_str(), "%31s %lf", name, &v) != 2 || !std::isfinite(v) || v < 0 || v > 3600)
        return;
    // The caller matched a prefix only, so the whole word is compared here: "off_course_bias2 5"
    // gets this far but changes nothing.
    if (strcmp(name, "off_course_bias") == 0)
        lapped_rule.bias = v;
    else if (strcmp(name, "off_course_scale") == 0)
        lapped_rule.scale = v;
}

// "knockout" and up to 16 numbers: the extra recovery ticks after a rider's
// 1st, 2nd, ... 16th and later crash; one that does not read repeats the last.
void take_knockout(const std::string &line)
{
    // The caller has checked that the line begins with this word, so the offset stays within the
    // string. "knockout 128 x 64" fills 128, 128 and 64, and the thirteen entries left repeat 64.
    const char *p = line.c_str() + strlen("knockout");
    int previous = 0;
    for (int i = 0; i < knockout_entries; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        char *end = nullptr;
        long v = *p ? strtol(p, &end, 10) : 0;
        bool read = *p && end != p;
        // 460800 ticks are one hour at 128 ticks a second. Negative numbers become 0.
        int value = read ? static_cast<int>(std::clamp(v, 0L, 460800L)) : previous;
        crash_extra_delay[i] = value;
        previous = value;
        // Skips the rest of the word, so "12ab" counts as one entry of 12 and "ab" is not read as
        // the next.
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
}

// The server's ground at the end of the race: every rut it relayed, dug in
// the order it relayed them. Ours has the same ruts unless a packet went
// astray, so what is still queued is dug now and the grounds compared.
void take_ruts_check(const std::string &line)
{
    unsigned race_id, hash;
    if (sscanf(line.c_str(), "ruts_hash %u %x", &race_id, &hash) != 2 || race_id != c.race || !track_is_loaded())
        return;
    if (race.erode > 0) {
        // The lock is lifted just for this digging and then put back as it was found. The rate is
        // in 1024ths: an erode of 512 digs at 0.5.
        int lock = terrain.change_lock;
        terrain.change_lock = 0;
        apply_all_erosion(terrain, static_cast<float>(race.erode) / 1024);
        terrain.change_lock = lock;
    }
    uint32_t mine = terrain_heights_hash(terrain);
    c.ruts_checked_race = race_id;
    c.ruts_in_step = mine == hash;
    if (c.ruts_in_step) {
        log_printf("Ruts in step with the server (%08x)\n", mine);
    } else {
        char text[96];
        snprintf(text, sizeof text, "Ruts out of step with the server (%08x, server %08x)", mine, hash);
        show(text);
    }
}

void take_command(const std::string &text)
{
    // Commands without arguments are matched whole, those with arguments by their first word, and
    // unknown ones are ignored. "sendready" starts the sending only if a file is still open.
    std::string line = safe_text(text, 200);
    if (line.rfind("erode", 0) == 0)
        take_erode_command(line);
    else if (line == "senddenied") {
        show("Send file denied");
        drop_file_send();
    } else if (line == "sendready")
        c.file_sending = console.sending.file != nullptr;
    else if (line == "no_arcade")
        lock_arcade();
    else if (line.rfind("knockout", 0) == 0)
        take_knockout(line);
    else if (line.rfind("off_course_bias", 0) == 0 || line.rfind("off_course_scale", 0) == 0)
        take_lapped_rule(line);
    else if (line.rfind("ruts_hash", 0) == 0)
        take_ruts_check(line);
}

void take_item(const ReliableItem &item)
{
    switch (item.type) {
    case item_text: {
        std::string line = safe_text(item.text, 200);
        c.texts.push_back(line);
        // Drops the oldest line so that a long session keeps at most 256.
        if (c.texts.size() > 256)
            c.texts.erase(c.texts.begin());
        show(line);
        write_demo_block(demo_block_message, race.tick, line.data(), static_cast<int>(line.size()));
        break;
    }
    case item_gates:
        take_gate_passages(item);
        break;
    case item_command:
        take_command(item.text);
        break;
    case item_erosion:
        // The counter stands last in the test, so it rises only for packets that are recorded and
        // dug. Packets for another race, or arriving before there is ground to dig, are passed
        // over.
        if (item.race == c.race && c.state >= conn_placed && track_is_loaded() && ++c.erosion_received) {
            int n = static_cast<int>(item.erosion.size());
            write_demo_block(demo_block_erosion, race.tick, item.erosion.data(), n);
            unpack_erosion_packet(terrain, item.erosion.data(), n);
        }
        break;
    }
}

void handle_reliable(const Message &m)
{
    std::vector<ReliableItem> ready;
    if (!receive_reliable(&c.in, m.sequence, m.item, &ready))
        return; // not kept: it comes again
    // Acknowledged even when no item is ready, so that the server can stop repeating the packet.
    Message ack{};
    ack.type = cm_acknowledge;
    ack.sequence = m.sequence;
    send_message(ack);
    for (const ReliableItem &item : ready)
        take_item(item);
}

void redirect(const Message &m)
{
    // Heeded only while still asking for entry, and only with the seed of this attempt, so a late
    // answer to an earlier attempt cannot move us.
    if (c.state != conn_hello || m.seed != c.seed)
        return;
    std::string target = safe_text(m.text, max_redirect_text);
    // The disconnect clears the target, so it has to come before the new address is set.
    disconnect_from_server();
    connect_to_server(target);
}

void dispatch(const Message &m)
{
    switch (m.type) {
    case sm_full:
        fail("Server is full\n");
        break;
    case sm_welcome:
        // A repeated welcome is ignored, so the slot and nonce stay fixed for the life of the
        // connection.
        if (c.state != conn_hello)
            break;
        if (m.version != static_cast<uint32_t>(server_version)) {
            fail("Server version does not match client version\n");
            break;
        }
        c.slot = static_cast<int>(m.slot);
        c.nonce = m.nonce;
        c.state = conn_introduced;
        c.last_handshake = -1e9;
        break;
    case sm_race:
        handle_race(m);
        break;
    case sm_rider_info:
        if (m.race == c.race)
            handle_rider_info(m);
        break;
    case sm_placed:
        if (m.race == c.race)
            handle_placed(m);
        break;
    case sm_time:
    case sm_states:
        if (m.race == c.race)
            handle_states(m);
        break;
    case sm_value:
        break;
    case sm_restart:
        // A rider still asking into a race that was renewed again meanwhile
        // follows the newer one: the server no longer answers for the older.
        if ((c.state == conn_placed || c.state == conn_racing || c.state == conn_restart) && m.race > c.race) {
            c.race = m.race;
            c.race_known = false;
            c.state = conn_restart;
            c.last_handshake = -1e9;
        }
        break;
    case sm_disconnected:
        // Resets at once instead of going through conn_leaving: the server has already let us go,
        // so there is nobody to tell. Clearing the target keeps network_step from connecting
        // again.
        give_up("Disconnected\n");
        c.target.clear();
        reset_connection();
        break;
    case sm_refused:
        fail(safe_text(m.text, 200));
        break;
    case sm_reliable:
        if (c.state != conn_hello)
            handle_reliable(m);
        break;
    case sm_acknowledge:
        acknowledge_reliable(&c.out, m.sequence);
        break;
    case sm_redirect:
        redirect(m);
        break;
    }
}

// ---- Sending ----

constexpr int client_reliable_window = 4;

void send_handshake()
{
    // Each state has one message, repeated until the server's answer changes the state, which
    // covers a loss in either direction. Handlers set last_handshake to -1e9 to have the new
    // state's message sent without waiting.
    double t = now();
    if (c.state == conn_racing || t - c.last_handshake < handshake_repeat_seconds)
        return;
    c.last_handshake = t;
    Message m{};
    switch (c.state) {
    case conn_hello:
        m.type = cm_hello;
        m.password_given = !c.password.empty();
        m.version = protocol_version;
        m.seed = c.seed;
        {
            uint8_t bytes[max_datagram];
            send_bytes(bytes, encode_client_message(m, bytes));
        }
        return;
    case conn_introduced:
        m.type = cm_client_info;
        // The proof needs the nonce from the welcome, so it cannot go out with the hello, which
        // merely says whether a password was given.
        password_proof(c.password, c.nonce, m.proof);
        m.seed = c.seed;
        fixed_files_digest(m.fixed_digest);
        m.text = local_info_text();
        break;
    case conn_track_known:
        m = with_race(cm_track_ack);
        break;
    case conn_riders_arriving:
        m = with_race(cm_bike_ack);
        // Names the last rider received, so the server can tell which description comes next.
        m.index = c.rider_info_index;
        break;
    case conn_placed:
        m = with_race(cm_ready);
        // The server checks the track we set up, not only we its.
        memcpy(m.hash, track_hash(), hash_bytes);
        break;
    case conn_restart:
        m = with_race(cm_restart);
        break;
    case conn_leaving:
        m.type = cm_disconnect;
        break;
    }
    send_message(m);
}

void send_racing()
{
    if (c.state != conn_racing || c.start_gate == no_slot)
        return;
    const RaceSlot &local = race.slots[c.slot];
    if (!local.bike)
        return;
    // The server's "no_arcade" holds for every bike of the connection: one
    // built after it came, or the setting switched on again in the menu.
    if (c.arcade_locked && (local.bike->aids & aid_arcade))
        lock_arcade();
    int p = local.gates.position;
    // position counts the gates passed, so the passage reported is p - 1: reaching position 5
    // reports gate index 4 with its time. Position 0 has nothing to report.
    if (p != c.reported_gate_position && p > 0) {
        c.reported_gate_position = p;
        ReliableItem item{item_gates, c.race, "", {{c.slot, p - 1, std::max(gate_time(local.gates, p - 1), 0)}}, {}};
        send_reliable(item);
    }
    // Every fourth tick gives 32 states a second at 128 ticks a second. The race tick travels as
    // the echo from which take_clock works out the ping.
    if (race.tick % 4 == 0) {
        Message m = with_race(cm_state);
        m.server_tick = std::max(c.latest_server_tick, 0);
        m.echo = race.tick;
        encode_rider_state(local.bike, &m.state);
        send_message(m);
    }
    // While the hook holds the change back the flag stays set, so the latest choice is sent once
    // the hold ends.
    if (c.rider_info_changed && !(c.hooks.hold_rider_info && c.hooks.hold_rider_info())) {
        c.rider_info_changed = false;
        send_reliable({item_rider_info, 0, local_info_text(), {}, {}});
    }
}

void resend_reliable()
{
    // A few packets in flight, not one: with ruts on, a rider sends a rut
    // packet or two a second, and one packet a round trip on a slow link
    // (a third of a second and more) left his gate passages queued behind a
    // growing backlog, so the server never saw him finish. The server holds
    // packets that come early.
    for (const PendingItem *p : due_reliable(&c.out, now(), client_reliable_window)) {
        Message m{};
        m.type = cm_reliable;
        m.sequence = p->sequence;
        m.item = p->item;
        send_message(m);
    }
}

// Each failure clears the target, since network_step would otherwise try again and repeat the
// message on every step.
void open_connection()
{
    // Edited collision shapes ride a different race: no server would take us.
    if (!fixed_files_stock()) {
        give_up("Fixed file mismatch\n");
        c.target.clear();
        return;
    }
    if (!resolve_address(c.target, default_port, &c.server)) {
        give_up("Can't resolve address\n");
        c.target.clear();
        return;
    }
    c.socket = open_socket();
    if (c.socket < 0) {
        give_up("Can't create socket\n");
        c.target.clear();
        return;
    }
    c.state = conn_hello;
    double t = now();
    double whole;
    double fraction = std::modf(t, &whole);
    // The seed comes from the microseconds of the clock: 12.25 s gives 250000 before the mixing,
    // which wraps in 32 bits. It marks this attempt, and redirect compares against it.
    c.seed = static_cast<uint32_t>(fraction * 1000000) * 1103515245u + 12345u;
    // Silence is counted from the opening, so a server that does not answer at all also times out.
    c.last_heard = t;
    c.last_handshake = -1e9;
    c.leaving_since = -1;
    show("Contacting server\n");
}
} // namespace

// Returns the connection to its unconnected state but leaves the target alone, so callers set or
// clear that themselves. The lapped rule and crash delays are put back too, or one server's values
// would carry over into offline races and other servers.
void reset_connection()
{
    close_socket(c.socket);
    c.socket = -1;
    c.state = conn_hello;
    c.slot = no_slot;
    c.race = 0;
    c.race_known = false;
    c.latest_server_tick = -1;
    clear_race_data();
    c.out = {};
    c.in = {};
    c.arcade_locked = false;
    c.leaving_since = -1;
    c.file_sending = false;
    lapped_rule = {};
    std::fill(crash_extra_delay, crash_extra_delay + crash_delay_count, 0);
    free_fake_link(&c.link);
}

void connect_to_server(const std::string &address)
{
    // Only the address is stored here, after the old connection is dropped; the next network_step
    // opens the socket.
    reset_connection();
    c.target = address;
}

void disconnect_from_server()
{
    // Without a slot the server has not let us in, so there is nothing to sign off from. The
    // message goes out once, before the reset takes away the slot, nonce and socket it needs.
    if (c.socket >= 0 && c.slot != no_slot) {
        show("Disconnecting\n");
        Message m{};
        m.type = cm_disconnect;
        send_message(m);
    }
    c.target.clear();
    reset_connection();
}

bool is_connected()
{
    // True from the moment the socket opens, before any answer, which is why send_reliable asks
    // for a slot as well.
    return c.socket >= 0 || client_send_seam;
}

bool send_reliable(const ReliableItem &item)
{
    if (!is_connected() || c.slot == no_slot) {
        show("Not connected to server");
        return false;
    }
    // Only queues the item; resend_reliable sends it and repeats it until it is acknowledged.
    return queue_reliable(&c.out, item);
}

bool send_chat(const std::string &line)
{
    return send_reliable({item_text, 0, line, {}, {}});
}

double server_tick_estimate()
{
    if (c.latest_server_tick < 0)
        return 0;
    // Ticks run at 128 a second: tick 1000 heard half a second ago gives 1064.
    return c.latest_server_tick + (now() - c.latest_server_time) * 128;
}

int remote_state_age(int slot)
{
    if (slot < 0 || slot >= slot_count || c.riders[slot].last_state_tick < 0)
        return 1 << 20;
    return race.tick - c.riders[slot].last_state_tick;
}

void client_receive(const uint8_t *bytes, int length, const NetAddress &from)
{
    if (!same_address(from, c.server))
        return; // only the server speaks to us
    Message m;
    if (!decode_server_message(bytes, length, &m))
        return;
    // Datagrams that do not decode have been dropped by now, so they do not put off the silence
    // timeout.
    c.last_heard = now();
    dispatch(m);
}

// Receives before it sends, so that answers go out in the same step. Start a connection with
// connect_to_server; this function picks the target up from there.
void network_step()
{
    if (c.socket < 0 && !c.target.empty() && !client_send_seam)
        open_connection();
    if (c.socket < 0 && !client_send_seam)
        return;
    double t = now();
    uint8_t buffer[max_datagram + 1];
    NetAddress from;
    int n;
    // The socket is tested on every round because a handled message, such as a disconnect or
    // redirect, may close it in the middle of the loop.
    while (c.socket >= 0 && (n = receive_message(&c.link, c.socket, t, buffer, &from)) >= 0) {
        c.bytes_received += n;
        client_receive(buffer, n, from);
    }
    // Done once per race, after the queue is drained, so the clock jumps to the newest tick and
    // not to the first one waiting.
    if (c.clock_jump_due) {
        race.tick = c.latest_server_tick;
        c.clock_jumped = true;
        c.clock_jump_due = false;
    }
    if (c.socket < 0 && !client_send_seam)
        return; // the server said goodbye
    if (c.state != conn_leaving && t - c.last_heard > server_silence_seconds)
        fail("Server not responding\n");
    // The leaving time is over: the socket goes, and with the target cleared no new connection
    // opens.
    if (c.state == conn_leaving && t - c.leaving_since > leaving_seconds) {
        c.target.clear();
        reset_connection();
        return;
    }
    send_file_part();
    // Runs before send_racing, so a gate passage queued there goes out on the next step, while a
    // file part queued just above goes out in this one.
    resend_reliable();
    send_handshake();
    send_racing();
}

void init_network()
{
    race_seams.state_age_ticks = remote_state_age;
    seams.connected = [] { return connection.socket >= 0; };
    // Online, ruts go to the server, which sends them back to every rider.
    auto offline = erosion_seams.emit_packet;
    erosion_seams.emit_packet = [offline](const uint8_t *bytes, int length) {
        if (!race.online) {
            if (offline)
                offline(bytes, length);
            return;
        }
        // Nothing is dug at this point: the rut comes back from the server as an erosion item, and
        // take_item digs it then. Packets made before racing begins are dropped.
        if (connection.state == conn_racing && length > 0 && length <= erosion_packet_max && ++connection.erosion_sent)
            send_reliable({item_erosion, connection.race, "", {}, std::vector<uint8_t>(bytes, bytes + length)});
    };
}

// Sends the request once and leaves the state alone; the server's own restart message is what
// moves us to conn_restart, where the request is repeated.
void request_restart()
{
    if (c.state != conn_placed && c.state != conn_racing)
        return;
    show("Requesting restart\n");
    send_message(with_race(cm_restart));
}
