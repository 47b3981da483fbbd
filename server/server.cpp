// The server's side of the protocol: who may talk to it, the handshake that
// brings a client into the current race, and the relaying of states and
// reliable items. Every datagram is decoded by the shared codec first; a
// message naming a slot counts only from that slot's address and nonce.
#include "server/server.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/random.h>
#include <time.h>

#include "core/datafile.h"
#include "core/datafile_stream.h"
#include "core/setup.h"
#include "race/race.h"
#include "server/server_judge.h"
#include "sim/bike_catalogue.h"

// Runs the server on one global Server and its client slots. server_step passes waiting datagrams
// to server_receive, which sends a hello to the handshake and other messages to the slot they
// name; server_advance then runs the due ticks, sends states, resends reliable items and drops
// silent clients. A client goes from welcomed to joining, placed and racing, and the handlers
// compare these phases by order, so their declared order matters. A client's race id against the
// server's tells whether it has moved to the current race.
Server server;

namespace
{
// Packets in flight to each client: forty riders' ruts come to a rider at
// eighty packets a second, which eight a round trip of half a second on a
// poor link cannot carry. The client holds up to 64 that come early.
constexpr int reliable_window_packets = 48;
constexpr int chat_bytes = 200;
constexpr size_t max_received_file = 4u << 20;
constexpr size_t max_file_name = 64;
constexpr size_t mib = 1u << 20;
// A slot given on a hello must see its client info this soon, however often
// the hello comes again; the address then waits before it is answered again,
// so that re-sent hellos cannot hold slots for ever.
constexpr double handshake_seconds = 6;
constexpr double hello_cooldown_seconds = 20;
// A hello with another seed from a rider's address starts him again only
// once he has been silent this long: a spoofed one must not throw him out.
constexpr double takeover_silence_seconds = 3;
// Packets of one sender in another client's queue at most (an eighth of
// the queue), and how long a client may leave us unacknowledged before its
// full queue counts as its own fault rather than a sender's.
constexpr int max_relayed_from_one = max_outgoing_reliable / 8;
constexpr double acknowledging_seconds = 2;
// Where a reliable message's item text starts: type, slot, nonce, sequence,
// item type. The decoder stops a text at a zero byte; file parts need them all.
constexpr int reliable_text_offset = 1 + 4 + 4 + 4 + 1;

// A length of 0 or less sends nothing. When server.send is set it takes the place of the socket,
// and its outcome is not looked at.
void send_bytes(const uint8_t *bytes, int n, const NetAddress &to)
{
    if (n <= 0)
        return;
    if (server.send) {
        server.send(bytes, n, to);
        return;
    }
    // A failed send is logged when the error has a name and is not tried again here; what must
    // arrive goes through queue_to_client instead.
    if (send_datagram(server.socket, bytes, n, to) < 0 && net_error_name()[0])
        server_log("sendto error (%.100s)", net_error_name());
}

void send_message(const Message &m, const NetAddress &to)
{
    uint8_t bytes[max_datagram];
    send_bytes(bytes, encode_server_message(m, bytes), to);
}

void send_text_message(int type, const char *text, const NetAddress &to)
{
    Message m{};
    m.type = type;
    m.text = text;
    send_message(m, to);
}

// Assigning a fresh ServerClient clears address, nonce, queues and any half-received file
// together. For a client that may already be in the race, server_remove_rider has to run first,
// while the slot still holds its data.
void free_client(int slot)
{
    ServerClient &c = server.clients[slot];
    c = ServerClient{};
}

// Moves the client to the current race as it sends: the slot's race id changes now, not when the
// client confirms. The message itself may be lost, and a repeated client info or restart message
// while joining makes it go out again.
void send_race(int slot)
{
    Message m{};
    m.type = sm_race;
    m.race = server.race_id;
    m.duration = race.duration_ticks;
    m.laps = race.extra_laps;
    m.start_tick = server.start_tick;
    memcpy(m.hash, server.hash, hash_bytes);
    m.text = server.track_dir;
    server.clients[slot].race = server.race_id;
    send_to_client(slot, m);
}

// Every rider who introduced himself: one still in an older race is being
// told of this one and will take part, so those placed now must know him.
bool in_roster(int s)
{
    const ServerClient &c = server.clients[s];
    return c.phase >= phase_joining && !c.info_text.empty();
}

void send_placed(int slot, uint32_t race_id)
{
    ServerClient &c = server.clients[slot];
    Message m{};
    m.type = sm_placed;
    m.race = race_id;
    // A start gate belongs to the current race, so an answer about an older one carries no_slot.
    m.index = race_id == server.race_id ? c.start_gate : no_slot;
    m.text = c.info_text;
    send_to_client(slot, m);
}

// Every rider of the roster above `after` (no_slot: all), in slot order;
// placed once nothing is left to tell.
void announce_riders(int slot, int after)
{
    // Each acknowledgement calls this again. With riders 2, 5 and 7 in the roster, the track
    // acknowledgement sends all three, one for 5 sends 7 again, and one for 7 finds nothing left
    // and places the client. Lost rider messages are made good by these repeats.
    ServerClient &c = server.clients[slot];
    // Acknowledgements repeat, so the flag keeps rider_joined_race(slot) to one call per
    // handshake; joining anew clears it.
    if (c.phase == phase_joining && !c.announced) {
        c.announced = true;
        rider_joined_race(slot);
    }
    int first = after == no_slot ? 0 : after + 1;
    bool any = false;
    for (int s = first; s < slot_count; s++) {
        if (s == slot || !in_roster(s))
            continue;
        Message m{};
        m.type = sm_rider_info;
        m.race = server.race_id;
        m.index = s;
        m.text = server.clients[s].info_text;
        send_to_client(slot, m);
        any = true;
    }
    if (any)
        return;
    // A repeated acknowledgement finds the client already placed, so it skips the greeting and the
    // commands and just gets the placed message again.
    if (c.phase == phase_joining) {
        c.phase = phase_placed;
        server_log("Client %d placed at start gate %d", slot, c.start_gate);
        // A restart clears announced but not greeted, so the greeting is not repeated there, while
        // the erode and rule commands are queued again for the new race.
        if (!c.greeted && !server.config.motd.empty())
            queue_to_client(slot, {item_text, 0, server.config.motd, {}, {}});
        c.greeted = true;
        if (server.config.erode > 0) {
            char line[64];
            // Race 7 with an erode setting of 2 gives "erode 7 2".
            snprintf(line, sizeof line, "erode %u %d", server.race_id, server.config.erode);
            queue_to_client(slot, {item_command, 0, line, {}, {}});
        }
        for (const std::string &line : race_rule_commands(server.config))
            queue_to_client(slot, {item_command, 0, line, {}, {}});
    }
    send_placed(slot, server.race_id);
}

// The address's slot expired unused a moment ago: its hellos wait.
bool cooling_down(const NetAddress &from)
{
    for (const auto &[address, until] : server.hello_cooldown)
        if (same_address(address, from) && server.clock < until)
            return true;
    return false;
}

int slots_of_host(const NetAddress &from)
{
    int n = 0;
    for (const ServerClient &c : server.clients)
        n += c.phase != phase_free && c.address.in.sin_addr.s_addr == from.in.sin_addr.s_addr;
    return n;
}

void send_welcome(int slot)
{
    const ServerClient &c = server.clients[slot];
    Message w{};
    w.type = sm_welcome, w.slot = static_cast<uint32_t>(slot), w.nonce = c.nonce, w.version = server_version;
    send_message(w, c.address);
}

// A hello from an address that holds a slot: true when it is answered here.
bool hello_from_known_address(int s, const Message &m, const NetAddress &from)
{
    ServerClient &c = server.clients[s];
    if (c.seed == m.seed) {
        if (charge_budget(&c.budget, budget_hello, server.clock) != budget_pass)
            return true;
        if (c.phase == phase_welcomed) {
            // Our welcome was lost: the client is still trying, not silent.
            c.last_heard = server.clock;
            send_welcome(s);
        }
        return true; // else a late copy of the first hello
    }
    if (c.phase >= phase_joining && server.clock - c.last_heard < takeover_silence_seconds) {
        peer_log(from, "Client %d at %s: a hello with another seed ignored while the rider is heard from", s,
                 address_text(from).c_str());
        return true;
    }
    peer_log(from, "Client %d at %s started again", s, address_text(from).c_str());
    server_remove_rider(s);
    free_client(s);
    return false;
}

void handle_hello(const Message &m, const NetAddress &from)
{
    if (m.version != static_cast<uint32_t>(protocol_version)) {
        send_text_message(sm_refused, "Server version does not match client version\n", from);
        return;
    }
    if (cooling_down(from))
        return;
    for (int s = 0; s < slot_count; s++)
        if (server.clients[s].phase != phase_free && same_address(server.clients[s].address, from) &&
            hello_from_known_address(s, m, from))
            return;
    if (slots_of_host(from) >= server.config.max_per_address) {
        peer_log(from, "%s holds %d slots already; hello refused", address_text(from).c_str(),
                 server.config.max_per_address);
        send_text_message(sm_refused, "Too many riders from your address\n", from);
        return;
    }
    int free_slot = -1;
    for (int s = 0; s < server.config.max_riders && free_slot < 0; s++)
        if (server.clients[s].phase == phase_free)
            free_slot = s;
    if (free_slot < 0) {
        Message full{};
        full.type = sm_full;
        send_message(full, from);
        return;
    }
    if (!server.config.password.empty() && !m.password_given) {
        send_text_message(sm_refused, "This server needs a password\n", from);
        return;
    }
    ServerClient &c = server.clients[free_slot];
    c = ServerClient{};
    c.phase = phase_welcomed;
    c.address = from;
    c.seed = m.seed;
    c.nonce = random_u32();
    c.last_heard = c.welcomed_at = server.clock;
    c.start_gate = no_slot;
    peer_log(from, "Client %d connected from %s", free_slot, address_text(from).c_str());
    send_welcome(free_slot);
}

void handle_client_info(int slot, const Message &m)
{
    ServerClient &c = server.clients[slot];
    if (c.phase != phase_welcomed) {
        if (c.phase == phase_joining)
            send_race(slot); // the race message was lost
        return;
    }
    uint8_t proof[4];
    password_proof(server.config.password, c.nonce, proof);
    if (memcmp(proof, m.proof, 4) != 0) {
        server_log("Client %d gave a wrong password", slot);
        send_text_message(sm_refused, "Wrong password\n", c.address);
        free_client(slot);
        return;
    }
    uint8_t digest[hash_bytes];
    fixed_files_digest(digest);
    if (memcmp(digest, m.fixed_digest, hash_bytes) != 0) {
        server_log("Client %d has other fixed files; refused", slot);
        send_text_message(sm_refused, "Fixed file mismatch\n", c.address);
        free_client(slot);
        return;
    }
    RiderInfo info;
    if (!parse_rider_info(m.text, &info) || !find_model(info.model.c_str()))
        info.model = default_bike;
    if (info.number.empty())
        info.number = std::to_string(slot + 1);
    info.number = unique_rider_number(slot, info.number);
    c.info = info;
    c.info_text = format_rider_info(info, max_datagram - 16);
    c.phase = phase_joining;
    c.announced = false;
    rider_joined_race(no_slot); // the start tick the race message carries is set now
    renew_race_roster();
    server_log("Client %d is %s, number %s, on %s", slot, info.name.c_str(), info.number.c_str(), info.model.c_str());
    send_race(slot);
}

// A file name the sender chose: plain letters, digits, dots and underscores,
// so that it stays inside the incoming folder.
bool safe_file_name(const std::string &name)
{
    // Refusing a leading dot rules out "." and ".."; a slash fails in the loop below.
    if (name.empty() || name.size() > max_file_name || name[0] == '.')
        return false;
    // The cast matters because isalnum is undefined for negative char values other than EOF.
    for (char ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_')
            return false;
    return true;
}

// A line for the rider's message line, from the server.
void tell_client(int slot, const std::string &text)
{
    queue_to_client(slot, {item_text, 0, text, {}, {}});
}

// The transfer is over: its buffer goes back at once, not when the rider leaves.
void end_file_transfer(ServerClient &c)
{
    c.receiving_file = false;
    std::string().swap(c.file_bytes);
}

// Stops a transfer: the sender's game stops sending parts on "senddenied".
void refuse_file(int slot, const std::string &why)
{
    ServerClient &c = server.clients[slot];
    peer_log(c.address, "Client %d: file refused: %s", slot, why.c_str());
    end_file_transfer(c);
    queue_to_client(slot, {item_command, 0, "senddenied", {}, {}});
    tell_client(slot, "File refused: " + why);
}

// Why a file of `bytes` more cannot be taken now, or empty when it can.
std::string file_quota_problem(const ServerClient &c, size_t bytes, bool one_more)
{
    const ServerConfig &k = server.config;
    char why[96] = "";
    if (bytes > max_received_file)
        snprintf(why, sizeof why, "a file has %zu MiB at most", max_received_file / mib);
    else if (one_more && c.files_kept >= k.files_per_rider)
        snprintf(why, sizeof why, "%d files per rider at most", k.files_per_rider);
    else if (one_more && server.files_kept >= k.files_total)
        snprintf(why, sizeof why, "the server takes no more files");
    else if (c.file_bytes_kept + bytes > static_cast<size_t>(k.file_mib_per_rider) * mib)
        snprintf(why, sizeof why, "%d MiB per rider at most", k.file_mib_per_rider);
    else if (server.file_bytes_kept + bytes > static_cast<size_t>(k.file_mib_total) * mib)
        snprintf(why, sizeof why, "the server takes no more files");
    return why;
}

void store_received_file(int slot, const std::string &name)
{
    ServerClient &c = server.clients[slot];
    if (!safe_file_name(name)) {
        peer_log(c.address, "Client %d sent a file named \"%s\"; not kept", slot, safe_text(name, 100).c_str());
        end_file_transfer(c);
        return;
    }
    std::string problem = file_quota_problem(c, c.file_bytes.size(), true);
    if (!problem.empty()) {
        refuse_file(slot, problem);
        return;
    }
    std::string path = server_results_path();
    path = path.substr(0, path.rfind('/') + 1) + "incoming/";
    make_directories(path.c_str());
    path += name;
    // Whole or not at all: a partial file beside it, synced, renamed over.
    errno = 0;
    if (write_whole_file(path.c_str(), c.file_bytes.data(), c.file_bytes.size())) {
        c.files_kept++;
        c.file_bytes_kept += c.file_bytes.size();
        server.files_kept++;
        server.file_bytes_kept += c.file_bytes.size();
        peer_log(c.address, "Client %d sent %s (%zu bytes)", slot, path.c_str(), c.file_bytes.size());
    } else {
        server_log("Can't write %s (%s); the file from client %d is not kept", path.c_str(),
                   errno ? strerror(errno) : "write failed", slot);
        tell_client(slot, "File not kept: the server could not write it");
    }
    end_file_transfer(c);
}

// Text commands: only the file transfer is understood.
void handle_command(int slot, const std::string &text)
{
    ServerClient &c = server.clients[slot];
    const std::string part = "sendpart -";
    if (text.rfind(part, 0) == 0) {
        if (!c.receiving_file)
            return;
        size_t bytes = c.file_bytes.size() + text.size() - part.size();
        std::string problem = file_quota_problem(c, bytes, false);
        if (!problem.empty()) {
            refuse_file(slot, problem);
            return;
        }
        c.file_bytes.append(text, part.size(), std::string::npos);
        return;
    }
    std::string line = safe_text(text, chat_bytes);
    peer_log(c.address, "Client %d command \"%s\"", slot, line.c_str());
    if (line == "sendfile") {
        end_file_transfer(c);
        std::string problem = file_quota_problem(c, 0, true);
        if (!server.config.accept_files) {
            queue_to_client(slot, {item_command, 0, "senddenied", {}, {}});
        } else if (!problem.empty()) {
            refuse_file(slot, problem);
        } else {
            c.receiving_file = true;
            queue_to_client(slot, {item_command, 0, "sendready", {}, {}});
        }
    } else if (line.rfind("namefile ", 0) == 0 && c.receiving_file) {
        store_received_file(slot, line.substr(9));
    }
}

// An item over its sender's budget is dropped; the sender hears of it once
// in a while, and one that keeps flooding is dropped. False when the item
// is not to be handled.
bool within_budget(int slot, int kind)
{
    ServerClient &c = server.clients[slot];
    BudgetVerdict v = charge_budget(&c.budget, kind, server.clock);
    if (v == budget_pass)
        return true;
    const char *what = budget_rule(kind).what;
    if (v == budget_expel) {
        peer_log(c.address, "Client %d floods the server with %s; dropping it", slot, what);
        send_text_message(sm_refused, "Dropped: too many items too fast\n", c.address);
        server_remove_rider(slot);
        free_client(slot);
        return false;
    }
    if (time_to_tell(&c.budget, server.clock)) {
        peer_log(c.address, "Client %d sends %s too fast; dropping some", slot, what);
        tell_client(slot, std::string("Too many ") + what + " too fast: some were dropped");
    }
    if (kind == budget_file_part && c.receiving_file)
        refuse_file(slot, "parts came too fast"); // a part left out would spoil the file
    return false;
}

// A rider's item to client `to`. One that may be left out (chat) is, when
// that client holds its share of the sender's items already: it falls
// behind, and its queue must not fill with one sender's lines.
void relay_from(int to, int from, const ReliableItem &item, bool may_leave_out)
{
    ServerClient &r = server.clients[to];
    if (may_leave_out && from != to && r.relayed_from[from] >= max_relayed_from_one)
        return;
    uint32_t sequence = r.out.next_sequence;
    queue_to_client(to, item);
    if (from != to && r.phase != phase_free && r.out.next_sequence != sequence) {
        r.relayed.push_back({sequence, static_cast<uint8_t>(from)});
        r.relayed_from[from]++;
    }
}

// False when the sender's items fill the queues of most of the riders who
// keep up: its items are then not fanned out at all. One rider behind is
// his own trouble (his queue fills and he is dropped for it), and one that
// stopped acknowledging does not count, or he could hold back the sender.
bool fan_out_room(int from)
{
    int keeping_up = 0, filled = 0;
    for (int s = 0; s < slot_count; s++) {
        const ServerClient &r = server.clients[s];
        if (s == from || r.phase < phase_placed || r.race != server.race_id)
            continue;
        if (!r.out.packets.empty() && server.clock - r.last_ack >= acknowledging_seconds)
            continue;
        keeping_up++;
        filled += r.relayed_from[from] >= max_relayed_from_one;
    }
    return filled * 2 <= keeping_up;
}

// Our packet `sequence` reached the client: its sender's share shrinks.
void relayed_acknowledged(ServerClient &c, uint32_t sequence)
{
    c.last_ack = server.clock;
    auto at = std::lower_bound(c.relayed.begin(), c.relayed.end(), sequence,
                               [](const auto &e, uint32_t s) { return static_cast<int32_t>(e.first - s) < 0; });
    if (at == c.relayed.end() || at->first != sequence)
        return;
    c.relayed_from[at->second]--;
    c.relayed.erase(at);
}

void handle_reliable_item(int slot, const ReliableItem &item)
{
    ServerClient &c = server.clients[slot];
    switch (item.type) {
    case item_rider_info: {
        if (!within_budget(slot, budget_command))
            break;
        RiderInfo info;
        if (parse_rider_info(item.text, &info) && find_model(info.model.c_str())) {
            info.number = unique_rider_number(slot, info.number);
            c.info = info;
            c.info_text = format_rider_info(info, max_datagram - 16);
            peer_log(c.address, "Client %d is now %s, number %s, on %s", slot, info.name.c_str(), info.number.c_str(),
                     info.model.c_str());
        }
        break;
    }
    case item_gates:
        if (item.race != server.race_id || item.passages.size() != 1)
            break;
        judge_gate_passage(slot, item); // taken ones are relayed to the race
        break;
    case item_text: {
        std::string line = safe_text(item.text, chat_bytes);
        if (line.empty() || !within_budget(slot, budget_chat))
            break;
        std::string who = c.info.name.empty() ? c.info.number : c.info.name;
        ReliableItem chat{item_text, 0, who + ": " + line, {}, {}};
        server_log("Chat %s", chat.text.c_str());
        // Chat is not bound to a race: riders still moving into a renewed
        // race read it too. One who falls behind misses the line.
        for (int s = 0; s < slot_count; s++)
            if (server.clients[s].phase >= phase_joining)
                relay_from(s, slot, chat, true);
        break;
    }
    case item_command:
        if (within_budget(slot, item.text.rfind("sendpart -", 0) == 0 ? budget_file_part : budget_command))
            handle_command(slot, item.text);
        break;
    case item_erosion:
        // Back to every rider, the sender too: ruts are dug when they come back.
        // Once the results are in, the ground is final and compared. A packet
        // goes to everybody or to nobody, or the grounds would part.
        if (item.race == server.race_id && server.config.erode > 0 && server.phase == race_running &&
            within_budget(slot, budget_erosion) && fan_out_room(slot)) {
            queue_to_race(item, no_slot, slot);
            record_ruts(item.erosion);
        }
        break;
    }
}

void handle_state(int slot, const Message &m)
{
    ServerClient &c = server.clients[slot];
    // Only the ready message, with the client's track hash, lets a rider race.
    if (m.race != server.race_id || c.race != server.race_id || c.phase < phase_racing)
        return;
    if (m.server_tick <= server.tick) {
        c.seen_server_tick = std::max(c.seen_server_tick, m.server_tick);
        c.ping = std::min(server.tick - c.seen_server_tick, 0xffff);
    }
    if (c.has_state && m.echo <= c.state_tick)
        return;
    c.has_state = true;
    c.state_tick = m.echo;
    c.state = m.state;
    c.echo = m.echo == 0 ? 1 : m.echo;
    race_state_arrived(slot);
}

// A rider placed in the race asks to start it again: it happens once every
// rider of the race asked.
void ask_restart(int slot)
{
    ServerClient &c = server.clients[slot];
    if (c.restart_asked)
        return;
    c.restart_asked = true;
    server_log("Client %d asks for a restart", slot);
    // The asker's own flag is already set, so a lone rider restarts at once. Clients still
    // joining, or still in an older race, don't hold the others up.
    for (const ServerClient &o : server.clients)
        if (o.phase >= phase_placed && o.race == server.race_id && !o.restart_asked)
            return;
    server_log("Every rider asked: the race starts again");
    open_next_race();
}

// The rider's own track must be ours: a client that skipped its own check
// would otherwise ride other ground and pass gates we never see.
void take_ready(int slot, const Message &m)
{
    ServerClient &c = server.clients[slot];
    if (memcmp(m.hash, server.hash, hash_bytes) == 0) {
        c.phase = phase_racing;
        return;
    }
    char line[200];
    snprintf(line, sizeof line, "Client track modified - does not match server's track (%.100s)\n",
             server.track_dir.c_str());
    server_log("Client %d has another track; refused", slot);
    send_text_message(sm_refused, line, c.address);
    server_remove_rider(slot);
    free_client(slot);
}

void handle_client_message(const Message &m, const NetAddress &from)
{
    int slot = static_cast<int>(m.slot);
    ServerClient &c = server.clients[slot];
    if (c.phase == phase_free || !same_address(c.address, from) || c.nonce != m.nonce)
        return; // not this slot's client: a stale or forged message
    c.last_heard = server.clock;
    switch (m.type) {
    case cm_client_info:
        handle_client_info(slot, m);
        break;
    case cm_track_ack:
        if (c.phase < phase_joining)
            break;
        if (m.race == server.race_id && c.race == server.race_id)
            announce_riders(slot, no_slot);
        else
            send_placed(slot, m.race); // an old race: finish its handshake, a restart follows
        break;
    case cm_bike_ack:
        if (c.phase < phase_joining)
            break;
        if (m.race == server.race_id && c.race == server.race_id)
            announce_riders(slot, m.index);
        else
            send_placed(slot, m.race);
        break;
    case cm_ready:
        if (m.race == server.race_id && c.phase == phase_placed)
            take_ready(slot, m);
        break;
    case cm_state:
        handle_state(slot, m);
        break;
    case cm_restart:
        if (m.race == server.race_id && c.race == server.race_id && c.phase >= phase_placed) {
            ask_restart(slot);
        } else if (m.race == server.race_id && c.phase >= phase_joining && c.race != server.race_id) {
            c.phase = phase_joining;
            c.announced = false;
            c.start_gate = no_slot;
            rider_joined_race(no_slot);
            send_race(slot);
        } else if (m.race == server.race_id && c.phase == phase_joining) {
            send_race(slot);
        }
        break;
    case cm_disconnect:
        server_log("Client %d disconnected", slot);
        send_text_message(sm_disconnected, "", from);
        server_remove_rider(slot);
        free_client(slot);
        break;
    case cm_reliable: {
        std::vector<ReliableItem> ready;
        if (c.phase >= phase_joining && !receive_reliable(&c.in, m.sequence, m.item, &ready))
            break; // not kept: it comes again
        Message ack{};
        ack.type = sm_acknowledge;
        ack.sequence = m.sequence;
        send_message(ack, from);
        for (const ReliableItem &item : ready) { // none before the rider joins
            handle_reliable_item(slot, item);
            if (c.phase == phase_free)
                break; // dropped for flooding
        }
        break;
    }
    case cm_acknowledge:
        acknowledge_reliable(&c.out, m.sequence);
        relayed_acknowledged(c, m.sequence);
        break;
    }
}

void send_states(int slot)
{
    ServerClient &c = server.clients[slot];
    Message m{};
    m.type = sm_states;
    m.race = server.race_id;
    m.server_tick = server.tick;
    m.echo = c.echo;
    c.echo = 0;
    bool sent = false;
    for (int s = 0; s < slot_count; s++) {
        const ServerClient &o = server.clients[s];
        if (s == slot || o.phase != phase_racing || !o.has_state || o.race != server.race_id)
            continue;
        if (rider_set_aside(s))
            continue; // the riders' race rules stop waiting for him as the server's did
        m.entries.push_back({s, o.ping, o.state_tick, o.state});
        if (static_cast<int>(m.entries.size()) == max_state_entries) {
            send_to_client(slot, m);
            m.entries.clear();
            m.echo = 0;
            sent = true;
        }
    }
    if (!m.entries.empty() || !sent)
        send_to_client(slot, m);
}

// Sends items for the first time as well as again: queue_to_client just stores them, so they leave
// with the next server_advance.
void resend_reliable(int slot)
{
    ServerClient &c = server.clients[slot];
    for (const PendingItem *p : due_reliable(&c.out, server.clock, reliable_window_packets)) {
        Message m{};
        m.type = sm_reliable;
        m.sequence = p->sequence;
        m.item = p->item;
        send_to_client(slot, m);
    }
}

void drop_silent(int slot)
{
    ServerClient &c = server.clients[slot];
    double limit = c.phase == phase_welcomed ? server.config.hello_timeout : server.config.timeout;
    if (c.phase == phase_welcomed && server.clock - c.welcomed_at > handshake_seconds) {
        peer_log(c.address, "Client %d at %s never finished its handshake", slot, address_text(c.address).c_str());
        server.hello_cooldown.push_back({c.address, server.clock + hello_cooldown_seconds});
        free_client(slot);
        return;
    }
    if (c.phase == phase_free || server.clock - c.last_heard <= limit)
        return;
    peer_log(c.address, "Client %d timed out", slot);
    send_text_message(sm_disconnected, "", c.address);
    server_remove_rider(slot);
    free_client(slot);
}
} // namespace

// Builds a line for each rule that is set. A negative bias or scale means not set, so 0 is a real
// value and is sent: a bias of 2.5 gives "off_course_bias 2.500000", and knockout ticks 300 and
// 600 give "knockout 300 600".
std::vector<std::string> race_rule_commands(const ServerConfig &c)
{
    std::vector<std::string> lines;
    char line[64];
    if (c.no_arcade)
        lines.push_back("no_arcade");
    if (c.off_course_bias >= 0) {
        snprintf(line, sizeof line, "off_course_bias %f", c.off_course_bias);
        lines.push_back(line);
    }
    if (c.off_course_scale >= 0) {
        snprintf(line, sizeof line, "off_course_scale %f", c.off_course_scale);
        lines.push_back(line);
    }
    if (!c.knockout.empty()) {
        std::string k = "knockout";
        for (int ticks : c.knockout)
            k += " " + std::to_string(ticks);
        lines.push_back(k);
    }
    return lines;
}

void server_log(const char *format, ...)
{
    if (server.quiet)
        return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm t;
    // Times are in UTC, whatever the machine's time zone.
    gmtime_r(&now.tv_sec, &t);
    // The last field is hundredths of a second: 250000000 ns gives 25.
    fprintf(stdout, "[%02d:%02d:%02d.%02d] ", t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(now.tv_nsec / 10000000));
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
    // Flushed line by line, so the log is current even when stdout is a file or pipe, which would
    // otherwise be buffered.
    fflush(stdout);
}

uint32_t random_u32()
{
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) != sizeof v) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        v = static_cast<uint32_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint32_t>(now.tv_sec);
    }
    return v;
}

