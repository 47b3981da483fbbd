// trialto-server: runs races on one track for clients of the race protocol.
// It keeps the race's clock, gives each rider a slot and a start gate,
// relays states, gate passages, chat and ruts, judges the finish from the
// gate passages with the race rules the game uses (believing a passage only
// where the rider's own states put him: server_judge.cpp), writes the
// results file, and starts the next race after a pause.
//
// Headless: the track is loaded for its gates and hash only, and the riders'
// bikes are built but never stepped, as records for the standings and the
// results file. Single-threaded; one global record.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/reliable.h"
#include "net/transport.h"
#include "server/server_budget.h"

struct ServerConfig {
    std::string track; // directory; empty: the first of the catalogue
    int laps = 3;
    int minutes = 0; // a timed race when above 0 (laps are then laps added)
    int port = default_port;
    std::string password;
    int max_riders = 40;
    int erode = 0;             // the race's rut setting, 1024 = the game's --erode 1; 0: no ruts
    double warmup = 30;        // seconds from the first rider to the start
    double pause = 15;         // seconds from the end of a race to the next
    double timeout = 10;       // seconds of silence after which a client is dropped
    double hello_timeout = 3;  // the same for one that never got past its hello
    std::string home;          // where the results file goes; empty: the game's home root
    double fake_lag = 0;       // seconds
    int fake_loss = 0;         // percent
    std::string motd;          // sent to each joining rider as chat; empty: none
    bool accept_files = false; // "sendfile": files land in the home's "incoming" folder
    // Race rules sent to every rider as he is placed; unset ones are not sent.
    bool no_arcade = false;       // arcade physics off for everybody
    double off_course_bias = -1;  // the lapped rule's offset, seconds
    double off_course_scale = -1; // and its factor
    std::vector<int> knockout;    // extra crash recovery ticks by crash count
    // Race control (server_judge.cpp): how long the field has after the
    // winner, and how long a rider may stand still before he stops holding
    // the race.
    double finish_time = 120; // seconds after the first finisher; then the rest are DNF
    double idle_time = 60;    // seconds without moving after which a rider is set aside
    // Fairness between peers (server.cpp, server_budget.cpp): slots one host
    // may hold, and the quotas for files riders send ("sendfile"), per
    // connection and for the server's life.
    int max_per_address = 4;
    int files_per_rider = 16;
    int file_mib_per_rider = 16;
    int files_total = 256;
    int file_mib_total = 256;
};

// The server commands the rules above give, in the order they are sent.
std::vector<std::string> race_rule_commands(const ServerConfig &c);

// How far a client has come with the current race.
enum ClientPhase {
    phase_free = 0, // the entry is unused
    phase_welcomed, // slot and nonce sent, waiting for client info
    phase_joining,  // race sent, riders being announced
    phase_placed,   // placed sent, waiting for ready
    phase_racing,   // states flowing
};

struct ServerClient {
    int phase;
    NetAddress address;
    uint32_t nonce;
    uint32_t seed;
    double last_heard; // server seconds
    RiderInfo info;
    std::string info_text;
    int start_gate; // no_slot: warming up until the next race
    bool announced; // took part in this race's announcements (has a bike on the server)
    uint32_t race;  // the race this client was told of
    // Newest state from the client.
    bool has_state;
    int state_tick; // the client's race tick of that state
    RiderState state;
    int echo;             // the client's tick to echo once, 0: none
    int seen_server_tick; // latest server tick the client reported
    int ping;             // ticks
    bool restart_asked;   // the rider asked for the race to start again
    bool greeted;         // the message of the day went out on this connection
    bool receiving_file;  // "sendready" sent, parts arriving
    std::string file_bytes;
    OutgoingReliable out;
    IncomingReliable in;
    // Fairness between peers (server.cpp, server_budget.cpp).
    ClientBudget budget;
    double welcomed_at; // when the slot was given: the handshake must follow soon
    double last_ack;    // when it last acknowledged one of our packets
    // Sequence number and sender of each packet in `out` that came from
    // another rider, oldest first, and their count by sender: no rider's
    // items may fill another's queue.
    std::deque<std::pair<uint32_t, uint8_t>> relayed;
    uint16_t relayed_from[slot_count];
    int files_kept;         // files received and written on this connection
    size_t file_bytes_kept; // and their bytes
};

// Race control's record of one rider in the current race (server_judge.cpp).
struct JudgedState {
    int tick;      // the rider's race tick
    float x, z;    // frame position, feet
    bool put_back; // a jump to where the game puts a rider back on the course
};
struct JudgedPassage {
    int position, time;
    int arrived; // server tick
};
struct RiderJudgement {
    uint32_t race;                     // the race these records are of
    std::deque<JudgedState> states;    // the newest tens of seconds, oldest first
    std::deque<JudgedPassage> pending; // waiting for a state at or after their tick
    int last_time;                     // tick of the last passage taken, 0: none
    int strikes;                       // passages refused and impossible states
    bool disqualified;
    int moved_tick; // server tick he last moved from (anchor_x, anchor_z)
    float anchor_x, anchor_z;
    bool set_aside;     // no longer waited for: DSQ, idle, or out of time
    int logged_tick;    // server tick of the last log line about him, 0: none
    int unlogged;       // refusals since then not logged
    double warned_time; // server clock of the last warning sent to him
};

