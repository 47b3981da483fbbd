// Erosion packets: a run of wheel points as a first point and small steps.
// The encoder measures every step from the position the receiver will decode,
// so quantisation errors do not add up along the run.
#include <algorithm>
#include <cmath>

#include "sim/erosion.h"
#include "track/terrain.h"

namespace
{
// Bounds travel as 16-bit values over -1024 to 1024, so one unit is about 0.031. The margin added
// to each bound leaves the encoder room for the slightly longer or shorter steps that make up
// earlier rounding.
constexpr float step_range = 1024;
constexpr float step_margin = 0.0625f;
constexpr double u24_max = 16777215.0;

float decode_step_bound(const uint8_t *p)
{
    // Low byte first: 0 gives -1024 and 65535 gives 1024. Zero falls between 32767 and 32768, so
    // no bound decodes to exactly zero.
    int n = p[0] | (p[1] << 8);
    return static_cast<float>(n / 65535.0 * (2 * step_range) - step_range);
}

// Rounded outwards, so the decoded bounds still hold every step.
void encode_step_bound(float v, bool upper, uint8_t *out)
{
    // A lower bound of -0.0625 gives x = 32765.5, is floored to 32765 and decodes as -0.078.
    double x = (std::clamp(v, -step_range, step_range) + step_range) / (2 * step_range) * 65535.0;
    int n = std::clamp(static_cast<int>(upper ? std::ceil(x) : std::floor(x)), 0, 65535);
    out[0] = static_cast<uint8_t>(n);
    out[1] = static_cast<uint8_t>(n >> 8);
}

float decode_coordinate(const uint8_t *p, float world_size)
{
    int n = p[0] | (p[1] << 8) | (p[2] << 16);
    return static_cast<float>(n / u24_max * world_size);
}

void encode_coordinate(float v, float world_size, uint8_t *out)
{
    int n = 0;
    // The 0.5 is added in double. In float, 16777215 + 0.5 would round to 16777216, whose low
    // three bytes are all zero.
    if (world_size > 0)
        n = static_cast<int>(std::floor(std::clamp(v, 0.0f, world_size) / world_size * u24_max + 0.5));
    out[0] = static_cast<uint8_t>(n);
    out[1] = static_cast<uint8_t>(n >> 8);
    out[2] = static_cast<uint8_t>(n >> 16);
}

// The 4-bit weight rides in the low two bits of the two vector bytes.
void encode_vector(const ErosionEvent &e, uint8_t *out)
{
    int weight = std::clamp(e.weight, 0, 15);
    float v[2] = {e.vx, e.vz};
    for (int i = 0; i < 2; i++) {
        // Six bits a component: -1 gives 0, 0 gives 32 and decodes exactly, and 1 would give 64,
        // so it is held at 63 and decodes as 0.96875. Weight 13 puts 1 in the first byte's low
        // bits and 3 in the second's.
        int k = std::min(static_cast<int>(std::floor(std::clamp((v[i] + 1) / 2, 0.0f, 1.0f) * 64)), 63);
        out[i] = static_cast<uint8_t>((k << 2) | ((weight >> (2 * i)) & 3));
    }
}

void decode_vector(const uint8_t *p, ErosionEvent *e)
{
    e->vx = static_cast<float>(p[0] >> 2) / 64 * 2 - 1;
    e->vz = static_cast<float>(p[1] >> 2) / 64 * 2 - 1;
    e->weight = (p[0] & 3) | ((p[1] & 3) << 2);
}

float decode_step(uint8_t n, float lo, float hi)
{
    return lo + (hi - lo) * static_cast<float>(n) / 255;
}

uint8_t encode_step(float step, float lo, float hi)
{
    // An empty range would divide by zero below. Otherwise the nearest code is taken: a step of 1
    // in 0 to 2 gives 128, which decodes as 1.0039.
    if (!(hi > lo))
        return 0;
    return static_cast<uint8_t>(std::floor((std::clamp(step, lo, hi) - lo) / (hi - lo) * 255 + 0.5f));
}
// Every point of a packet in order; nothing for one too short or of another format.
template <class Visit> void decode_points(const uint8_t *bytes, int length, float world_size, Visit visit)
{
    if (!bytes || length < erosion_packet_header || bytes[0] != 1)
        return;
    // The packet holds no count, so it follows from the length; a tail of fewer than four bytes is
    // ignored.
    int count = (length - erosion_packet_header) / 4 + 1;
    float lo[2] = {decode_step_bound(bytes + 1), decode_step_bound(bytes + 3)};
    float hi[2] = {decode_step_bound(bytes + 5), decode_step_bound(bytes + 7)};
    ErosionEvent e;
    e.x = decode_coordinate(bytes + 9, world_size);
    e.z = decode_coordinate(bytes + 12, world_size);
    decode_vector(bytes + 15, &e);
    visit(e);
    const uint8_t *p = bytes + erosion_packet_header;
    for (int i = 1; i < count; i++, p += 4) {
        // The event is carried from point to point, so each step adds to the position decoded so
        // far.
        e.x += decode_step(p[0], lo[0], hi[0]);
        e.z += decode_step(p[1], lo[1], hi[1]);
        decode_vector(p + 2, &e);
        visit(e);
    }
}
} // namespace