void send_to_client(int slot, const Message &m)
{
    send_message(m, server.clients[slot].address);
}

void queue_to_client(int slot, const ReliableItem &item)
{
    if (server.clients[slot].phase == phase_free)
        return; // dropped a moment ago
    if (!queue_reliable(&server.clients[slot].out, item)) {
        server_log("Client %d does not acknowledge; dropping it", slot);
        send_text_message(sm_disconnected, "", server.clients[slot].address);
        server_remove_rider(slot);
        free_client(slot);
    }
}

void queue_to_race(const ReliableItem &item, int except, int from)
{
    if (from == no_slot)
        from = except;
    for (int s = 0; s < slot_count; s++) {
        const ServerClient &c = server.clients[s];
        if (s == except || c.phase < phase_placed || c.race != server.race_id)
            continue;
        if (from == no_slot)
            queue_to_client(s, item);
        else
            relay_from(s, from, item, false);
    }
}

size_t file_buffer_bytes()
{
    size_t n = 0;
    for (const ServerClient &c : server.clients)
        n += c.file_bytes.capacity() - std::string().capacity(); // the room inside the string is no buffer
    return n;
}

void server_receive(const uint8_t *bytes, int length, const NetAddress &from)
{
    Message m;
    if (!decode_client_message(bytes, length, &m))
        return;
    // Commands carry file parts: the text is every byte after the item type.
    if (m.type == cm_reliable && m.item.type == item_command && length > reliable_text_offset)
        m.item.text.assign(reinterpret_cast<const char *>(bytes) + reliable_text_offset,
                           static_cast<size_t>(length - reliable_text_offset));
    if (m.type == cm_hello)
        handle_hello(m, from);
    else
        handle_client_message(m, from);
}

