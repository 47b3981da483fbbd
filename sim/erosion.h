// Ruts. Each locally simulated wheel turns its ground contacts into erosion
// points (at most one per foot of travel or per 16 ticks), the points are
// packed into compact packets, and every packet, made here, read from a demo
// or sent by a race server, is unpacked into one queue of events. The race
// tick applies the queue a slice at a time: each event digs a rut around its
// point and piles the dirt up behind it, by the erosion parameters of the
// surface under it.
//
// Packet layout (little-endian; the same bytes offline, on the wire and in
// demos):
//   0       u8   format, always 1
//   1, 3    u16  minimum x and z step: n / 65535 * 2048 - 1024
//   5, 7    u16  maximum x and z step, same encoding
//   9, 12   u24  first point x and z: n / (2^24 - 1) * terrain world size
//   15, 16  u8   first point vector x and z in bits 2-7 (k / 64 * 2 - 1);
//                bits 0-1 carry weight bits 0-1 (x byte) and 2-3 (z byte)
//   17 + 4i      point i + 1: x step, z step (u8 between minimum and maximum:
//                min + (max - min) * n / 255), then vector x and z bytes as above
// Each point's position is the previous point's decoded position plus its step.
//
// Lifetime: the accumulators live in the Bike (cleared when it is created);
// the queue and the hold are the program's and survive race restarts.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>

struct Bike;
struct ErosionParams;
struct Terrain;

inline constexpr int erode_queue_size = 0x20000;
inline constexpr int erosion_packet_points = 64;
inline constexpr int erosion_point_samples = 16;
inline constexpr int erosion_packet_header = 17;
inline constexpr int erosion_packet_max = erosion_packet_header + 4 * (erosion_packet_points - 1);
// A packet closes when either axis' step spread would pass this.
inline constexpr float erosion_step_spread = 64;
// Ticks without a strong contact after which a wheel sends what it has.
inline constexpr int erosion_idle_ticks = 64;
// Events this close to the local rider (feet) wait until he moved on...
inline constexpr float erosion_hold_distance = 10;
// ...but never longer than this.
inline constexpr int erosion_hold_ticks = 256;
inline constexpr int erosion_no_hold = INT_MAX;

struct ErosionEvent {
    float x, z;   // world feet
    float vx, vz; // push direction and strength, each in [-1, 1]
    int weight;   // samples merged into the point, 0..15
};

// One wheel's ruts under construction.
struct ErosionWheel {
    // The point being merged from samples.
    int samples; // 0..16
    float sum_x, sum_z, sum_vx, sum_vz;
    float last_x, last_z; // the last sample's position
    float distance;       // travelled since the point began
    // The packet being filled.
    ErosionEvent points[erosion_packet_points];
    int point_count;
    float step_min[2], step_max[2]; // over the steps between consecutive points, x and z
    int last_point_tick;
};

struct ErosionQueue {
    ErosionEvent events[erode_queue_size]; // ring
    int count;
    int read;
    int hold_tick;   // erosion_no_hold, or when events near the rider go ahead anyway
    bool full_shown; // "Erode queue full!" is shown once per run
    int changes;     // digs and deposits applied to the ground
};
extern ErosionQueue erosion_queue;

// Where packets go. Unset entries: every packet is unpacked into the queue at once.
struct ErosionSeams {
    std::function<void(const uint8_t *bytes, int length)> emit_packet;
};
extern ErosionSeams erosion_seams;

// ---- Wheels ----

// Turns this tick's contact of one wheel (wheel_front or wheel_rear) into a
// sample, or sends the packet of a wheel that has not pushed for a while.
void erosion_feed_wheel(Bike *bike, int wheel, int tick, const Terrain &t);
// Closes the point a wheel is merging into its packet (sending a full packet first).
void erosion_add_point(ErosionWheel *w, int tick, float world_size);
// Closes the point and sends the packet now; the wheel starts empty.
void erosion_flush_wheel(ErosionWheel *w, int tick, float world_size);

// ---- Packets ----

// Encodes the first `count` points; returns the length in bytes (at most
// erosion_packet_max). Weights above 15 are stored as 15.
int encode_erosion_packet(const ErosionEvent *points, int count, float world_size, uint8_t *out);
// Decodes up to `room` points into out; returns how many, 0 for a packet too
// short or of another format. A packet of length L holds (L - 17) / 4 + 1.
int decode_erosion_packet(const uint8_t *bytes, int length, float world_size, ErosionEvent *out, int room);
// Through the seam, or straight into the queue.
void emit_erosion_packet(const uint8_t *bytes, int length);
// Decodes and queues the events; malformed packets add nothing.
void unpack_erosion_packet(const Terrain &t, const uint8_t *bytes, int length);

// ---- Queue ----

void clear_erosion_queue();
// False (and "Erode queue full!" the first time) when the queue is full.
bool push_erosion_event(const ErosionEvent &e);
// One tick's slice: at most count / 64 + 32 events. centre is the local
// rider's position (x, z), or null; strength is the erode setting / 1024.
void apply_erosion(Terrain &t, const float *centre, float strength, int tick);
// Every queued event at once, none held back: the end of a race, when the
// ground must be final before it is compared.
void apply_all_erosion(Terrain &t, float strength);
// One event against the ground as it stands now.
void apply_erosion_event(Terrain &t, const ErosionEvent &e, float strength);

// ---- Ground changes ----

// The erosion parameters of the surface under (x, z); a field without
// surfaces erodes like the default surface.
const ErosionParams &erosion_params_at(const Terrain &t, float x, float z);

// Lowers (amount < 0) the vertices within `radius` feet of (x, z) by the
// smooth falloff 2u^3 - 3u^2 + 1; returns the sum of the changes made.
float erosion_dig(Terrain &t, float x, float z, float radius, float amount);
// Adds `amount` in total over the same vertices, shared by their falloff weights.
void erosion_deposit(Terrain &t, float x, float z, float radius, float amount);
