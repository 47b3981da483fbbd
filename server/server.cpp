// The server's side of the protocol: who may talk to it, the handshake that
// brings a client into the current race, and the relaying of states and
// reliable items. Every datagram is decoded by the shared codec first; a
// message naming a slot counts only from that slot's address and nonce.
#include "server/server.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/random.h>
#include <time.h>

#include "core/datafile_stream.h"
#include "core/setup.h"
#include "race/race.h"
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
// 4 shifted by 20 is 4194304 bytes.
constexpr size_t max_received_file = 4u << 20;
constexpr size_t max_file_name = 64;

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

// Looks for the sender's own slot and for the lowest free one in a single pass. The pass can't
// stop at the first free slot, because the sender may already hold a higher one. The same address
// with the same seed is a repeated hello; with another seed the client has started over, and its
// old slot is given up first.
void handle_hello(const Message &m, const NetAddress &from)
{
    if (m.version != static_cast<uint32_t>(protocol_version)) {
        send_text_message(sm_refused, "Client version does not match server version\n", from);
        return;
    }
    int free_slot = -1;
    for (int s = 0; s < slot_count; s++) {
        ServerClient &c = server.clients[s];
        if (c.phase != phase_free && same_address(c.address, from)) {
            if (c.seed == m.seed && c.phase == phase_welcomed) {
                // Our welcome was lost: the client is still trying, not silent.
                c.last_heard = server.clock;
                // The stored nonce goes out again. A new one would make an answer to the first
                // welcome, perhaps already on its way, fail the nonce check.
                Message w{};
                w.type = sm_welcome, w.slot = static_cast<uint32_t>(s), w.nonce = c.nonce, w.version = server_version;
                send_message(w, from);
                return;
            }
            if (c.seed == m.seed)
                return; // a late copy of the first hello
            server_log("Client %d at %s started again", s, address_text(from).c_str());
            server_remove_rider(s);
            free_client(s);
        }
        // Standing after the removal above, this can pick the slot just freed. Slots from
        // max_riders up are not handed out: with a limit of 8, new clients get 0 to 7.
        if (c.phase == phase_free && free_slot < 0 && s < server.config.max_riders)
            free_slot = s;
    }
    if (free_slot < 0) {
        Message full{};
        full.type = sm_full;
        send_message(full, from);
        return;
    }
    // At this point it is known just whether a password was given. The proof depends on the nonce,
    // so handle_client_info checks it after the welcome.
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
    // The silence is counted from now; without this, drop_silent would measure from the default
    // value and could drop the client at once.
    c.last_heard = server.clock;
    c.start_gate = no_slot;
    server_log("Client %d connected from %s", free_slot, address_text(from).c_str());
    Message w{};
    w.type = sm_welcome, w.slot = static_cast<uint32_t>(free_slot), w.nonce = c.nonce, w.version = server_version;
    send_message(w, from);
}

