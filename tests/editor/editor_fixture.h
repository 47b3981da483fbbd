// A small track for the editor tests: a 33 x 33 field of 2 ft spacing loaded
// from files in a temporary directory, the editor made on it, and a driver
// that feeds mouse and key events through the game loop's own tick.
#pragma once

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/app.h"
#include "core/messages.h"
#include "editor/editor.h"
#include "editor/editor_game.h"
#include "race/race.h"
#include "session/session.h"
#include "track/billboard.h"
#include "track/gates.h"
#include "track/ground.h"
#include "track/statue.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "ui/main_loop.h"

// load() hands these ids to the editor through editor.keys, so they only need to differ from one
// another and from the characters that the tests press.
inline constexpr int key_up = 5001, key_down = 5002, key_left = 5003, key_right = 5004, key_delete = 5005;
inline constexpr int mouse_left = event_mouse_left, mouse_right = event_mouse_left + 2;

// Owns its directory: made with the object and deleted with it. A copy would share the path, and
// the first of the two destroyed would delete the files of both.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir()
    {
        static int counter = 0;
        // The process id keeps test programs that run at the same time apart, the counter the
        // objects of one program: the second one in process 4242 gets trialto_editor_4242_1.
        path = std::filesystem::temp_directory_path() /
               ("trialto_editor_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        // Process ids come round again, so a killed run may have left a directory of this name
        // with old files in it.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string dir() const { return path.string(); }
    void write(const char *name, const std::string &bytes) const
    {
        std::ofstream out(path / name, std::ios::binary);
        // Writing by size rather than as a C string keeps the zero bytes, of which flat heights
        // and the tile map consist.
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
    std::string read(const char *name) const
    {
        // A file that cannot be opened reads as an empty string, so a test that cares about the
        // difference has to check that the file exists.
        std::ifstream in(path / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Heights as a 16-bit inline field over 0..range.
inline std::string inline_field(int m, float spacing, float range, const std::vector<uint16_t> &samples)
{
    char header[128];
    // The samples follow the colon directly. The flat fixture field gives "4 2 0 10", a newline
    // and the colon.
    snprintf(header, sizeof header, "%d %g %g %g\n:", m, spacing, 0.0, range);
    std::string s = header;
    for (uint16_t v : samples) {
        // Low byte first whatever the machine's own order: 0x1234 is written as 0x34, 0x12.
        s.push_back((char)(v & 0xff));
        s.push_back((char)(v >> 8));
    }
    return s;
}

inline std::string grey_ppm(int n, uint8_t v)
{
    return "P6\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n" + std::string((size_t)n * n * 3, (char)v);
}

// True when one of the newest messages contains the text.
inline bool recent_message(const char *text, int depth = 8)
{
    for (int i = 0; i < depth; i++) {
        // A null line is passed over and the search goes on to the full depth.
        const char *line = message_line(i);
        if (line && strstr(line, text))
            return true;
    }
    return false;
}

// These belong together: 2^(4+1) + 1 = 33 vertices a side, 32 gaps of 2 ft make 64 ft, and the
// tile map holds 4^4 = 256 bytes. Change one and the others must follow.
inline constexpr int fixture_m = 4;
inline constexpr int fixture_n = 33;
inline constexpr float fixture_spacing = 2;

// Surfaces: dirt, sand, and the dirt-to-sand transitions the tile painting fits.
inline const char fixture_tileinfo[] = "texture @dirt.png\naddtile\ntexture @sand.png\naddtile\n"
                                       "texture @dirt-sand-0001.png\naddtile\ntexture @dirt-sand-0011.png\naddtile\n"
                                       "texture @dirt-sand-1000.png\naddtile\ntexture @dirt-sand-0100.png\naddtile\n"
                                       "texture @dirt-sand-0010.png\naddtile\n";

inline const char fixture_gates[] = "checkpoints:\n"
                                    "6 [20 0 20] [1 0 0]\n6 [44 0 20] [1 0 0]\n6 [44 0 44] [-1 0 0]\n"
                                    "firstlap:\n0 1 2 \nnormallap:\n0 100001 2 \n";

// There is no SetUp() here: a test, or the SetUp() of a derived fixture, calls open_track() before
// it touches the editor. Input then goes through key() and aim(), and the results are read from
// the global terrain and editor.
class EditorTest : public ::testing::Test
{
  protected:
    // Destroyed with the fixture object, after TearDown(), so the files outlast the loaded track.
    ScratchDir d;
    std::deque<InputEvent> queue;

    void write_track(bool bumpy)
    {
        std::vector<uint16_t> samples((size_t)fixture_n * fixture_n, 0);
        // 7919 is odd, so the 1089 samples all differ modulo 65536, and they are the same in each
        // run. Neighbours can jump far: index 8 gives 63352, index 9 wraps to 5735.
        if (bumpy)
            for (size_t i = 0; i < samples.size(); i++)
                samples[i] = (uint16_t)((i * 7919u) % 65536u);
        d.write("terrain.hf", inline_field(fixture_m, fixture_spacing, bumpy ? 8.0f : 10.0f, samples));
        d.write("shading.ppm", grey_ppm(fixture_n, 200));
        d.write("tileinfo", fixture_tileinfo);
        d.write("tilemap", std::string((size_t)1 << (2 * fixture_m), '\0'));
        d.write("timing_gates", fixture_gates);
        d.write("statues", "[30 0 30] 0.5 @barrel.jm @barrel.png null\n[40 0 30] 0 @barrel.jm @barrel.png null\n");
        d.write("billboards", "[10 0 10] 4 1 @tree.png\n[50 1 10] 6 0.5 #ff0000#@flag.png\n");
    }

    void open_track(bool bumpy = false)
    {
        write_track(bumpy);
        load();
    }

    // A failed ASSERT returns from this method only; its caller carries on without an editor set
    // up.
    void load()
    {
        clear_messages();
        ASSERT_TRUE(load_ground(&terrain, d.dir().c_str(), 0));
        read_timing_gates((d.dir() + "/timing_gates").c_str());
        read_statues((d.dir() + "/statues").c_str());
        read_billboards((d.dir() + "/billboards").c_str());
        build_statue_grid();
        editor.keys = {key_up, key_down, key_left, key_right, 13, 5006, key_delete, mouse_left, mouse_right};
        editor_set_window(1600, 480);
        app.draw_width = 1600;
        app.draw_height = 480;
        editor_init(terrain, d.dir());
        set_widget_value(w_zoom, 0); // the whole field in the window's height
        install_loop();
    }

    // The editor works on the terrain, so it is released first and the ground last.
    void unload()
    {
        editor_release();
        free_billboards();
        free_timing_gates(); // with the statues
        free_ground(&terrain);
    }

    // An override does its own clean-up first and calls this at the end, because the terrain is
    // gone afterwards.
    void TearDown() override
    {
        unload();
        seams = {};
        current_track.dir.clear();
        loop_race_tick = race_tick;
        app.host = {}; // its queue goes with this test
        app.view_mode = ViewMode::rider;
    }

    void install_loop()
    {
        install_editor(nullptr);
        current_track.dir = "edited"; // the loop takes the ground for a loaded track
        loop_race_tick = [] {};       // no race rides here: its ticks only pass
        app.view_mode = ViewMode::editor;
        app.menu_page = -1;
        app.paused = false;
        // The clock stands still and sleeping returns at once, so tests measure time in ticks and
        // do not depend on the machine's speed.
        app.host.now = [] { return 0.0; };
        app.host.sleep = [](double) {};
        app.host.next_event = [this](InputEvent *e) { return pop(e); };
        // The deadline is ignored: with an empty queue this reports no event at once instead of
        // waiting.
        app.host.next_event_before = [this](double, InputEvent *e) { return pop(e); };
    }

    bool pop(InputEvent *e)
    {
        if (queue.empty())
            return false;
        *e = queue.front();
        queue.pop_front();
        return true;
    }

    // ---- Driving ----

    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            run_one_tick();
    }
    // Queues one event and runs one tick, so the loop has had its chance to take it before this
    // returns. A button pressed here stays down until a call with false.
    void key(int id, bool pressed = true)
    {
        queue.push_back({id, pressed ? 1 : 0});
        ticks(1);
    }
    void press_key(int id)
    {
        key(id, true);
        key(id, false);
    }
    // Sets the mouse directly, without an event, so the editor acts on it at the next tick. The
    // pixel is worked out from the view of this moment; aim again after changing the zoom.
    void aim(float x, float z)
    {
        float px, py;
        world_to_screen(x, z, &px, &py);
        editor_set_mouse(px, py);
    }
    void click_widget(int w)
    {
        int row = widget_row(w);
        ASSERT_GE(row, 0) << "widget not shown";
        // Four pixels below the top edge of the row: row 2 is clicked at 2 * panel_row_height + 4.
        editor_set_mouse(10, row * panel_row_height + 4.0f);
        key(mouse_left, true);
        key(mouse_left, false);
    }
    // Press at (x, z), hold for `held` ticks, release.
    void stroke(float x, float z, int held = 1)
    {
        aim(x, z);
        key(mouse_left, true);
        ticks(held);
        key(mouse_left, false);
    }
    void drag(float x0, float z0, float x1, float z1)
    {
        // The press gets its own tick at the start point, so the editor can take hold of what lies
        // there. The mouse then jumps to the end with no points between.
        aim(x0, z0);
        key(mouse_left, true);
        aim(x1, z1);
        ticks(2);
        key(mouse_left, false);
    }
    void choose(int tool) { choose_tool(tool); }

    // ---- Looking ----

    std::vector<float> heights() const
    {
        return std::vector<float>(terrain.heights, terrain.heights + fixture_n * fixture_n);
    }
    float h(int col, int row) const { return vertex_height(terrain, col, row); }
    std::vector<uint8_t> shading()
    {
        reshade_changed(terrain);
        return std::vector<uint8_t>(terrain.shading, terrain.shading + fixture_n * fixture_n * 3);
    }
    // Three floats a vertex, row by row: vertex (c, r) starts at (r * 33 + c) * 3, so column 2 of
    // row 1 is at 105.
    std::vector<float> normals()
    {
        std::vector<float> out;
        for (int r = 0; r < fixture_n; r++)
            for (int c = 0; c < fixture_n; c++) {
                TerrainVector v = vertex_normal(terrain, c, r);
                out.insert(out.end(), {v.x, v.y, v.z});
            }
        return out;
    }
};
