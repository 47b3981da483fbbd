// Any bytes as a key-camera file ("readkeys"): nine numbers a line or the
// file is refused; the camera then stands somewhere finite-or-not but never
// reads outside its keys.
#include <cstdint>
#include <cstdlib>

#include "core/console.h"
#include "core/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataStream *s = open_memory_data(data, size);
    bool ok = read_key_frames(s);
    close_data(s);
    if (ok)
        for (int tick : {-2147483647 - 1, -1, 0, 1, 100, 5000, 2147483647}) {
            KeyCameraView view;
            if (key_camera_view(tick, &view) == console.keys.empty())
                abort();
        }
    console.keys.clear();
    return 0;
}