// Returns the bytes written, 0 without points. The out buffer needs the header plus four bytes for
// each point after the first; points beyond erosion_packet_points are left out.
int encode_erosion_packet(const ErosionEvent *points, int count, float world_size, uint8_t *out)
{
    count = std::clamp(count, 0, erosion_packet_points);
    if (count == 0)
        return 0;
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int i = 1; i < count; i++) {
        float step[2] = {points[i].x - points[i - 1].x, points[i].z - points[i - 1].z};
        for (int a = 0; a < 2; a++) {
            // The first step replaces the zeros, so steps of 3 to 4 get a range of about 1 and not
            // 4.
            lo[a] = i == 1 ? step[a] : std::min(lo[a], step[a]);
            hi[a] = i == 1 ? step[a] : std::max(hi[a], step[a]);
        }
    }
    out[0] = 1;
    for (int a = 0; a < 2; a++) {
        encode_step_bound(lo[a] - step_margin, false, out + 1 + 2 * a);
        encode_step_bound(hi[a] + step_margin, true, out + 5 + 2 * a);
    }
    encode_coordinate(points[0].x, world_size, out + 9);
    encode_coordinate(points[0].z, world_size, out + 12);
    encode_vector(points[0], out + 15);
    // What the receiver will make of it.
    float dlo[2] = {decode_step_bound(out + 1), decode_step_bound(out + 3)};
    float dhi[2] = {decode_step_bound(out + 5), decode_step_bound(out + 7)};
    float x = decode_coordinate(out + 9, world_size), z = decode_coordinate(out + 12, world_size);
    uint8_t *p = out + erosion_packet_header;
    for (int i = 1; i < count; i++, p += 4) {
        p[0] = encode_step(points[i].x - x, dlo[0], dhi[0]);
        p[1] = encode_step(points[i].z - z, dlo[1], dhi[1]);
        // Advances by the decoded step, with the receiver's own arithmetic, so the next step
        // corrects this one's rounding.
        x += decode_step(p[0], dlo[0], dhi[0]);
        z += decode_step(p[1], dlo[1], dhi[1]);
        encode_vector(points[i], p + 2);
    }
    return static_cast<int>(p - out);
}

// Returns the number of points stored; those past room are decoded but dropped.
int decode_erosion_packet(const uint8_t *bytes, int length, float world_size, ErosionEvent *out, int room)
{
    int n = 0;
    decode_points(bytes, length, world_size, [&](const ErosionEvent &e) {
        if (n < room)
            out[n++] = e;
    });
    return n;
}

// An installed hook takes the packet; without one it is applied at once to the global terrain.
void emit_erosion_packet(const uint8_t *bytes, int length)
{
    if (erosion_seams.emit_packet)
        erosion_seams.emit_packet(bytes, length);
    else
        unpack_erosion_packet(terrain, bytes, length);
}

// The terrain's world_size must equal the one used for encoding, or the start point is scaled
// wrongly.
void unpack_erosion_packet(const Terrain &t, const uint8_t *bytes, int length)
{
    decode_points(bytes, length, t.world_size, [](const ErosionEvent &e) { push_erosion_event(e); });
}
