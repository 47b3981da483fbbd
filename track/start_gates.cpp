/*
 * Lets the start barriers fall once the start tick has passed, by turning their statues, and works
 * out grid places from the gates. A gate's drop runs from 1, raised, to 0, down.
 */
#include <cmath>

#include "core/app.h"
#include "track/gates.h"
#include "track/statue.h"

// A raised barrier leans back this far about its hinge.
static constexpr double barrier_raised_angle = 3 * M_PI / 16;

static void turn_barrier(Statue &s, float drop)
{
    // Always turns the base orientation, not the current one, so rounding does not build up over
    // ticks and a drop of 0 gives back the base exactly.
    double theta = drop * barrier_raised_angle;
    float c = static_cast<float>(std::cos(theta)), sn = static_cast<float>(std::sin(theta));
    const float r[9] = {1, 0, 0, 0, c, sn, 0, -sn, c};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            float sum = 0;
            for (int k = 0; k < 3; k++)
                sum += s.base_orientation[row * 3 + k] * r[k * 3 + col];
            s.orientation[row * 3 + col] = sum;
        }
}

void update_start_gates(int now, int start)
{
    if (now * tick_seconds > start * tick_seconds + 10)
        return;
    for (int i = 0; i < track_gates.start_count; i++) {
        StartGate &g = track_gates.start[i];
        if (now < start) {
            g.drop = 1;
            g.drop_speed = 0;
        }
        // Skips gates without a valid statue and barriers already down; the tick that reaches 0
        // still turns the statue below.
        if (g.object < 0 || g.object >= statues.count || !(g.drop > 0))
            continue;
        Statue &s = statues.items[g.object];
        if (now > start) {
            // A bike leaning on the barrier holds it up; it falls again from rest.
            if (s.last_contact_tick == now) {
                g.drop_speed = 0;
                continue;
            }
            // Speed grows by 32 per second up to 8, so an unhindered fall takes about a quarter of
            // a second.
            g.drop_speed = std::fmin(g.drop_speed + 32 * static_cast<float>(tick_seconds), 8.0f);
            g.drop = std::fmax(g.drop - static_cast<float>(tick_seconds) * g.drop_speed, 0.0f);
        }
        turn_barrier(s, g.drop);
    }
}

GridPlace grid_position(int n, float terrain_size)
{
    int count = track_gates.start_count;
    if (count == 0)
        return {terrain_size * 0.5f + n * 5.0f, 0, terrain_size * 0.5f, 0};
    const StartGate &g = track_gates.start[n % count];
    // With 4 gates, n = 5 takes gate 1 in row 1.0625, which is 10.625 units along the heading from
    // the gate.
    float row = static_cast<float>(n / count) + 0.0625f;
    float h = g.heading;
    return {g.position[0] + std::sin(h) * row * 10, g.position[1], g.position[2] + std::cos(h) * row * 10, h};
}
