// The config reader on arbitrary bytes, followed by a write of what it read:
// no line may crash it or leave a setting outside its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/bindings.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    settings = Settings{};
    reset_bindings();
    DataStream *s = open_memory_data(data, size);
    if (!s)
        return 0;
    read_config_stream(s);
    close_data(s);
    const NumberSetting *numbers[] = {&settings.laps,
                                      &settings.fov,
                                      &settings.setup.stability,
                                      &settings.setup.roll_damping,
                                      &settings.setup.restricted_lock,
                                      &settings.setup.rider_mass_distribution};
    for (const NumberSetting *n : numbers)
        if (!(n->value >= n->min && n->value <= n->max))
            abort();
    if (!(settings.map_scale >= 0.125 && settings.map_scale <= 8))
        abort();
    DataStream *out = open_data("/dev/null", "wb");
    if (out) {
        write_config_stream(out);
        close_data(out);
    }
    return 0;
}
