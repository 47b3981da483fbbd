// Small gate layouts for the line tables: three checkpoints on a straight,
// every entry a switch point, so the tables have 3 + 3 segments.
#pragma once

#include <string>
#include <vector>

#include "robots/lines.h"
#include "track/gates.h"

inline void three_gate_track()
{
    parse_timing_gates("checkpoints:\n"
                       "30 [0 0 0] [0 0 -1]\n"
                       "30 [0 0 -100] [0 0 -1]\n"
                       "30 [0 0 -200] [0 0 -1]\n"
                       "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    allocate_line_tables();
}

// Four checkpoints, so that a rider standing in one never reaches the same
// checkpoint of the next lap by skipping; the start 100 ft before the first.
inline void four_gate_track()
{
    parse_timing_gates("startinggate:\n[0 0 100] 0\n"
                       "checkpoints:\n"
                       "30 [0 0 0] [0 0 -1]\n"
                       "30 [0 0 -100] [0 0 -1]\n"
                       "30 [0 0 -200] [0 0 -1]\n"
                       "30 [0 0 -300] [0 0 -1]\n"
                       "firstlap:\n0 1 2 3\nnormallap:\n0 1 2 3\n");
    allocate_line_tables();
}

inline void no_track()
{
    free_line_tables();
    free_timing_gates();
}

// A straight line down -z from z0, `count` points `step` ft apart at `speed`.
inline std::vector<LinePoint> straight_line(float x, float z0, int count, float step = 10, float speed = 40)
{
    std::vector<LinePoint> p(count);
    for (int i = 0; i < count; i++)
        p[i] = {{x, 0, z0 - step * i}, speed, 0};
    return p;
}
