/*
 * Computes engine parameters from the settings and applies the command line on top of them.
 * parse_command_line matches each argument against the options table and calls the entry's apply
 * function, which writes straight into the run flags, engine parameters or settings through Parse.
 * Call derive_engine_params before it, or the derived values replace those given as options.
 * Messages gather in one errors string, which also receives notes about clamped values, so text in
 * it does not mean failure: only the return value tells.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/settings.h"

// Sets the engine fields that depend on the settings; erosion_strength is not among them and keeps
// its value.
void derive_engine_params(const Settings &s, EngineParams &engine)
{
    // A detail of 0 would make the factor infinite; the lowest setting means
    // "as coarse as it gets", which 1 already is.
    engine.terrain_detail = 0.125 / std::max(s.ground_detail.value, 1.0);
    // More detail means less skipping: a detail of 7 gives 3, and 10 or more gives 0.
    engine.ground_texture_skip = (int)std::clamp(std::lround(10 - s.ground_texture_detail.value), 0L, 10L);
    // Doubles with each index: 0 gives 32, 1 gives 64, 2 gives 128.
    engine.ground_texture_tile = 32 << s.ground_texture_dim.index;
    double scale = 0.02 * std::clamp(100 - s.model_detail.value, 0.0, 100.0);
    // Linear up to 1 and cubed above it, with no jump where the two meet. Detail 100 gives 0, 50
    // gives 1, 20 gives 1.6 cubed = 4.096, and 0 gives 8.
    engine.lod_scale = scale > 1 ? scale * scale * scale : scale;
    // Falls from 50 at detail 10 to 0 at detail 30 and stays flat outside that span; detail 20
    // gives 25.
    engine.lod_bias = 50 - 50 * std::clamp((s.model_detail.value - 10) * 0.05, 0.0, 1.0);
    engine.model_texture_skip = (int)std::lround(std::clamp(10 - s.model_texture_detail.value, 0.0, 10.0));
    engine.texture_compression = s.texture_compress.index;
    engine.roost_frequency = (int)std::lround(s.roost_density.value);
    engine.reflections = s.reflections.index != 0;
}

// Puts the address in front and drops the oldest entry. Nothing happens when the address is empty
// or already the newest one.
void push_server_history(Settings &s, const std::string &address)
{
    if (address.empty() || s.server_name_hist[0] == address)
        return;
    // Runs from the back so that each entry is copied before it is overwritten.
    for (int i = server_history_count - 1; i > 0; i--)
        s.server_name_hist[i] = s.server_name_hist[i - 1];
    s.server_name_hist[0] = address;
}

// True only when the option stands alone. Next to other arguments it goes through the options
// table, where it is accepted without effect.
bool only_open_home(int argc, const char *const *argv)
{
    return argc == 2 && strcmp(argv[1], "--open-home") == 0;
}

namespace {
// A flag takes no value; the other kinds take one, after "=" or as the next argument. The kind
// also decides whether a missing value is an error, see reports_bad_value.
enum class Kind { flag, integer, real, text, any };

// Refers to the caller's own objects, so whatever an option wrote before a later argument fails
// stays written.
struct Parse {
    RunFlags &flags;
    EngineParams &engine;
    Settings &settings;
    std::string &errors;
};

// apply is a plain function pointer, so the lambdas in the table cannot capture anything and reach
// their targets through Parse.
struct Option {
    const char *name;
    Kind kind;
    // Returns false when the value is bad (the parse then fails with "Bad arg").
    bool (*apply)(Parse &p, const char *value);
};

bool read_int(const char *v, int &out)
{
    return v && sscanf(v, "%d", &out) == 1;
}

bool read_real(const char *v, double &out)
{
    // The "%lf" conversion also accepts "inf" and "nan". A NaN would pass through std::clamp
    // unchanged, because every comparison with it is false, so it is refused here.
    return v && sscanf(v, "%lf", &out) == 1 && std::isfinite(out);
}

// Calls f only when the text holds a number; otherwise the target keeps its value and the false
// result makes the parse fail.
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
    // std::clamp returns x itself when it is in range, so the exact comparison below is enough to
    // notice a change. "--fake-loss 150" uses 100 and says so, and the parse goes on.
    double used = std::clamp(x, lo, hi);
    if (used != x) {
        char text[256];
        snprintf(text, sizeof text, "%s %.40s is out of range (%g to %g): using %g\n", option, given, lo, hi, used);
        p.errors += text;
    }
    return used;
}

// Values that cannot be clamped into sense (a window 0 pixels wide, a frame
// rate of 0) are refused before anything starts.
bool in_range(Parse &p, const char *option, const char *given, double x, double lo, double hi)
{
    // Both bounds are allowed. The message added below also keeps parse_command_line from
    // appending its general "Bad arg" line.
    if (x >= lo && x <= hi)
        return true;
    char text[256];
    snprintf(text, sizeof text, "%s %.40s is out of range (%g to %g)\n", option, given, lo, hi);
    p.errors += text;
    return false;
}

// In table order: the first match wins.
const Option options[] = {
    {"--open-home", Kind::flag, [](Parse &, const char *) { return true; }},
    {"--fugly", Kind::flag, [](Parse &p, const char *) { return p.flags.fugly = true; }},
    {"--nosound", Kind::flag, [](Parse &p, const char *) { return p.flags.no_sound = true; }},
    {"--novertexarrays", Kind::flag, [](Parse &p, const char *) { return p.flags.no_vertex_arrays = true; }},
    {"--learn", Kind::flag, [](Parse &p, const char *) { return p.flags.learn = true; }},
    {"--nolearn", Kind::flag, [](Parse &p, const char *) { return !(p.flags.learn = false); }},
    {"--nommx", Kind::flag, [](Parse &p, const char *) { return p.flags.no_mmx = true; }},
    {"--debug", Kind::flag, [](Parse &p, const char *) { p.flags.debug = 1;
         return true; }},
    {"--super-debug", Kind::flag, [](Parse &p, const char *) { p.flags.debug = 2;
         return true; }},
    {"--practice", Kind::flag, [](Parse &p, const char *) { return p.flags.practice = true; }},
    {"--warp", Kind::flag, [](Parse &p, const char *) { return p.flags.warp = true; }},
    {"--texture-detail", Kind::integer,
     [](Parse &p, const char *v) {
         // Narrower than the range derive_engine_params can produce for the same field, which goes
         // up to 10.
         return with_int(v,
                         [&](int n) { p.engine.model_texture_skip = (int)clamped(p, "--texture-detail", v, n, 0, 4); });
     }},
    {"--ground-texture-detail", Kind::integer,
     [](Parse &p, const char *v) {
         return with_int(
             v, [&](int n) { p.engine.ground_texture_skip = (int)clamped(p, "--ground-texture-detail", v, n, 0, 4); });
     }},
    {"--roostfrequency", Kind::integer,
     [](Parse &p, const char *v) {
         return with_int(v,
                         [&](int n) { p.engine.roost_frequency = (int)clamped(p, "--roostfrequency", v, n, 0, 1000); });
     }},
    {"--erode", Kind::real,
     [](Parse &p, const char *v) {
         return with_real(v, [&](double x) {
             // Fixed point with 1024 as strength 1, clamped before scaling: 0.5 gives 512, and 250
             // is cut to 100 and gives 102400.
             p.engine.erosion_strength = (int)std::floor(clamped(p, "--erode", v, x, 0, 100) * 1024);
         });
     }},
    {"--detail", Kind::real, [](Parse &p, const char *v) { return with_real(v, [&](double x) { p.engine.terrain_detail = x; }); }},
    {"--max-detail-distance", Kind::real, [](Parse &, const char *v) { return with_real(v, [](double) {}); }},
    {"--lod-scale", Kind::real,
     [](Parse &p, const char *v) {
         return with_real(v, [&](double x) { p.engine.lod_scale = clamped(p, "--lod-scale", v, x, 1e-6, 1e6); });
     }},
    {"--lod-bias", Kind::real, [](Parse &p, const char *v) { return with_real(v, [&](double x) { p.engine.lod_bias = x; }); }},
    {"--lock-fps", Kind::real,
     [](Parse &p, const char *v) {
         double x;
         if (!read_real(v, x))
             return false;
         p.flags.lock_fps = x;
         // The range starts at 1, so the 0 that stands for "off" in RunFlags cannot be given as an
         // option.
         return in_range(p, "--lock-fps", v, x, 1, 1000);
     }},
    {"--fake-lag", Kind::real,
     [](Parse &p, const char *v) {
         // Given and clamped in milliseconds but stored in seconds: 250 becomes 0.25, and 5000 is
         // cut to 1000 and becomes 1.
         return with_real(v, [&](double x) { p.flags.fake_lag = clamped(p, "--fake-lag", v, x, 0, 1000) * 0.001; });
     }},
    {"--fake-loss", Kind::integer,
     [](Parse &p, const char *v) {
         return with_int(v, [&](int n) { p.flags.fake_loss = (int)clamped(p, "--fake-loss", v, n, 0, 100); });
     }},
    {"--record-audio", Kind::text, [](Parse &p, const char *v) { return (p.flags.record_audio = v, true); }},
    {"--record-video", Kind::flag, [](Parse &p, const char *) { return p.flags.record_video = true; }},
    {"--rotate-lineup", Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.rotate_lineup = n; }); }},
    {"--editor", Kind::flag, [](Parse &p, const char *) { return p.flags.editor = true; }},
    {"--hidden-pause", Kind::flag, [](Parse &p, const char *) { return p.flags.hidden_pause = true; }},
    {"--hidden-hud", Kind::flag, [](Parse &p, const char *) { return p.flags.hidden_hud = true; }},
    {"--bikes", Kind::any,
     [](Parse &p, const char *) {
         // Only a notice, since apply still succeeds. The option keeps taking a value so that the
         // 4 in "--bikes 4" is not read as a demo file.
         p.errors += "--bikes doesn't do anything anymore\n";
         return true;
     }},
    {"--width", Kind::integer,
     [](Parse &p, const char *v) {
         int n;
         if (!read_int(v, n))
             return false;
         // The size is a setting written back to the config: never out of range.
         if (!in_range(p, "--width", v, n, window_side_min, window_side_max))
             return false;
         p.settings.xres = n;
         return true;
     }},
    {"--height", Kind::integer,
     [](Parse &p, const char *v) {
         int n;
         if (!read_int(v, n))
             return false;
         if (!in_range(p, "--height", v, n, window_side_min, window_side_max))
             return false;
         p.settings.yres = n;
         return true;
     }},
    {"--depth", Kind::integer, [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.colour_depth = n; }); }},
    {"--zdepth", Kind::integer, [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.depth_bits = n; }); }},
    {"--draw-fps", Kind::integer, [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_fps = n; }); }},
    {"--draw-time", Kind::integer, [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_time = n; }); }},
    {"--draw-ping", Kind::integer, [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_ping = n; }); }},
    {"--draw-speed", Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.settings.draw_speed = n; }); }},
    {"--draw-render-stats", Kind::integer,
     [](Parse &p, const char *v) { return with_int(v, [&](int n) { p.flags.draw_render_stats = n; }); }},
    {"--accurate-skip", Kind::flag, [](Parse &p, const char *) { return p.flags.accurate_skip = true; }},
    {"--track", Kind::text, [](Parse &p, const char *v) { return (p.flags.start_track = v, true); }},
    {"--connect", Kind::text,
     [](Parse &p, const char *v) {
         std::string address = v;
         // Finding the prefix at position 0 makes this a test of the start only: "trialto:host"
         // becomes "host", and the same text further in is left alone.
         if (address.rfind("trialto:", 0) == 0)
             address.erase(0, 8);
         // Kept apart from the address because "--connect=" is valid and gives an empty one.
         p.flags.connect_given = true;
         p.flags.connect_address = address;
         set_text(p.settings.server_name, address);
         push_server_history(p.settings, address);
         return true;
     }},
    {"--password", Kind::text, [](Parse &p, const char *v) { return (p.flags.password = v, true); }},
    {"--chase-center", Kind::text,
     [](Parse &p, const char *v) {
         // Read into a local array first, so a value with fewer than three numbers, such as
         // "0,2.5", leaves chase_center untouched.
         float c[3];
         if (sscanf(v, "%f,%f,%f", &c[0], &c[1], &c[2]) != 3)
             return false;
         std::copy(c, c + 3, p.flags.chase_center);
         return true;
     }},
    {"--glfinish", Kind::flag, [](Parse &p, const char *) { return p.flags.glfinish = true; }},
    {"--print-orientation", Kind::flag, [](Parse &p, const char *) { return p.flags.print_orientation = true; }},
};

bool takes_value(Kind k)
{
    return k != Kind::flag;
}

// Numeric options (and --chase-center) report a missing or bad value; text
// options treat a missing value as not given.
bool reports_bad_value(const Option &o)
{
    return o.kind == Kind::integer || o.kind == Kind::real || strcmp(o.name, "--chase-center") == 0;
}
} // namespace

// Returns 0 when all arguments were accepted and 1 at the first one that was not; the arguments
// after that are not looked at.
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
            // Everything after "--" counts as a file name, which allows a demo file whose name
            // starts with a dash.
            if (strcmp(arg, "--") == 0) {
                end_of_options = true;
                continue;
            }
            for (const Option &o : options) {
                size_t n = strlen(o.name);
                if (strcmp(arg, o.name) == 0) {
                    match = &o;
                    // The next argument is taken even if it starts with a dash, so "--lod-bias -5"
                    // works. At the end of the list value stays null and is dealt with below.
                    if (takes_value(o.kind) && i + 1 < argc)
                        value = argv[++i];
                    break;
                }
                // The "=" must follow the name directly, so "--depthx=3" does not match "--depth".
                // For "--lod-scale=2" n is 11, arg[11] is "=" and value points at "2".
                if (takes_value(o.kind) && strncmp(arg, o.name, n) == 0 && arg[n] == '=') {
                    match = &o;
                    value = arg + n + 1;
                    break;
                }
            }
        }
        if (match) {
            // Past this check an option that takes a value has one, which the text options rely on
            // when they assign it to a std::string.
            if (takes_value(match->kind) && !value) {
                if (reports_bad_value(*match)) {
                    errors += std::string("Bad arg for ") + match->name + "\n";
                    return 1;
                }
                continue; // a text option without its value is not given
            }
            // The length before the call shows whether apply added its own message, as in_range
            // does, so that one error is not reported twice.
            size_t said = errors.size();
            if (!match->apply(p, value)) {
                if (errors.size() == said) // the option has not said why
                    errors += std::string("Bad arg for ") + match->name + "\n";
                return 1;
            }
            continue;
        }
        // Reached when no option matched. A lone "-" is refused here as well, unless "--" came
        // before it.
        if (arg[0] == '-' && !end_of_options) {
            errors += std::string("bad option '") + arg + "'\n";
            return 1;
        }
        // At most one argument may be a file, wherever it stands among the options.
        if (++files > 1) {
            errors += "Too many files!\n";
            return 1;
        }
        flags.demo_file = arg;
    }
    return 0;
}
