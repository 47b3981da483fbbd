// Any bytes as a key-camera file ("readkeys"): nine numbers a line or the
// file is refused; what is read comes in tick order, the camera then stands
// somewhere but never reads outside its keys, and neither playback nor
// "deletekey" overflows its tick arithmetic at any race tick.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/console.h"
#include "core/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataStream *s = open_memory_data(data, size);
    read_key_frames(s);
    close_data(s);
    auto by_tick = [](const KeyFrame &a, const KeyFrame &b) { return a.tick < b.tick; };
    if (!std::is_sorted(console.keys.begin(), console.keys.end(), by_tick))
        abort();
    std::vector<KeyFrame> kept = console.keys;
    for (int tick : {-2147483647 - 1, -1, 0, 1, 100, 5000, 2147483647}) {
        KeyCameraView view;
        if (key_camera_view(tick, &view) == kept.empty())
            abort();
        delete_key_frame(tick);
        console.keys = kept;
    }
    console.keys.clear();
    return 0;
}
