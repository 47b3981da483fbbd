// The key camera's console commands: keyframes of the free camera at the
// race tick, and "@keycam/" files of them.
#include <algorithm>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "core/console.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "race/race.h"
#include "track/camera.h"
#include "ui/console_internal.h"

namespace
{
// Callers get an empty string for an empty argument and open no file then. Otherwise the name gets
// the "@keycam/" prefix, which counts towards the length limit, so an overlong name loses its end.
std::string key_file(const char *arguments)
{
    std::string name = console_file_argument(arguments);
    if (name.empty())
        return "";
    return (std::string("@keycam/") + name).substr(0, config_line_max - 1);
}
} // namespace

bool add_key_command(const char *)
{
    // The frame is taken from the free camera even while another view is shown. Its field of view
    // comes from the settings, because the free camera's fields used here hold only place and
    // angles.
    KeyFrame k;
    std::copy(free_camera.position, free_camera.position + 3, k.position);
    yaw_pitch_rotation(free_camera.yaw, free_camera.pitch, k.rotation);
    k.fov = (float)settings.fov.value;
    k.tick = race.tick;
    add_key_frame(k);
    show_message("Keyframe added");
    return true;
}

bool delete_key_command(const char *)
{
    // Matches on the tick the race stands at, so pause or seek to the keyframe's moment first. The
    // message appears whether or not a frame was there.
    delete_key_frame(race.tick);
    show_message("Keyframe deleted");
    return true;
}

bool clear_keys_command(const char *)
{
    console.keys.clear();
    show_message("Keyframes cleared");
    return true;
}

bool list_keys_command(const char *)
{
    // Ticks are printed as seconds: at 128 ticks a second, tick 320 reads 2.50.
    for (const KeyFrame &k : console.keys)
        show_message("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k.position[0],
                     k.position[1], k.position[2], k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3],
                     k.tick * tick_seconds);
    return true;
}

bool read_keys_command(const char *arguments)
{
    std::string name = key_file(arguments);
    DataStream *in = name.empty() ? nullptr : open_data(name.c_str(), "rb");
    // A missing name, a file that does not open and a failed read all end in the same message. The
    // stream is closed after a failed read too.
    bool ok = in && read_key_frames(in);
    if (in)
        close_data(in);
    show_message(ok ? "Camera keys updated" : "Error reading camera keys");
    return true;
}

bool write_keys_command(const char *arguments)
{
    std::string name = key_file(arguments);
    DataStream *out = name.empty() ? nullptr : begin_whole_file(name.c_str());
    bool ok = out && write_key_frames(out);
    // Only a complete write is finished with finish_whole_file; after a failed one the stream is
    // just closed.
    if (ok)
        ok = finish_whole_file(out);
    else if (out)
        close_data(out); // the old file stays
    show_message(ok ? "Camera keys saved" : "Error saving camera keys");
    return true;
}

bool toggle_key_camera_command(const char *)
{
    console.key_camera = !console.key_camera;
    show_message(console.key_camera ? "%.60s ON" : "%.60s OFF", "Keycam mode");
    return true;
}