void server_advance(double now)
{
    server.clock = now;
    int due = static_cast<int>(now * 128);
    while (server.tick < due) {
        server.tick++;
        race.tick = server.tick;
        server_race_tick();
        if (server.tick % 4 != 0)
            continue;
        for (int s = 0; s < slot_count; s++)
            if (server.clients[s].phase == phase_racing && server.clients[s].race == server.race_id)
                send_states(s);
    }
    bool second = now - server.last_second >= 1;
    if (second) {
        server.last_second = now;
        flush_peer_log(now);
        std::erase_if(server.hello_cooldown, [now](const auto &e) { return now >= e.second; });
    }
    for (int s = 0; s < slot_count; s++) {
        ServerClient &c = server.clients[s];
        if (c.phase == phase_free)
            continue;
        resend_reliable(s);
        // A client still in an older race is told of the new one every second;
        // one that was joining the older race finishes its handshake with the
        // placed message and then hears this, or it would wait for states forever.
        if (second && c.phase >= phase_joining && c.race != server.race_id) {
            Message r{};
            r.type = sm_restart;
            r.race = server.race_id;
            send_to_client(s, r);
        }
        drop_silent(s);
    }
}

// Empties the socket before advancing, so states that have just arrived can go out with this
// step's ticks. The handlers therefore still see server.clock and server.tick from the step
// before.
void server_step(double now)
{
    uint8_t buffer[max_datagram + 1];
    NetAddress from;
    int n;
    while ((n = receive_message(&server.link, server.socket, now, buffer, &from)) >= 0)
        server_receive(buffer, n, from);
    server_advance(now);
}

bool open_server_socket()
{
    server.socket = open_bound_socket(server.config.port);
    if (server.socket < 0) {
        server_log("Can't open port %d (%s)", server.config.port, net_error_name());
        return false;
    }
    // The lag and loss settings act on the link that receive_message reads through; send_bytes
    // doesn't use it, so they touch incoming datagrams alone.
    server.link.lag = server.config.fake_lag;
    server.link.loss = server.config.fake_loss;
    server_log("Listening on UDP port %d", server.config.port);
    return true;
}
