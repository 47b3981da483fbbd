// The race protocol on the wire: every message between a client and a race
// server is one datagram whose first byte is its type, little-endian fields
// after it. Every message's and item's layout is listed once, in
// net/messages.def, and the encoder and decoder are made from that list; the
// client, the server, the bot and the tests all encode and decode through it.
//
// Decoding trusts nothing: every field is read only after its bytes are known
// to be there, counts are capped by the bytes present, slots, gate positions
// and ticks are range-checked, and texts are cut to their bounds and never
// carry a terminator. A message that fails a check is dropped whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app.h"
#include "replay/rider_state.h"

// Every datagram of the protocol fits this, and bigger ones are dropped.
inline constexpr int max_datagram = 1023;
// In the client's hello. 33: the client info carries the fixed files'
// digest and the ready message the client's track hash.
inline constexpr int protocol_version = 33;
inline constexpr int server_version = 6; // in the server's welcome
inline constexpr int default_port = 19800;
inline constexpr int hash_bytes = 20;
inline constexpr int state_entry_bytes = 47; // u16 slot, u16 ping, u32 tick, RiderState
inline constexpr int states_header_bytes = 17;
inline constexpr int max_state_entries = (max_datagram - states_header_bytes) / state_entry_bytes;
// Gate passages of one reliable item from the server.
inline constexpr int passage_entry_bytes = 12;
// Sequence positions and ticks beyond these are not believed.
inline constexpr int max_gate_position = 1 << 20;
inline constexpr int max_tick = 1 << 30;
inline constexpr int max_redirect_text = 127;
inline constexpr int max_track_name = 150;

// Client to server.
enum ClientMessage : uint8_t {
    cm_hello = 0,
    cm_client_info = 3,
    cm_track_ack = 5,
    cm_bike_ack = 7,
    cm_ready = 9,
    cm_state = 11,
    cm_restart = 14,
    cm_disconnect = 15,
    cm_reliable = 17,
    cm_acknowledge = 18,
};

// Server to client.
enum ServerMessage : uint8_t {
    sm_full = 1,
    sm_welcome = 2,
    sm_race = 4,
    sm_rider_info = 6,
    sm_placed = 8,
    sm_time = 10,
    sm_states = 11,
    sm_value = 13,
    sm_restart = 14,
    sm_disconnected = 15,
    sm_refused = 16,
    sm_reliable = 17,
    sm_acknowledge = 18,
    sm_redirect = 25,
};

// Reliable items, both ways.
enum ItemType : uint8_t {
    item_rider_info = 3,
    item_text = 19,
    item_gates = 21,
    item_command = 24,
    item_erosion = 27,
};

struct GatePassage {
    int slot; // the sender's own slot in a client's item
    int position;
    int time;
};

struct ReliableItem {
    int type; // ItemType
    uint32_t race;
    std::string text;                  // rider info, text, command
    std::vector<GatePassage> passages; // gates: one from a client, up to the room from the server
    std::vector<uint8_t> erosion;      // an erosion packet, format byte first
};

struct StateEntry {
    int slot;
    int ping; // ticks
    int tick;
    RiderState state;
};

// Every field any message has; each type uses its own. Ticks are kept as the
// wire carries them (u32) once checked to be below max_tick.
struct Message {
    int type;
    uint32_t slot, nonce, race;
    int password_given;               // hello
    uint32_t version;                 // hello (protocol), welcome (server)
    uint32_t seed;                    // hello, client info, redirect
    uint8_t proof[4];                 // client info
    int index;                        // bike acknowledgment: rider-info index; rider info: its slot; placed: start gate
    int duration, laps;               // race
    int start_tick;                   // race
    uint8_t hash[hash_bytes];         // race; ready: the client's own track hash
    uint8_t fixed_digest[hash_bytes]; // client info: RIPEMD-160 of the client's stock collision shapes
    int server_tick, echo;            // time, states; echo is the client's tick in a state message
    RiderState state;                 // state
    std::vector<StateEntry> entries;  // states
    bool entries_cut;                 // states: the count promised more than the bytes held
    uint32_t sequence;                // reliable, acknowledge
    uint32_t value;                   // 13
    std::string text;                 // client info, rider info, placed, refused, race (track), redirect
    ReliableItem item;                // reliable
};

// Returns the length written into out (at least max_datagram bytes of room),
// or 0 when the message does not fit one datagram.
int encode_client_message(const Message &m, uint8_t *out);
int encode_server_message(const Message &m, uint8_t *out);
// False for anything malformed, truncated, oversized or out of range.
bool decode_client_message(const uint8_t *in, int length, Message *out);
bool decode_server_message(const uint8_t *in, int length, Message *out);

// Items alone (the reliable messages carry one after their header).
int encode_item(const ReliableItem &item, bool from_server, uint8_t *out, int room);
bool decode_item(const uint8_t *in, int length, bool from_server, ReliableItem *out);

// ---- Rider info text ----

inline constexpr int rider_number_chars = 3;
inline constexpr int rider_name_chars = 31;
inline constexpr int rider_file_name_chars = 63;

struct RiderInfo {
    std::string model;
    std::string rider_texture, bike_texture, wheel_texture, head_texture;
    std::string number; // at most 3 characters
    std::string name;
};

// The long form when it fits `room` bytes, else the short one.
std::string format_rider_info(const RiderInfo &info, int room);
// Cuts every field to its bound; a model or texture name with a path part
// ("/", "\\", a leading ".") or a control character is left empty. False
// when there is no model name.
bool parse_rider_info(const std::string &text, RiderInfo *out);

// ---- Password proof ----

// Four zero bytes without a password; otherwise the first four bytes of
// RIPEMD-160(password bytes, nonce little-endian), reversed.
void password_proof(const std::string &password, uint32_t nonce, uint8_t out[4]);

// ---- Small helpers both ends need ----

// The digest of the fixed files a race depends on (the stock collision
// shapes): the client sends its own, the server compares it with its own.
// Needs the game data's file index built.
void fixed_files_digest(uint8_t out[hash_bytes]);
// Whether they are the ones we ship (a client refuses to join otherwise).
bool fixed_files_stock();

// A text from the wire as it may be shown: cut at `bound` characters and at
// the first control character other than a tab.
std::string safe_text(const std::string &text, size_t bound);