// Takes the client from welcomed to joining: checks the password, settles the rider's details,
// then tells him of the race. It takes effect once per connection; later copies at most repeat the
// race message.
void handle_client_info(int slot, const Message &m)
{
    ServerClient &c = server.clients[slot];
    if (c.phase != phase_welcomed) {
        if (c.phase == phase_joining)
            send_race(slot); // the race message was lost
        return;
    }
    uint8_t proof[4];
    // The expected four bytes come from the configured password and the nonce this client got in
    // its welcome.
    password_proof(server.config.password, c.nonce, proof);
    if (memcmp(proof, m.proof, 4) != 0) {
        server_log("Client %d gave a wrong password", slot);
        send_text_message(sm_refused, "Wrong password\n", c.address);
        // The client is still in phase_welcomed and rider_joined_race has not run for it, so
        // clearing the slot is enough.
        free_client(slot);
        return;
    }
    RiderInfo info;
    // Unreadable details or an unknown model don't turn the rider away; he gets the default bike.
    if (!parse_rider_info(m.text, &info) || !find_model(info.model.c_str()))
        info.model = default_bike;
    // Slot 0 becomes number 1.
    if (info.number.empty())
        info.number = std::to_string(slot + 1);
    c.info = info;
    // The text passed on to others is formatted anew from the parsed details, not copied from the
    // client, and leaves 16 bytes of a datagram for the other fields.
    c.info_text = format_rider_info(info, max_datagram - 16);
    // With info_text filled, this phase makes in_roster true, so other clients are told of the
    // rider from now on, before he is placed himself.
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

void store_received_file(int slot, const std::string &name)
{
    ServerClient &c = server.clients[slot];
    // Cleared first, so one accepted sendfile allows one namefile, whether or not the file is
    // kept.
    c.receiving_file = false;
    if (!safe_file_name(name)) {
        server_log("Client %d sent a file named \"%s\"; not kept", slot, safe_text(name, 100).c_str());
        return;
    }
    std::string path = server_results_path();
    // The folder stands beside the results file: "/srv/results.txt" gives "/srv/incoming/".
    // Without a slash rfind returns npos, adding 1 wraps to 0, and the path is plain "incoming/".
    path = path.substr(0, path.rfind('/') + 1) + "incoming/";
    make_directories(path.c_str());
    path += name;
    // Opening with "wb" replaces an earlier file of the same name.
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(c.file_bytes.data(), 1, c.file_bytes.size(), f) == c.file_bytes.size();
    // Buffered bytes may fail to reach the disk until the close, so a failed fclose counts as a
    // failed write. An empty file passes, since 0 bytes written equals 0 wanted.
    if (f && fclose(f) != 0)
        ok = false;
    if (ok)
        server_log("Client %d sent %s (%zu bytes)", slot, path.c_str(), c.file_bytes.size());
    else
        server_log("Can't write %s", path.c_str());
    c.file_bytes.clear();
}

// Text commands: only the file transfer is understood.
void handle_command(int slot, const std::string &text)
{
    ServerClient &c = server.clients[slot];
    const std::string part = "sendpart -";
    // File parts are taken before the text goes through safe_text and the log, so their bytes are
    // stored as they came.
    if (text.rfind(part, 0) == 0) {
        if (!c.receiving_file)
            return;
        // Skips the ten characters of the prefix: "sendpart -abc" adds "abc".
        c.file_bytes.append(text, part.size(), std::string::npos);
        // Checked after appending, so the last part may pass the limit before all is dropped.
        // Parts that still follow are ignored because receiving_file is false.
        if (c.file_bytes.size() > max_received_file) {
            server_log("Client %d sent a file over %zu bytes; dropped", slot, max_received_file);
            c.receiving_file = false;
            c.file_bytes.clear();
        }
        return;
    }
    std::string line = safe_text(text, chat_bytes);
    server_log("Client %d command \"%s\"", slot, line.c_str());
    if (line == "sendfile") {
        bool accept = server.config.accept_files;
        c.receiving_file = accept;
        // A new sendfile starts over and throws away the bytes of an unfinished transfer.
        c.file_bytes.clear();
        queue_to_client(slot, {item_command, 0, accept ? "sendready" : "senddenied", {}, {}});
    } else if (line.rfind("namefile ", 0) == 0 && c.receiving_file) {
        // The name comes after the parts and ends the transfer; 9 is the length of "namefile "
        // with its space.
        store_received_file(slot, line.substr(9));
    }
}

void handle_reliable_item(int slot, const ReliableItem &item)
{
    ServerClient &c = server.clients[slot];
    switch (item.type) {
    case item_rider_info: {
        RiderInfo info;
        // Stricter than the first introduction: unreadable details or an unknown model leave the
        // old ones in place. Nothing is relayed here; the new text goes out with later rider and
        // placed messages.
        if (parse_rider_info(item.text, &info) && find_model(info.model.c_str())) {
            c.info = info;
            c.info_text = format_rider_info(info, max_datagram - 16);
            server_log("Client %d is now %s, number %s, on %s", slot, info.name.c_str(), info.number.c_str(),
                       info.model.c_str());
        }
        break;
    }
    case item_gates:
        // A passage from an older race has no meaning in this one, and exactly one passage per
        // item is accepted.
        if (item.race != server.race_id || item.passages.size() != 1)
            break;
        if (server_gate_passage(slot, item.passages[0].position, item.passages[0].time)) {
            // The relayed passage carries the slot the message came from, not one read out of the
            // item, so a client can't report gates for another rider.
            ReliableItem relay{
                item_gates, server.race_id, "", {{slot, item.passages[0].position, item.passages[0].time}}, {}};
            queue_to_race(relay, slot);
        } else {
            // Worth a line: a rider whose passages are not believed never finishes.
            server_log("Client %d: gate passage %d at tick %d not taken (tick %d)", slot, item.passages[0].position,
                       item.passages[0].time, server.tick);
        }
        break;
    case item_text: {
        std::string line = safe_text(item.text, chat_bytes);
        if (line.empty())
            break;
        std::string who = c.info.name.empty() ? c.info.number : c.info.name;
        ReliableItem chat{item_text, 0, who + ": " + line, {}, {}};
        server_log("Chat %s", chat.text.c_str());
        // Chat is not bound to a race: riders still moving into a renewed
        // race read it too.
        for (int s = 0; s < slot_count; s++)
            if (server.clients[s].phase >= phase_joining)
                queue_to_client(s, chat);
        break;
    }
    case item_command:
        handle_command(slot, item.text);
        break;
    case item_erosion:
        // Back to every rider, the sender too: ruts are dug when they come back.
        // Once the results are in, the ground is final and compared.
        if (item.race == server.race_id && server.config.erode > 0 && server.phase == race_running) {
            // no_slot as the exception matches no client, so the sender is included.
            queue_to_race(item, no_slot);
            record_ruts(item.erosion);
        }
        break;
    }
}

void handle_state(int slot, const Message &m)
{
    ServerClient &c = server.clients[slot];
    // The message and the slot must both belong to the current race: a late state may name the old
    // race, and a client may not have been moved to the new one yet.
    if (m.race != server.race_id || c.race != server.race_id || c.phase < phase_placed)
        return;
    // A first state starts the racing phase as cm_ready does, so a lost ready message doesn't hold
    // the rider back.
    c.phase = phase_racing;
    // Ping is counted in ticks: at server tick 1000, a client that last saw 980 has 20, about 156
    // ms at 128 ticks a second. The maximum keeps a late datagram from taking the seen tick back,
    // and a tick ahead of the server is ignored.
    if (m.server_tick <= server.tick) {
        c.seen_server_tick = std::max(c.seen_server_tick, m.server_tick);
        c.ping = std::min(server.tick - c.seen_server_tick, 0xffff);
    }
    // Datagrams may arrive twice or out of order, so a state no newer than the stored one is
    // dropped, though it has already counted for phase and ping. The first state is taken whatever
    // its tick.
    if (c.has_state && m.echo <= c.state_tick)
        return;
    c.has_state = true;
    c.state_tick = m.echo;
    c.state = m.state;
    // In send_states 0 stands for nothing to echo, so a state of tick 0 is echoed as 1.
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

void handle_client_message(const Message &m, const NetAddress &from)
{
    int slot = static_cast<int>(m.slot);
    ServerClient &c = server.clients[slot];
    if (c.phase == phase_free || !same_address(c.address, from) || c.nonce != m.nonce)
        return; // not this slot's client: a stale or forged message
    // Set after the checks above, so datagrams that fail them can't keep a slot from timing out;
    // past them, a message of whatever type counts as a sign of life.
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
        // A ready message that comes while the client is still joining is ignored; the race starts
        // for it once it has been placed.
        if (m.race == server.race_id && c.phase == phase_placed)
            c.phase = phase_racing;
        break;
    case cm_state:
        handle_state(slot, m);
        break;
    case cm_restart:
        // One message has three meanings, told apart by race and phase: a rider in the race asks
        // to run it again, a client in an older race agrees to move to this one, or a client
        // already moved but still joining needs the race message again.
        if (m.race == server.race_id && c.race == server.race_id && c.phase >= phase_placed) {
            ask_restart(slot);
        } else if (m.race == server.race_id && c.phase >= phase_joining && c.race != server.race_id) {
            // Joining starts afresh, so the old gate and the announced flag go. send_race then
            // sets the slot's race id, which sends a repeat of this message to the next branch
            // instead of resetting the client again.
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
        // Before the client has joined, receive_reliable isn't called and ready stays empty, yet
        // the acknowledgement below still goes out, so the client can stop repeating the item.
        if (c.phase >= phase_joining && !receive_reliable(&c.in, m.sequence, m.item, &ready))
            break; // not kept: it comes again
        Message ack{};
        ack.type = sm_acknowledge;
        ack.sequence = m.sequence;
        send_message(ack, from);
        for (const ReliableItem &item : ready) // none before the rider joins
            handle_reliable_item(slot, item);
        break;
    }
    case cm_acknowledge:
        acknowledge_reliable(&c.out, m.sequence);
        break;
    }
}

// Sends the other racing riders' newest states, split over several messages when they don't fit.
// Were the limit 8, ten riders would go as 8 and 2, and eight as one message. With nobody else
// racing an empty message still goes out, as it carries the server tick and the echo.
void send_states(int slot)
{
    ServerClient &c = server.clients[slot];
    Message m{};
    m.type = sm_states;
    m.race = server.race_id;
    m.server_tick = server.tick;
    m.echo = c.echo;
    // Each accepted state is echoed in one message: the value is cleared here, and in the message
    // itself once a full one has gone.
    c.echo = 0;
    bool sent = false;
    for (int s = 0; s < slot_count; s++) {
        const ServerClient &o = server.clients[s];
        if (s == slot || o.phase != phase_racing || !o.has_state || o.race != server.race_id)
            continue;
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
    // A client that has been welcomed but hasn't introduced itself holds a slot, so it has a limit
    // of its own. A silence of exactly the limit is still allowed.
    double limit = c.phase == phase_welcomed ? server.config.hello_timeout : server.config.timeout;
    if (c.phase == phase_free || server.clock - c.last_heard <= limit)
        return;
    server_log("Client %d timed out", slot);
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

// May free the slot: when the queue won't take the item, the client is dropped on the spot. After
// a call, a reference to that client may show a cleared record.
void queue_to_client(int slot, const ReliableItem &item)
{
    if (!queue_reliable(&server.clients[slot].out, item)) {
        server_log("Client %d does not acknowledge; dropping it", slot);
        send_text_message(sm_disconnected, "", server.clients[slot].address);
        server_remove_rider(slot);
        free_client(slot);
    }
}

void queue_to_race(const ReliableItem &item, int except)
{
    for (int s = 0; s < slot_count; s++) {
        const ServerClient &c = server.clients[s];
        // Phase and race are read afresh for each slot. Clients still joining are left out, as
        // they aren't placed in the race yet.
        if (s != except && c.phase >= phase_placed && c.race == server.race_id)
            queue_to_client(s, item);
    }
}

void server_receive(const uint8_t *bytes, int length, const NetAddress &from)
{
    Message m;
    if (!decode_client_message(bytes, length, &m))
        return;
    // A hello is the one message without a slot and nonce to check, since the welcome is what
    // hands them out. What can't be decoded is dropped without an answer.
    if (m.type == cm_hello)
        handle_hello(m, from);
    else
        handle_client_message(m, from);
}

void server_advance(double now)
{
    server.clock = now;
    // At 2.5 seconds tick 320 is due. After a late call the missed ticks run one by one, so the
    // race rules see each tick number.
    int due = static_cast<int>(now * 128);
    while (server.tick < due) {
        server.tick++;
        race.tick = server.tick;
        server_race_tick();
        // States go out on every fourth tick, 32 times a second.
        if (server.tick % 4 != 0)
            continue;
        for (int s = 0; s < slot_count; s++)
            if (server.clients[s].phase == phase_racing && server.clients[s].race == server.race_id)
                send_states(s);
    }
    bool second = now - server.last_second >= 1;
    // Counted from this call and not from a fixed grid, so reminders are at least a second apart.
    if (second)
        server.last_second = now;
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