enum ServerRacePhase {
    race_idle = 0, // nobody here: the clock waits for the first rider
    race_warmup_phase,
    race_running,
    race_over_pause, // results written, the next race follows after the pause
};

struct Server {
    ServerConfig config;
    int socket = -1;
    FakeLink link;
    double clock = 0;     // seconds since start
    int tick = 0;         // the race clock the clients follow
    uint32_t race_id = 0; // the first race is 1
    int phase = race_idle;
    int start_tick = 0;
    double next_race_time = 0;
    int next_gate = 0; // start gates handed out in this race
    ServerClient clients[slot_count];
    uint8_t hash[hash_bytes];
    std::string track_dir;
    int races_finished = 0;
    int ruts_packets = 0;          // rut packets relayed in this race, dug into the server's own ground
    bool quiet = false;            // no log lines (fuzzing)
    double last_second = 0;        // the once-a-second notices
    int state_arrival[slot_count]; // server tick of each rider's newest state
    // Race control (server_judge.cpp): what the server makes of each rider's
    // states and passages in the current race, and when the first rider
    // finished (0: nobody yet).
    RiderJudgement judgement[slot_count];
    int first_finish_tick = 0;
    // Fairness between peers (server.cpp, server_budget.cpp): addresses whose
    // slot expired before the handshake was done, and when; their hellos are
    // not answered for a while. Files kept since the server started.
    std::vector<std::pair<NetAddress, double>> hello_cooldown;
    int files_kept = 0;
    size_t file_bytes_kept = 0;
    PeerLog peer_log;
    // Where datagrams go; the socket by default, a recorder in tests.
    std::function<void(const uint8_t *, int, const NetAddress &)> send;
};
extern Server server;

// Everything headless that the races need: data roots and index, tracks,
// the chosen track loaded, the physics world for the rider records. False
// with a message on standard error when the server cannot run.
bool start_server(const ServerConfig &config);
// Opens the socket; false with the error's name logged.
bool open_server_socket();
// One pass: every datagram waiting, then the clock up to `now` seconds.
void server_step(double now);
// Tells every client it is disconnected, frees everything.
void stop_server();

// One received datagram from `from` (the socket's path and the tests').
void server_receive(const uint8_t *bytes, int length, const NetAddress &from);
// Advances the clock to `now`: ticks, states, resends, timeouts, race phases.
void server_advance(double now);

// ---- Race (server_race.cpp) ----

// A new race on the current track: race id up, gates and bikes cleared.
void open_next_race();
// The clock starts counting down to the start when the first rider joins;
// the rider (no_slot: none yet) gets his start gate while there is time.
void rider_joined_race(int slot);
// A rider joined during the warmup: the riders placed already cannot learn
// of him, so the race is renewed (same start) and they are told again.
void renew_race_roster();
// Whether the race takes gate passages from the rider now (it runs, he has
// a bike and has not finished).
bool race_takes_passages(int slot);
// Why a passage breaks the race's order (far from his place in the gate
// sequence, before the start, ahead of the clock), null when it does not.
const char *passage_rule_fault(int slot, int position, int time);
// Stamps a passage race control believed: a lap end may finish the rider.
void take_gate_passage(int slot, int position, int time);
// The number a rider who asks for `wanted` gets: his own unless another
// rider of the server has it, else a free one, and he is told so.
std::string unique_rider_number(int slot, const std::string &wanted);
// End of race and next race, every tick.
void server_race_tick();
void server_remove_rider(int slot);
// A racing client's state came in (the rider is not silent).
void race_state_arrived(int slot);
// The results file's full path.
std::string server_results_path();

// ---- Helpers shared by the parts ----

// ---- Ruts (server_ruts.cpp) ----

// A rut packet relayed to the race is dug into the server's copy of the
// ground too, in the order the riders receive it.
void record_ruts(const std::vector<uint8_t> &packet);
// At the end of a race with ruts: the hash of the server's ground, logged and
// sent to every rider of the race so that each can check his own.
void send_ruts_check();
// Before a race: the ground as loaded again, as the riders' is.
void fresh_ground_for_race();

void server_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void send_to_client(int slot, const Message &m);
void queue_to_client(int slot, const ReliableItem &item);
// To every client of the current race but `except` (no_slot: all). The item
// is rider `from`'s (no_slot: `except`'s, or the server's own when that is
// no_slot too): a client that holds too many of that rider's is left out.
void queue_to_race(const ReliableItem &item, int except, int from = no_slot);
// Bytes held for files being received, over every client: a transfer that
// ends in any way gives its buffer back.
size_t file_buffer_bytes();
uint32_t random_u32();
