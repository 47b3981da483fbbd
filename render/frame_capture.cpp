#include "render/frame_capture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/rider_controls.h"
#include "formats/image.h"
#include "render/gl_caps.h"
#include "render/screen.h"

namespace
{
struct Capture {
    bool screenshot_wanted = false;
    bool counted = false; // the counter was set from the file index
    DataStream *video = nullptr;
    std::string video_name;
    bool video_failed = false; // said once; no more frames this run
};
Capture capture;

// One more than the largest n of the names "video<n>..." in the index, so a
// new run never writes over an earlier recording.
int next_video_number()
{
    int next = 0;
    for (const char *const *n = file_list(); n && *n; n++)
        if (!strncasecmp(*n, "video", 5) && isdigit((unsigned char)(*n)[5]))
            next = std::max(next, (int)strtol(*n + 5, nullptr, 10) + 1);
    return next;
}

std::vector<unsigned char> read_frame(int width, int height)
{
    std::vector<unsigned char> rows;
    if (width <= 0 || height <= 0)
        return rows;
    rows.resize((size_t)width * height * 3);
    if (!read_screen_rgb(width, height, rows.data()))
        rows.clear();
    return rows;
}

void save_screenshot(int width, int height)
{
    if (!capture.counted) {
        app.screenshot_counter = next_screenshot_number(file_list());
        capture.counted = true;
    }
    char name[32];
    snprintf(name, sizeof name, "screenshot%03d.png", app.screenshot_counter);
    std::vector<unsigned char> rows = read_frame(width, height);
    if (rows.empty())
        return;
    std::string game_name = "@" + std::string(name);
    if (!write_png_rgb(game_name.c_str(), width, height, rows.data())) {
        remove_data(game_name.c_str()); // not a half-written picture
        show_message("Can't write \"%s\"", name);
        return;
    }
    show_message("Saved \"%s\"", name);
    app.screenshot_counter++;
}

void fail_video()
{
    show_message("Can't write \"%s\"; video recording stopped", capture.video_name.c_str());
    close_video();
    capture.video_failed = true;
}

// Frames go one after another into one file as PPM pictures ("P6"), the
// stream that video tools read as a sequence of pictures.
void record_video_frame(int width, int height)
{
    if (capture.video_failed)
        return;
    if (!capture.video) {
        char name[32];
        snprintf(name, sizeof name, "video%03d.ppm", next_video_number());
        capture.video_name = name;
        capture.video = open_data(("@" + capture.video_name).c_str(), "wb");
        if (!capture.video)
            return fail_video();
        show_message("Recording video to \"%s\"", name);
    }
    std::vector<unsigned char> rows = read_frame(width, height);
    if (rows.empty())
        return; // no buffer for this frame: it is left out
    put_format(capture.video, "P6\n%d %d\n255\n", width, height);
    size_t row = (size_t)width * 3;
    for (int y = height - 1; y >= 0; y--)
        put_block(capture.video, rows.data() + y * row, row);
    if (data_error(capture.video))
        fail_video();
}
} // namespace

void request_screenshot()
{
    capture.screenshot_wanted = true;
}

void capture_frame(int width, int height, bool record_video)
{
    if (capture.screenshot_wanted) {
        capture.screenshot_wanted = false;
        save_screenshot(width, height);
    }
    if (record_video)
        record_video_frame(width, height);
}

void close_video()
{
    if (capture.video)
        close_data(capture.video);
    capture.video = nullptr;
}

const char *video_file_name()
{
    return capture.video_name.c_str();
}

void finish_gl()
{
    glFinish();
}
