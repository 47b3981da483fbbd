// Any bytes as a trialto-ride control script ("TIME CONTROL VALUE" lines): a
// script that parses has its times ascending and finite, its controls among
// the nine channels, and plays through the same command conversion as a
// player's bindings at every line's time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/rider_controls.h"
#include "sim/rider_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RiderScript script;
    std::string error;
    bool ok = parse_rider_script(std::string((const char *)data, size), &script, &error);
    if (!ok) {
        if (error.rfind("line ", 0) != 0)
            abort();
        return 0;
    }
    double last = 0;
    float channels[9] = {};
    RiderControlState state;
    for (const ScriptEvent &e : script.events) {
        if (!std::isfinite(e.time) || e.time < last || e.control < 0 || e.control >= 9)
            abort();
        last = e.time;
        channels[e.control] = e.value;
        RiderCommand c = controls_to_rider(channels, e.control % 2 == 0, e.control % 3 == 0, 1, state);
        if (c.shift < -1 || c.shift > 1)
            abort();
    }
    return 0;
}
