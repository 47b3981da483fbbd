// The key camera: keyframes of the free camera at race ticks, written to and
// read from streams, and played back along cubic Hermite curves driven by
// the race tick, so demo seeks and rewinds move the camera too. Its console
// commands are ui/console_keycam.cpp.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/console.h"
#include "core/datafile.h"

namespace
{
// The first keyframe whose tick is later than the tick (keys.size() if none).
size_t first_later(int tick)
{
    // The binary search needs the keys in ascending tick order. With ticks 10, 20, 20, 30, a
    // search for 20 gives 3 and one for 30 gives 4, the size.
    const auto &keys = console.keys;
    return std::upper_bound(keys.begin(), keys.end(), tick, [](int t, const KeyFrame &k) { return t < k.tick; }) -
           keys.begin();
}

// One coordinate from a at A to b at B, with p before A and n after B.
float hermite(float p, float a, float b, float n, float u, float t_p, float t_a, float t_b, float t_n)
{
    // The slope at each end averages this segment's change with the neighbour's, rescaled to this
    // span. With values 0, 10, 30, 30 at ticks 0, 10, 20, 30, d is 20, m_a is (20 + 10) / 2 = 15
    // and m_b is (20 + 0) / 2 = 10, so u = 0.5 gives 20.625.
    float span = t_b - t_a;
    float d = b - a;
    // At either end of the path the neighbour is the key itself and the tick gap is 0. The test
    // then avoids a division by zero, and the zero slope makes the camera start or stop gently.
    float m_a = t_a - t_p > 0 ? (d + (a - p) * span / (t_a - t_p)) / 2 : 0;
    float m_b = t_n - t_b > 0 ? (d + (n - b) * span / (t_n - t_b)) / 2 : 0;
    // The terms add up to a at u = 0 and to a + d, which is b, at u = 1, so the curve passes
    // through both keys.
    return a + m_a * u + (3 * d - 2 * m_a - m_b) * u * u + (m_a + m_b - 2 * d) * u * u * u;
}

float dot4(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The same rotation on B's side of the sphere, so the curve takes the short way.
void near_side(const float *q, const float *b, float *out)
{
    float sign = dot4(q, b) < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; i++)
        out[i] = q[i] * sign;
}

void copy_view(const KeyFrame &k, KeyCameraView *out)
{
    std::copy(k.position, k.position + 3, out->position);
    std::copy(k.rotation, k.rotation + 4, out->rotation);
    out->fov = k.fov;
}

void interpolate(const KeyFrame &P, const KeyFrame &A, const KeyFrame &B, const KeyFrame &N, int tick,
                 KeyCameraView *out)
{
    if (B.tick == A.tick) {
        copy_view(A, out);
        return;
    }
    // In double: the race tick and a keyframe's may lie further apart than an int holds.
    float u = std::clamp((float)(((double)tick - A.tick) / ((double)B.tick - A.tick)), 0.0f, 1.0f);
    float tp = (float)P.tick, ta = (float)A.tick, tb = (float)B.tick, tn = (float)N.tick;
    for (int i = 0; i < 3; i++)
        out->position[i] = hermite(P.position[i], A.position[i], B.position[i], N.position[i], u, tp, ta, tb, tn);
    float qp[4], qa[4], qn[4];
    near_side(P.rotation, B.rotation, qp);
    near_side(A.rotation, B.rotation, qa);
    near_side(N.rotation, B.rotation, qn);
    for (int i = 0; i < 4; i++)
        out->rotation[i] = hermite(qp[i], qa[i], B.rotation[i], qn[i], u, tp, ta, tb, tn);
    float length = std::sqrt(dot4(out->rotation, out->rotation));
    if (length > 0)
        for (float &c : out->rotation)
            c /= length;
    out->fov = A.fov + (B.fov - A.fov) * u;
}
} // namespace

void yaw_pitch_rotation(float yaw, float pitch, float rotation[4])
{
    float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    // Quaternion product of a yaw about the second axis and a pitch about the first, with the
    // scalar part last. Angles are in radians; zero yaw and pitch give 0, 0, 0, 1.
    rotation[0] = cy * sp;
    rotation[1] = sy * cp;
    rotation[2] = -sy * sp;
    rotation[3] = cy * cp;
}

