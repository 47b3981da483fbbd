// The console: menu page 16, opened by the "Chat" action. It lists the
// message lines over the darkened scene and takes one typed line: a line
// beginning with "/" or "\" is a command, anything else is chat for the race
// server. Commands switch display aids, set a few settings, read and write
// bike setups, name the demo being recorded, send a file to the server, list
// the game's files, and record and play back a camera path (the key camera).
//
// The model is headless: drawing is render/console_draw.cpp, and running a
// line, whose commands reach the track, the demos, the sound and the network,
// is ui/console_line.cpp and ui/console_commands.cpp.
//
// Lifetime: the whole run. The input line, its history and the keyframes
// survive closing the page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/menu.h"
#include "core/setting.h"

struct DataStream;

inline constexpr int console_line_max = 119;
inline constexpr int console_history_size = 100;
inline constexpr int console_scroll_max = 950;
inline constexpr int console_shown_lines = 50;     // message lines on the page
inline constexpr int console_text_lines = 53;      // the page's text grid
inline constexpr double console_chat_interval = 2; // seconds between chat lines
inline constexpr const char *console_prompt = "> ";
inline constexpr const char *console_scrolled_marker = "^    ^    ^    ^    ^";

// One point of the key camera's path.
struct KeyFrame {
    float position[3];
    float rotation[4]; // quaternion x, y, z, w
    float fov;         // degrees
    int tick;          // race tick
};

// Where the key camera stands at a tick.
struct KeyCameraView {
    float position[3];
    float rotation[4]; // unit quaternion x, y, z, w
    float fov;
};

// A file offered to the server by "sendfile"; the connection sends it once
// the server agrees and ends with the closing line.
struct FileSend {
    DataStream *file = nullptr; // null: nothing pending
    std::string closing_line;   // "namefile <name>"
};

struct Console {
    TextSetting line{"", "", console_line_max};
    MenuItem input; // the line as a text widget: cursor and insert mode (its text is `line`)
    // Entry 0 is the line being edited, 1 .. history_count - 1 the lines run
    // before, newest first.
    std::string history[console_history_size];
    int history_count = 1;
    int browse = 0;          // the entry shown in the input, 0 the line being edited
    int scroll = 0;          // message lines the view is moved back
    double last_chat = -1e9; // game clock of the last chat line sent
    FileSend sending;

    std::vector<KeyFrame> keys; // ordered by tick
    bool key_camera = false;    // the camera view follows the keyframes

    // Display switches that only the console flips; the display reads them.
    bool suspension_graph = false;
    bool hide_decals = false;

    Console();
};
extern Console console;

// A key for the input line while the console page is open: history,
// scrolling and editing; false for "enter", which runs the line.
bool console_buffer_key(int key);
// The line just run becomes the newest history entry and the input empties.
void remember_console_line(const std::string &text);
// The line put into the input as typed (the cursor at its end).
void set_console_input(const std::string &text);
// The message lines the page shows, oldest first (console_shown_lines of them).
std::vector<std::string> console_view_lines();
// The input line as drawn: prompt, text, and "_" at the cursor.
std::string console_input_text();
// Lets go of a pending file send (shutdown and tests).
void close_console();

// ---- Key camera ----

// The quaternion of a camera turned by yaw about y, then pitch about x.
void yaw_pitch_rotation(float yaw, float pitch, float rotation[4]);
// Inserted behind every keyframe whose tick is not later than its own.
void add_key_frame(const KeyFrame &k);
// Removes the keyframe nearest to the tick among those around it.
void delete_key_frame(int tick);
// "Camera keys saved" / "Camera keys updated" or their errors are the
// callers'; these only tell success.
bool write_key_frames(DataStream *stream);
bool read_key_frames(DataStream *stream);
// The key camera at a tick; false when there are no keyframes.
bool key_camera_view(int tick, KeyCameraView *out);
// The key camera is used for the camera view now.
bool key_camera_active();
