/*
 * Turns the text of a "cameras" file into the camera list and the table from timing gates to
 * cameras. Lines are taken in order: fov, autofovsize and gate lines describe the camera that the
 * next addcamera line creates. A gate is therefore mapped to the current count, which is the index
 * that camera will get. Parsing starts by freeing the previous list, and mappings left without a
 * camera are cleared at the end.
 */
#include "track/camera.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/app.h"
#include "core/datafile.h"
#include "platform/platform.h"
#include "track/scenery.h"

// The table can't start zeroed, since 0 is a valid camera index.
TrackCameras track_cameras = [] {
    TrackCameras c{};
    for (int &g : c.gate_camera)
        g = -1;
    return c;
}();
TrackCamera free_camera = {{0, 0, 0}, 0, 0, 0, 0, camera_default_fov, 0};

void free_cameras()
{
    // The free camera is a separate variable and keeps its state here.
    release(track_cameras.items);
    track_cameras = {};
    for (int &g : track_cameras.gate_camera)
        g = -1;
}

static void add_camera(const TrackCamera &c)
{
    TrackCameras &l = track_cameras;
    if (l.count == l.capacity) {
        int capacity = l.capacity ? l.capacity * 2 : 8;
        void *p = reallocate(l.items, sizeof(TrackCamera) * capacity);
        if (!p)
            return; // the camera is dropped
        l.items = static_cast<TrackCamera *>(p);
        l.capacity = capacity;
    }
    l.items[l.count++] = c;
}

// "gate 3 4 5": those gates belong to the camera the next "addcamera" adds.
static void map_gates(const char *p)
{
    for (;;) {
        while (isspace(static_cast<unsigned char>(*p)))
            p++;
        if (!isdigit(static_cast<unsigned char>(*p)))
            return;
        char *end;
        // strtol reports overflow through errno but does not clear it on success, so an old error
        // would look like a bad number.
        errno = 0;
        long g = strtol(p, &end, 10);
        // A number outside the table ends the line's list; gates before it stay mapped.
        if (errno || g < 0 || g >= camera_gate_table_size)
            return;
        // A gate listed again goes to the later camera.
        track_cameras.gate_camera[g] = track_cameras.count;
        p = end;
    }
}

// Settings waiting for the next addcamera, which resets them: after "fov 60" and two addcamera
// lines the first camera has 60 and the second 90.
struct PendingCamera {
    float fov = camera_default_fov;
    float zoom_size = 0;
};

static void camera_line(const char *line, PendingCamera *pending)
{
    float x, y, z, v;
    if (sscanf(line, "addcamera %f %f %f", &x, &y, &z) == 3) {
        // Yaw, pitch and both rates start at zero.
        TrackCamera c{};
        c.position[0] = x;
        c.position[1] = ground_height(x, z) + y;
        c.position[2] = z;
        c.fov = pending->fov;
        c.zoom_size = pending->zoom_size;
        add_camera(c);
        *pending = PendingCamera{};
    } else if (sscanf(line, "fov %f", &v) == 1) {
        pending->fov = std::fabs(v);
    } else if (sscanf(line, "autofovsize %f", &v) == 1) {
        pending->zoom_size = std::fabs(v);
    } else if (strncmp(line, "gate", 4) == 0 && (line[4] == 0 || isspace(static_cast<unsigned char>(line[4])))) {
        // The character after the word is checked so that a longer word such as "gates" does not
        // match.
        map_gates(line + 4);
    }
}

void parse_cameras(const char *text, size_t size)
{
    free_cameras();
    PendingCamera pending;
    const char *end = text + size;
    for (const char *p = text; p < end;) {
        const char *eol = static_cast<const char *>(memchr(p, '\n', end - p));
        // The text need not end in a zero or a newline; the copy gives sscanf a terminated line.
        std::string line(p, eol ? eol : end);
        p = eol ? eol + 1 : end;
        camera_line(line.c_str(), &pending);
    }
    // Gates listed after the last camera would name one that never came.
    for (int &g : track_cameras.gate_camera)
        if (g >= track_cameras.count)
            g = -1;
    if (app.flags.debug)
        log_printf("%d cameras found\n", track_cameras.count);
}

void read_cameras(const char *path)
{
    // Done before the open, so a missing file does not leave the previous track's cameras behind.
    free_cameras();
    DataStream *in = open_data(path, "rb");
    if (!in)
        return;
    std::string text;
    char block[4096];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0)
        text.append(block, n);
    close_data(in);
    parse_cameras(text.data(), text.size());
}