void add_key_frame(const KeyFrame &k)
{
    // Inserting here keeps the list sorted. A key on an occupied tick goes after the old one and
    // both stay: playback runs up to the older and goes on from the newer.
    console.keys.insert(console.keys.begin() + first_later(k.tick), k);
}

void delete_key_frame(int tick)
{
    auto &keys = console.keys;
    if (keys.size() < 2) {
        keys.clear();
        return;
    }
    size_t k = first_later(tick);
    size_t gone;
    if (k == 0)
        gone = 0;
    else if (k == keys.size())
        gone = keys.size() - 1;
    else
        gone = (long long)tick - keys[k - 1].tick <= (long long)keys[k].tick - tick ? k - 1 : k;
    keys.erase(keys.begin() + gone);
}

bool write_key_frames(DataStream *stream)
{
    // The field order must match the sscanf in read_key_frames. Values are rounded to the printed
    // decimals, so a reloaded key may differ slightly.
    for (const KeyFrame &k : console.keys)
        put_format(stream, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k.position[0], k.position[1], k.position[2],
                   k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3], k.fov, k.tick);
    // The flush comes first so that a failure of buffered writes also shows up.
    return flush_data(stream) && !data_error(stream);
}

// The tick of a line after its eight floats: "%d" without its undefined
// overflow. A race tick counts up from 0, so a negative one or one past an
// int cannot be a keyframe's.
bool parse_tick(const char *text, int *tick)
{
    char *end;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < 0 || value > INT_MAX)
        return false;
    *tick = (int)value;
    return true;
}

bool finite_frame(const KeyFrame &k)
{
    const float values[] = {k.position[0], k.position[1], k.position[2], k.rotation[0],
                            k.rotation[1], k.rotation[2], k.rotation[3], k.fov};
    return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

// A line without all nine values, or with a value no keyframe can have (a
// tick that is no race tick, a number that is not finite), ends the reading,
// and those read before it stay. Playback and "deletekey" look keyframes up
// by tick, so the list is put in tick order: a hand-edited file with a line
// out of place still means "the camera here at this tick", and the stable
// sort keeps keyframes of one tick in the file's order, as written.
bool read_key_frames(DataStream *stream)
{
    console.keys.clear();
    char line[config_line_max];
    bool ok = true;
    while (get_line(stream, line, sizeof line)) {
        KeyFrame k;
        int used = 0;
        int n = sscanf(line, "%f %f %f %f %f %f %f %f%n", &k.position[0], &k.position[1], &k.position[2],
                       &k.rotation[0], &k.rotation[1], &k.rotation[2], &k.rotation[3], &k.fov, &used);
        if (n != 8 || !parse_tick(line + used, &k.tick) || !finite_frame(k)) {
            ok = false;
            break;
        }
        console.keys.push_back(k);
    }
    std::stable_sort(console.keys.begin(), console.keys.end(),
                     [](const KeyFrame &a, const KeyFrame &b) { return a.tick < b.tick; });
    return ok;
}

bool key_camera_view(int tick, KeyCameraView *out)
{
    const auto &keys = console.keys;
    if (keys.empty())
        return false;
    size_t b = first_later(tick);
    // Before the first key, and from the last key's tick onwards, the view holds still at that
    // key. A single key therefore gives a fixed camera.
    if (b == 0 || b == keys.size()) {
        copy_view(b == 0 ? keys.front() : keys.back(), out);
        return true;
    }
    size_t a = b - 1;
    // A missing outer neighbour is replaced by the segment's own key, which hermite takes as a
    // zero slope. With keys at 0, 100 and 200, tick 50 gives p = 0, a = 0, b = 1, n = 2.
    size_t p = a > 0 ? a - 1 : a;
    size_t n = b + 1 < keys.size() ? b + 1 : b;
    interpolate(keys[p], keys[a], keys[b], keys[n], tick, out);
    return true;
}

bool key_camera_active()
{
    return console.key_camera && !console.keys.empty();
}
