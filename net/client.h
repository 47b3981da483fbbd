// The client's connection to a race server: it introduces itself, learns
// the race (track, length, start, the other riders), acknowledges each step,
// then every fourth tick sends its rider's state and takes everybody's
// states into the histories that pose the remote riders. Events that must
// not be lost travel as reliable items. network_step runs once per tick,
// before the race tick.
//
// Only the server's address is listened to; everything received goes
// through the shared codec's checks first. One global record; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/protocol.h"
#include "net/reliable.h"
#include "net/transport.h"

enum ConnectionState {
    conn_hello = 0,
    conn_introduced = 3,
    conn_track_known = 5,
    conn_riders_arriving = 7,
    conn_placed = 9,
    conn_racing = 11,
    conn_restart = 14,
    conn_leaving = 15,
};

// A server that sent nothing for this long is given up on.
inline constexpr double server_silence_seconds = 15;
// Leaving keeps saying so once a second for this long, then closes.
inline constexpr double leaving_seconds = 5;
inline constexpr double handshake_repeat_seconds = 1;

struct RemoteRider {
    bool known; // rider info received for this race
    RiderInfo info;
    int last_state_tick; // -1: none yet
    int ping;            // ticks
};

// What the connection needs from the program it runs in.
struct ClientHooks {
    std::function<void(const std::string &line)> show; // a player-visible message
    // The connection gave up (refused, no answer, checks failed): the line
    // says why. Unset, it is shown like any other message.
    std::function<void(const std::string &line)> failed;
    std::function<double()> now;           // the game clock, seconds
    std::function<RiderInfo()> local_info; // the player's bike, number and name
    // Whether a texture name from another rider is one of ours (kind 0 rider,
    // 1 bike, 2 wheel, 3 head) for his bike model; unset: none is taken.
    std::function<bool(int kind, const std::string &name, const std::string &model)> accept_texture;
    int local_lineup = 1; // lineup_human; the bot's rider is a robot (lineup_robot)
    bool record_demo = false;
    int skill = 0; // the robots' racing lines
    // Sets the race up for the server's lineup: the race session's reset,
    // which sits above the client; unset, no race is set up.
    std::function<bool(const int *lineup, bool record, int time_limit_ticks, int laps, int skill)> reset_race;
    // Called after the race was set up for the server's race.
    std::function<void()> race_ready;
    // True while a changed rider info must wait (the player is still choosing).
    std::function<bool()> hold_rider_info;
};

struct Connection {
    int socket = -1;
    NetAddress server{};
    std::string target; // address text; empty: none
    std::string password;
    int state = conn_hello;
    int slot = no_slot;
    uint32_t nonce = 0;
    uint32_t race = 0;
    bool race_known = false;
    int start_gate = no_slot;
    int rider_info_index = no_slot; // last rider info taken
    int latest_server_tick = -1;
    double latest_server_time = 0; // game clock when it came
    bool clock_jumped = false;     // the race tick followed the server once this race
    bool clock_jump_due = false;   // at the end of this receive pass
    int reported_gate_position = 0;
    uint32_t seed = 0;
    int ping = 0; // ticks
    RemoteRider riders[slot_count];
    OutgoingReliable out;
    IncomingReliable in;
    double last_handshake = -1e9;
    double last_heard = 0;
    double leaving_since = -1;
    int duration_ticks = 0, laps = 0, start_tick = 0;
    uint8_t hash[hash_bytes];
    std::string track;
    bool rider_info_changed = false;
    bool file_sending = false; // the server agreed; the console's pending file goes out in parts
    double last_file_part = 0;
    bool arcade_locked = false;
    int erode = -1; // the server's erode setting for this race; -1: none
    FakeLink link;
    ClientHooks hooks;
    int erosion_sent = 0, erosion_received = 0; // packets, this connection
    // The server's check of the ground at the end of a race with ruts: the
    // race it was for (0: none yet) and whether ours matched.
    uint32_t ruts_checked_race = 0;
    bool ruts_in_step = false;
    int64_t bytes_received = 0; // every datagram from the server, for load figures
    // Chat lines and server texts received, for the bot and the tests.
    std::vector<std::string> texts;
};
extern Connection connection;

// Connects on the next network_step; the text is "host[:port]".
void connect_to_server(const std::string &address);
// Says goodbye and resets the connection.
void disconnect_from_server();
bool is_connected();
// Once per tick, before the race tick.
void network_step();
// Appends a reliable item; false ("Not connected to server") when not connected.
bool send_reliable(const ReliableItem &item);
// While placed in a race: asks the server to start it again.
void request_restart();
// A chat line as a reliable text item.
bool send_chat(const std::string &line);
// The server's clock now, estimated from its latest tick; 0 before any.
double server_tick_estimate();
// Ticks since the slot's newest state arrived (for the race rules).
int remote_state_age(int slot);
// Closes the socket and forgets the race; the target stays unless cleared.
void reset_connection();

// Installs the race's, the bike setup's and the ruts' network seams.
void init_network();

// One received datagram (the socket's path, the tests' and the fuzz target's).
void client_receive(const uint8_t *bytes, int length, const NetAddress &from);
// Where datagrams go; the socket by default.
extern std::function<void(const uint8_t *, int)> client_send_seam;
