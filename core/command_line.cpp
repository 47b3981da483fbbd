/*
 * Turns saved settings and command-line arguments into the values the program starts with.
 * derive_engine_params fills the engine parameters from the settings, and parse_command_line then
 * walks the arguments against one option table whose entries write straight into the run flags,
 * the engine parameters or the settings. The derivation has to come first, because it assigns
 * fields that options such as --lod-scale override. Messages collect in one shared error text,
 * which can hold warnings even when the parse succeeds. The same table supplies the help entries,
 * so an option's parsing and its documentation sit together.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/program_options.h"
#include "core/settings.h"

// Overwrites every field it derives, so calling it again after the command line was parsed would
// drop the overrides. It leaves erosion_strength alone, since no setting feeds that field.
void derive_engine_params(const Settings &s, EngineParams &engine)
{
    // A detail of 0 would make the factor infinite; the lowest setting means
    // "as coarse as it gets", which 1 already is.
    engine.terrain_detail = 0.125 / std::max(s.ground_detail.value, 1.0);
    // Higher detail skips fewer levels: a detail of 10 skips none, 7 skips 3, and anything below 0
    // still skips 10.
    engine.ground_texture_skip = (int)std::clamp(std::lround(10 - s.ground_texture_detail.value), 0L, 10L);
    // The index counts doublings from 32, so 0 gives 32, 1 gives 64 and 2 gives 128. It must be
    // non-negative and small, as it is used directly as a shift count.
    engine.ground_texture_tile = 32 << s.ground_texture_dim.index;
    // Falls in a straight line from 2 at detail 0 through 1 at detail 50 to 0 at detail 100.
    double scale = 0.02 * std::clamp(100 - s.model_detail.value, 0.0, 100.0);
    // Only the coarse half is cubed, so low detail drops off steeply while high detail stays
    // linear: detail 25 gives 1.5 and then 3.375, detail 80 stays at 0.4. Both branches give 1 at
    // detail 50, so there is no jump between them.
    engine.lod_scale = scale > 1 ? scale * scale * scale : scale;
    // The bias is 50 up to detail 10, falls evenly and reaches 0 from detail 30 on. Detail 15
    // gives 0.25 inside the clamp and so 37.5.
    engine.lod_bias = 50 - 50 * std::clamp((s.model_detail.value - 10) * 0.05, 0.0, 1.0);
    // Clamping before rounding keeps the rounded result within 0 to 10; a detail of 6.4 leaves 3.6
    // and skips 4 levels.
    engine.model_texture_skip = (int)std::lround(std::clamp(10 - s.model_texture_detail.value, 0.0, 10.0));
    engine.texture_compression = s.texture_compress.index;
    engine.roost_frequency = (int)std::lround(s.roost_density.value);
    engine.reflections = s.reflections.index != 0;
}

// Puts the address at the front of a fixed-length list, newest first.
void push_server_history(Settings &s, const std::string &address)
{
    // Only the newest entry is compared, so reconnecting to the same server leaves the list as it
    // is, while an address further down is added again at the front.
    if (address.empty() || s.server_name_hist[0] == address)
        return;
    // Runs from the oldest slot down so that each entry is copied before it is overwritten; going
    // upwards would fill the list with the first address. The oldest entry drops out.
    for (int i = server_history_count - 1; i > 0; i--)
        s.server_name_hist[i] = s.server_name_hist[i - 1];
    s.server_name_hist[0] = address;
}

bool only_open_home(int argc, const char *const *argv)
{
    // Holds only when the option is the sole argument. Next to others it is an ordinary table
    // entry that parses and changes nothing.
    return argc == 2 && strcmp(argv[1], "--open-home") == 0;
}

namespace {
// Decides whether an option consumes a value and whether a missing one is an error. It converts
// nothing: each apply function reads its own text.
enum class Kind { flag, integer, real, text, any };

// Bundles references to the caller's objects, so the table's lambdas need no captures and can be
// stored as plain function pointers. Whatever an option writes reaches the caller at once.
struct Parse {
    RunFlags &flags;
    EngineParams &engine;
    Settings &settings;
    std::string &errors;
};

struct Option {
    ProgramOption doc; // name, value, default and help: the --help text comes from here
    Kind kind;
    // Returns false when the value is bad (the parse then fails with "Bad arg").
    bool (*apply)(Parse &p, const char *value);
};

// Whole texts only: "800x" or a number past an int is a bad value, never 800
// or whatever the overflow made of it.
bool read_int(const char *v, int &out)
{
    long long n;
    if (!read_whole_number(v, INT_MIN, INT_MAX, &n))
        return false;
    out = (int)n;
    return true;
}

bool read_real(const char *v, double &out)
{
    return read_real_number(v, -DBL_MAX, DBL_MAX, &out);
}

// "X,Y,Z": three whole real numbers and nothing else.
bool read_three_reals(const char *v, float out[3])
{
    std::string text = v;
    size_t at = 0;
    for (int i = 0; i < 3; i++) {
        // The third piece runs to the end of the text instead of to a comma, so "1,2,3,4" hands
        // "3,4" to the number reader as one piece. With fewer than two commas the search fails and
        // the text is refused.
        size_t comma = i < 2 ? text.find(',', at) : text.size();
        if (comma == std::string::npos)
            return false;
        double x;
        // The float limits, not the double ones, keep the narrowing below within range.
        if (!read_real_number(text.substr(at, comma - at).c_str(), -FLT_MAX, FLT_MAX, &x))
            return false;
        // Earlier elements are already written when a later piece fails, so callers must discard
        // the array on false.
        out[i] = (float)x;
        at = comma + 1;
    }
    return true;
}

// Runs f only on a number that was read, and ignores what f returns. An option that may still
// refuse the value for its range therefore calls read_int itself.
template <typename F> bool with_int(const char *v, F f)
{
    int n;
    if (!read_int(v, n))
        return false;
    f(n);
    return true;
}

template <typename F> bool with_real(const char *v, F f)
{
    double x;
    if (!read_real(v, x))
        return false;
    f(x);
    return true;
}

// Out-of-range values are clamped as the option says and the player is told
// which value was used, so a typo never passes silently.
double clamped(Parse &p, const char *option, const char *given, double x, double lo, double hi)
{
    double used = std::clamp(x, lo, hi);
    if (used != x) {
        char text[256];
        // The given text is cut to 40 characters so that a long argument cannot push the limits
        // and the used value out of the buffer.
        snprintf(text, sizeof text, "%s %.40s is out of range (%g to %g): using %g\n", option, given, lo, hi, used);
        p.errors += text;
    }
    return used;
}

// Values that cannot be clamped into sense (a window 0 pixels wide, a frame
// rate of 0) are refused before anything starts.
bool in_range(Parse &p, const char *option, const char *given, double x, double lo, double hi)
{
    // Written as a test for being inside, so a value that is not a number fails both comparisons
    // and is refused.
    if (x >= lo && x <= hi)
        return true;
    char text[256];
    snprintf(text, sizeof text, "%s %.40s is out of range (%g to %g)\n", option, given, lo, hi);
    p.errors += text;
    return false;
}

// Help text standing in for a default that depends on the player's settings and so cannot be
// written as a fixed number.
constexpr const char *from_config = "from the config";

// In table order: the first match wins.
const Option options[] = {
    {{"--open-home", nullptr, nullptr, "open the home directory and exit"},
     Kind::flag,
     [](Parse &, const char *) { return true; }},
    {{"--fugly", nullptr, nullptr, "flat shading and simple drawing"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.fugly = true; }},
    {{"--nosound", nullptr, nullptr, "no sound"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.no_sound = true; }},
    {{"--novertexarrays", nullptr, nullptr, "draw without vertex arrays"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.no_vertex_arrays = true; }},
    {{"--learn", nullptr, nullptr, "robots learn racing lines from you and save them"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.learn = true; }},
    {{"--nolearn", nullptr, nullptr, "robots learn no racing lines (the default)"},
     Kind::flag,
     [](Parse &p, const char *) { return !(p.flags.learn = false); }},
    {{"--nommx", nullptr, nullptr, "no MMX compositing"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.no_mmx = true; }},
    {{"--debug", nullptr, nullptr, "more lines in the log"},
     Kind::flag,
     [](Parse &p, const char *) {
         // Sets a level instead of raising it, so of --debug and --super-debug the later one on
         // the line counts.
         p.flags.debug = 1;
         return true;
     }},
    {{"--super-debug", nullptr, nullptr, "still more lines in the log, and the robots' racing lines drawn"},
     Kind::flag,
     [](Parse &p, const char *) {
         p.flags.debug = 2;
         return true;
     }},
    {{"--practice", nullptr, nullptr, "practice race"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.practice = true; }},
    {{"--warp", nullptr, nullptr, "race as fast as possible, then start the next"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.warp = true; }},
    {{"--texture-detail", "N", from_config, "model texture levels skipped, 0 to 4"},
     Kind::integer,
     [](Parse &p, const char *v) {
         // A value of 7 is stored as 4 with a line added to the errors, and the parse goes on.
         return with_int(v,
                         [&](int n) { p.engine.model_texture_skip = (int)clamped(p, "--texture-detail", v, n, 0, 4); });
     }},
    {{"--ground-texture-detail", "N", from_config, "ground texture levels skipped, 0 to 4"},
     Kind::integer,
     [](Parse &p, const char *v) {
         return with_int(
             v, [&](int n) { p.engine.ground_texture_skip = (int)clamped(p, "--ground-texture-detail", v, n, 0, 4); });
     }},
    {{"--roostfrequency", "N", from_config, "roost thrown by the wheels, 0 to 1000"},
     Kind::integer,
     [](Parse &p, const char *v) {
         return with_int(v,
                         [&](int n) { p.engine.roost_frequency = (int)clamped(p, "--roostfrequency", v, n, 0, 1000); });
     }},
    {{"--erode", "X", "0", "strength of the ruts, 0 to 100"},
     Kind::real,
     [](Parse &p, const char *v) {
         return with_real(v, [&](double x) {
             // The strength is held in 1/1024 steps and rounded down: 1.5 becomes 1536, and 150 is
             // first clamped to 100 and becomes 102400.
             p.engine.erosion_strength = (int)std::floor(clamped(p, "--erode", v, x, 0, 100) * 1024);
         });
     }},
    {{"--detail", "X", from_config, "terrain detail factor"},
     Kind::real,
     [](Parse &p, const char *v) { return with_real(v, [&](double x) { p.engine.terrain_detail = x; }); }},
    {{"--max-detail-distance", "X", nullptr, "accepted, no effect"},
     Kind::real,
     [](Parse &, const char *v) { return with_real(v, [](double) {}); }},
    {{"--lod-scale", "X", from_config, "model level-of-detail scale, 1e-06 to 1e+06"},
     Kind::real,
     [](Parse &p, const char *v) {
         return with_real(v, [&](double x) { p.engine.lod_scale = clamped(p, "--lod-scale", v, x, 1e-6, 1e6); });
     }},
    {{"--lod-bias", "X", from_config, "model level-of-detail bias"},
     Kind::real,
     [](Parse &p, const char *v) { return with_real(v, [&](double x) { p.engine.lod_bias = x; }); }},
    {{"--lock-fps", "F", "off", "fixed frame rate, 1 to 1000: every frame advances exactly 1/F s"},
     Kind::real,
     [](Parse &p, const char *v) {
         double x;
         if (!read_real(v, x))
             return false;
         // Stored before the range check, so a refused rate is still in the flags when the parse
         // returns 1.
         p.flags.lock_fps = x;
         // The range verdict has to be this function's result, which with_real would throw away.
         return in_range(p, "--lock-fps", v, x, 1, 1000);
     }},
    {{"--fake-lag", "MS", "0", "simulated network delay in milliseconds, 0 to 1000"},
     Kind::real,
     [](Parse &p, const char *v) {
         // Clamped in milliseconds, so the message shows the unit the player typed, and converted
         // to seconds afterwards: 250 becomes 0.25.
         return with_real(v, [&](double x) { p.flags.fake_lag = clamped(p, "--fake-lag", v, x, 0, 1000) * 0.001; });
     }},
    {{"--fake-loss", "PERCENT", "0", "simulated packet loss, 0 to 100"},
     Kind::integer,
     [](Parse &p, const char *v) {
         return with_int(v, [&](int n) { p.flags.fake_loss = (int)clamped(p, "--fake-loss", v, n, 0, 100); });
     }},
    {{"--record-audio", "FILE", nullptr, "write the sound to FILE instead of playing it"},
     Kind::text,
     [](Parse &p, const char *v) { return (p.flags.record_audio = v, true); }},
    {{"--record-video", nullptr, nullptr, "write every frame drawn to videoNNN.ppm in the home directory"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.record_video = true; }},
    {{"--rotate-lineup", "N", "0", "lineup rotation of races started from the menu"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.rotate_lineup = n; }); }},
    {{"--editor", nullptr, nullptr, "the track editor joins the view cycle (Tab)"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.editor = true; }},
    {{"--hidden-pause", nullptr, nullptr, "no \"Paused\" text"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.hidden_pause = true; }},
    {{"--hidden-hud", nullptr, nullptr, "no riding display and no overlays"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.hidden_hud = true; }},
    {{"--bikes", "N", nullptr, "ignored"},
     Kind::any,
     [](Parse &p, const char *) {
         // Adds a message yet returns true, so the parse continues. When --bikes is the last
         // argument and has no value, this is not called and nothing is said.
         p.errors += "--bikes doesn't do anything anymore\n";
         return true;
     }},
    {{"--width", "N", from_config, "window width, 200 to 16384, kept in the config"},
     Kind::integer,
     [](Parse &p, const char *v) {
         int n;
         if (!read_int(v, n))
             return false;
         // The size is a setting written back to the config: never out of range.
         if (!in_range(p, "--width", v, n, window_side_min, window_side_max))
             return false;
         // Written only once both checks have passed, so a refused width leaves the setting as it
         // was.
         p.settings.xres = n;
         return true;
     }},
    {{"--height", "N", from_config, "window height, 200 to 16384, kept in the config"},
     Kind::integer,
     [](Parse &p, const char *v) {
         int n;
         if (!read_int(v, n))
             return false;
         if (!in_range(p, "--height", v, n, window_side_min, window_side_max))
             return false;
         p.settings.yres = n;
         return true;
     }},
    {{"--depth", "N", "16", "colour bits"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.colour_depth = n; }); }},
    {{"--zdepth", "N", "16", "depth-buffer bits"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.depth_bits = n; }); }},
    {{"--draw-fps", "N", from_config, "frame rate overlay, 1 on, 0 off, kept in the config"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_fps = n; }); }},
    {{"--draw-time", "N", from_config, "clock overlay, 1 on, 0 off, kept in the config"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_time = n; }); }},
    {{"--draw-ping", "N", from_config, "ping overlay, 1 on, 0 off, kept in the config"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_ping = n; }); }},
    {{"--draw-speed", "N", from_config, "speed overlay, 1 on, 0 off, kept in the config"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_speed = n; }); }},
    {{"--draw-render-stats", "N", "0", "render statistics overlay, 1 on, 0 off"},
     Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.draw_render_stats = n; }); }},
    {{"--accurate-skip", nullptr, nullptr, "demo seeking re-simulates exactly"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.accurate_skip = true; }},
    {{"--track", "NAME", "the config's track", "track to load at start"},
     Kind::text,
     [](Parse &p, const char *v) { return (p.flags.start_track = v, true); }},
    {{"--connect", "ADDRESS", nullptr, "join a race server at start (a leading \"trialto:\" is ignored)"},
     Kind::text,
     [](Parse &p, const char *v) {
         std::string address = v;
         // Searching backwards from position 0 matches only at the very start; the 8 erased
         // characters are the prefix with its colon.
         if (address.rfind("trialto:", 0) == 0)
             address.erase(0, 8);
         // Kept apart from the address because the address can be empty, as with "--connect=". The
         // history ignores an empty one, but the option still counts as given.
         p.flags.connect_given = true;
         p.flags.connect_address = address;
         set_text(p.settings.server_name, address);
         push_server_history(p.settings, address);
         return true;
     }},
    {{"--password", "TEXT", nullptr, "password sent when connecting"},
     Kind::text,
     [](Parse &p, const char *v) { return (p.flags.password = v, true); }},
    {{"--chase-center", "X,Y,Z", "0,2.52,0.52", "point the chase camera looks at, in the bike's frame"},
     Kind::text,
     [](Parse &p, const char *v) {
         // Read into a local array first, so a text that fails at its second or third number
         // leaves the flags' camera point whole.
         float c[3];
         if (!read_three_reals(v, c))
             return false;
         std::copy(c, c + 3, p.flags.chase_center);
         return true;
     }},
    {{"--glfinish", nullptr, nullptr, "glFinish after each frame"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.glfinish = true; }},
    {{"--print-orientation", nullptr, nullptr, "print the rider view's camera every frame"},
     Kind::flag,
     [](Parse &p, const char *) { return p.flags.print_orientation = true; }},
    // Answered before the game data is searched (game/early_options.cpp);
    // listed here so that the help names it.
    {{"--check-data", nullptr, nullptr, "find the game data and its tracks, then exit"},
     Kind::flag,
     [](Parse &, const char *) { return true; }},
};

bool takes_value(const Option &o)
{
    return o.kind != Kind::flag;
}

// Numeric options (and --chase-center) report a missing or bad value; text
// options treat a missing value as not given.
bool reports_bad_value(const Option &o)
{
    // --chase-center is of kind text, so it is picked out by name; renaming it in the table means
    // changing it here too.
    return o.kind == Kind::integer || o.kind == Kind::real || strcmp(o.doc.name, "--chase-center") == 0;
}
} // namespace

// Returns 0 to go on and 1 at the first bad argument. Nothing is rolled back: options handled
// before the bad one keep their effect. Callers should judge by the return value, since errors may
// also hold warnings after a 0.
int parse_command_line(int argc, const char *const *argv, RunFlags &flags, EngineParams &engine, Settings &s,
                       std::string &errors)
{
    Parse p{flags, engine, s, errors};
    bool end_of_options = false;
    int files = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const Option *match = nullptr;
        const char *value = nullptr;
        if (!end_of_options) {
            // Only the first "--" ends the options. A second one skips this block and is taken as
            // a file name.
            if (strcmp(arg, "--") == 0) {
                end_of_options = true;
                continue;
            }
            for (const Option &o : options) {
                size_t n = strlen(o.doc.name);
                // The exact spelling takes the next argument as its value whatever it looks like,
                // so "--track --warp" asks for a track named "--warp". As the last argument it
                // leaves the value null.
                if (strcmp(arg, o.doc.name) == 0) {
                    match = &o;
                    if (takes_value(o) && i + 1 < argc)
                        value = argv[++i];
                    break;
                }
                // The '=' test right after the name stops an option from matching a longer word
                // that begins with it. Flags are left out, so "--warp=1" matches nothing and ends
                // as a bad option.
                if (takes_value(o) && strncmp(arg, o.doc.name, n) == 0 && arg[n] == '=') {
                    match = &o;
                    // Points into the argument itself. "--track=" yields an empty text, not null,
                    // and so counts as a given value.
                    value = arg + n + 1;
                    break;
                }
            }
        }
        if (match) {
            if (takes_value(*match) && !value) {
                if (reports_bad_value(*match)) {
                    errors += std::string("Bad arg for ") + match->doc.name + "\n";
                    return 1;
                }
                continue; // a text option without its value is not given
            }
            // Remembers the length so that a failed apply which already explained itself, as
            // in_range does, does not get a second, vaguer message.
            size_t said = errors.size();
            if (!match->apply(p, value)) {
                if (errors.size() == said) // the option has not said why
                    errors += std::string("Bad arg for ") + match->doc.name + "\n";
                return 1;
            }
            continue;
        }
        // A lone "-" is refused here as well. After "--" a name such as "-race" gets past this
        // test and is taken as the file.
        if (arg[0] == '-' && !end_of_options) {
            errors += std::string("bad option '") + arg + "'\n";
            return 1;
        }
        // Everything that is no option counts as a file, and one is the limit. The first name is
        // already stored when a second stops the parse.
        if (++files > 1) {
            errors += "Too many files!\n";
            return 1;
        }
        flags.demo_file = arg;
    }
    return 0;
}

// Copies the help entries in table order, so moving an option in the table also moves it in this
// list.
std::vector<ProgramOption> command_line_options()
{
    std::vector<ProgramOption> docs;
    for (const Option &o : options)
        docs.push_back(o.doc);
    return docs;
}
