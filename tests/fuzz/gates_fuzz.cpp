// Any bytes as a "timing_gates" file: the reader keeps only gate sets the
// sequence code can walk, and what it writes reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "track/gates.h"

static void check_sequence()
{
    const TrackGates &g = track_gates;
    if (g.start_count < 0 || g.start_count > max_start_gates)
        abort();
    for (int i = 0; i < g.start_count; i++)
        if (!(std::fabs(g.start[i].heading) <= M_PI + 1e-6))
            abort();
    if (g.checkpoint_count == 0)
        return;
    if (g.checkpoint_count > max_checkpoints || g.first_count < 1 || g.normal_count < 1 || g.first_switches < 1 ||
        g.normal_switches < 1 || g.first_count > max_lap_entries || g.normal_count > max_lap_entries)
        abort();
    for (int s = 0; s < g.first_count + 3 * g.normal_count; s++) {
        int c = gate_checkpoint(s), segment = gate_segment_index(s);
        if (c < 0 || c >= g.checkpoint_count || segment < 0 || segment >= g.first_switches + g.normal_switches)
            abort();
    }
    // A rider wandering over every gate centre never leaves the sequence.
    GateProgress p{};
    for (int t = 0; t < 3 * g.checkpoint_count; t++) {
        const TimingGate &c = g.checkpoints[t % g.checkpoint_count];
        update_gate_crossing(&p, c.position[0], c.position[2], t);
        if (p.position < 0 || p.time_count > p.position + 2)
            abort();
    }
    free_gate_progress(&p);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Barrier names are file names; keep the target away from the file system.
    if (memchr(data, '/', size))
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    parse_timing_gates(text.c_str());
    check_sequence();
    std::string written = gates_file_text();
    size_t at = written.find("checkpoints:");
    parse_timing_gates(written.c_str());
    std::string again = gates_file_text();
    // Headings are normalised again as written, so compare from the checkpoints on.
    if (at != std::string::npos && again.substr(again.find("checkpoints:")) != written.substr(at))
        abort();
    free_timing_gates();
    return 0;
}
