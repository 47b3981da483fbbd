// Engine profiles: the built-in defaults per engine kind and the .braap
// files that change them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/engine_sound.h"
#include "core/datafile.h"

namespace
{
// Starts a bike's profile from numbers fixed in the code, then lets a text file overwrite them.
// engine_profile_for picks the default by kind, looks for a file by texture and then by kind, and
// passes its lines one at a time to read_engine_line, which changes the profile in place. Pipe
// settings from the defaults, the file and the console all end in set_engine_pipe, which turns
// feet into tap delays and gains. engine_load and throttle_gain are asked later, with the finished
// profile, while a voice plays.
struct PipeShape {
    float length, spread, gain;
};
constexpr PipeShape four_stroke_pipe = {5.0f, 0.918f, -0.85f};
constexpr PipeShape two_stroke_pipe = {1.75f, 0.3f, -0.75f};

EngineProfile make_profile(const char *name, const SoundTable *table, float f, float low, float high, float closed_gain,
                           PipeShape pipe)
{
    EngineProfile p;
    p.name = name;
    p.table = table;
    p.firings_per_revolution = f;
    p.low_torque = low;
    p.high_torque = high;
    p.closed_gain = closed_gain;
    p.full_gain = 1.0f;
    p.min_rpm = 1000;
    for (PipeTap &t : p.pipe)
        t = {1, 0};
    set_engine_pipe(p, pipe.length, pipe.spread, pipe.gain, 0, pipe_tap_count - 1);
    // firing_rpm picks entry n % size from both lists, so neither may be empty. A lone 0 and a
    // lone 1 leave the rpm as it is.
    p.bias = {0};
    p.scale = {1};
    return p;
}

bool starts_with(const char *s, const char *prefix)
{
    return s && strncmp(s, prefix, strlen(prefix)) == 0;
}

bool ends_with_f(const char *s)
{
    size_t n = s ? strlen(s) : 0;
    return n > 0 && s[n - 1] == 'f';
}

// Up to engine_list_max numbers after the keyword; a line without any keeps the list.
void read_list(const char *text, std::vector<float> &list)
{
    std::vector<float> values;
    char *end = nullptr;
    for (;;) {
        float x = strtof(text, &end);
        // strtof leaves end at text when no number follows, which ends the list at the first word
        // or at the end of the line. Numbers past the limit are dropped.
        if (end == text || values.size() >= (size_t)engine_list_max)
            break;
        values.push_back(x);
        text = end;
    }
    // Replacing the list only when something was read keeps it from becoming empty, which would
    // make firing_rpm take a remainder by zero.
    if (!values.empty())
        list = values;
}

const char *after_keyword(const char *line, const char *keyword)
{
    size_t n = strlen(keyword);
    // The keyword must be followed by white space or the end of the line, so "pipes 3" is not
    // taken for "pipe".
    if (strncmp(line, keyword, n) != 0 || (line[n] && !isspace((unsigned char)line[n])))
        return nullptr;
    return line + n;
}

std::string trimmed(const char *s)
{
    while (*s && isspace((unsigned char)*s))
        s++;
    std::string t = s;
    while (!t.empty() && isspace((unsigned char)t.back()))
        t.pop_back();
    return t;
}

void read_engine_line(EngineProfile &p, char *line)
{
    // Cutting the line at '#' first keeps comment text out of the numbers and out of a table name.
    if (char *hash = strchr(line, '#'))
        *hash = 0;
    while (*line && isspace((unsigned char)*line))
        line++;
    float x;
    const char *rest;
    if ((rest = after_keyword(line, "pipe"))) {
        // Values missing from the line take the four-stroke shape, whatever the bike's kind: "pipe
        // 3" means 3 feet with spread 0.918 and gain -0.85 over all 16 taps.
        float length = 5.0f, spread = 0.918f, gain = -0.85f;
        int first = 0, last = pipe_tap_count - 1;
        sscanf(rest, "%f %f %f %d %d", &length, &spread, &gain, &first, &last);
        set_engine_pipe(p, length, spread, gain, first, last);
    } else if (sscanf(line, "minrpm %f", &x) == 1) {
        p.min_rpm = x;
    } else if (sscanf(line, "lowtorque %f", &x) == 1) {
        p.low_torque = x;
    } else if (sscanf(line, "hightorque %f", &x) == 1) {
        p.high_torque = x;
    } else if ((rest = after_keyword(line, "bias"))) {
        read_list(rest, p.bias);
    } else if ((rest = after_keyword(line, "scale"))) {
        read_list(rest, p.scale);
    } else if ((rest = after_keyword(line, "soundtable"))) {
        std::string name = trimmed(rest);
        // A table that fails to load leaves the earlier one in place, so the profile still has a
        // table to play.
        if (const SoundTable *t = load_sound_table(name.c_str()))
            p.table = t;
    }
}

bool file_exists(const std::string &name)
{
    DataStream *s = open_data(name.c_str(), "rb");
    if (!s)
        return false;
    close_data(s);
    return true;
}

const char *kind_file(const char *kind)
{
    if (!kind)
        return nullptr;
    if (starts_with(kind, "50"))
        return "@default50.braap";
    if (starts_with(kind, "125"))
        return "@default125.braap";
    // "250f" has to be tested before "250", which is a prefix of it and would otherwise win.
    if (starts_with(kind, "250f"))
        return "@default250f.braap";
    if (starts_with(kind, "250"))
        return "@default250.braap";
    if (starts_with(kind, "450f"))
        return "@default450f.braap";
    return nullptr;
}
} // namespace

EngineProfile default_engine_profile(const char *kind)
{
    // "50" is tested before the final letter, so a kind such as "50f" still gets the 50 cc sound.
    if (starts_with(kind, "50"))
        return make_profile("default_50cc", two_stroke_table(), 1.0f, -3.5f, 1.5f, 0.75f, two_stroke_pipe);
    if (!kind || ends_with_f(kind))
        return make_profile("default_four_stroke", four_stroke_table(), 0.5f, -2.5f, 2.5f, 0.5f, four_stroke_pipe);
    return make_profile("default_two_stroke", two_stroke_table(), 1.0f, -3.5f, 3.5f, 0.75f, two_stroke_pipe);
}

void set_engine_pipe(EngineProfile &p, float length, float spread, float gain, int first, int last)
{
    // Both ends are clamped before the count is taken, so 4 to 99 becomes 4 to 15, or 12 taps.
    first = std::clamp(first, 0, pipe_tap_count - 1);
    last = std::clamp(last, 0, pipe_tap_count - 1);
    int n = last - first + 1;
    if (n < 1)
        return; // an empty range sets nothing
    // Limiting the spread to the length keeps the shortest tap from going below zero feet when the
    // length is positive.
    float m = std::min(length, spread);
    for (int k = first; k <= last; k++) {
        float x = (float)(k - first);
        // Taps shorten from the full length to length - m, closer together
        // towards the end; a lone tap is the whole pipe.
        float l = n > 1 ? length - (x + x * x / (float)((n - 1) * (n - 1))) * m / (float)n : length;
        // A pressure wave runs to the end and back.
        p.pipe[k].delay = (int)std::lround(2 * l * engine_sample_rate / speed_of_sound);
        // Dividing by the tap count keeps the summed gain at `gain`. With the four-stroke pipe
        // over 16 taps, each has -0.053; the first delay is 387 samples (5 feet) and the last 316
        // (4.082 feet).
        p.pipe[k].gain = gain / (float)n;
    }
}

void tune_engine_pipe(EngineProfile &p, const char *kind, const char *arguments)
{
    bool big_four_stroke = kind && (!strcmp(kind, "250f") || !strcmp(kind, "450f"));
    PipeShape shape = big_four_stroke ? four_stroke_pipe : two_stroke_pipe;
    int first = 0, last = pipe_tap_count - 1;
    // sscanf fills from the left and stops at the first value it cannot read, so the rest keep the
    // shape chosen above. Null arguments therefore give the whole preset pipe.
    sscanf(arguments ? arguments : "", "%f %f %f %d %d", &shape.length, &shape.spread, &shape.gain, &first, &last);
    set_engine_pipe(p, shape.length, shape.spread, shape.gain, first, last);
}

void read_engine_file(EngineProfile &p, DataStream *stream)
{
    // Emptied taps let several pipe lines build one pipe from separate ranges. A file without a
    // pipe line ends up with no echoes at all.
    for (PipeTap &t : p.pipe)
        t = {1, 0};
    char line[1024];
    while (get_line(stream, line, sizeof line))
        read_engine_line(p, line);
}

std::string find_engine_file(const char *texture, const char *kind)
{
    if (texture && *texture) {
        std::string name = texture;
        size_t slash = name.rfind('/');
        size_t dot = name.rfind('.');
        // Only a dot after the last slash starts an extension; a dot in a directory name stays.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            name.erase(dot);
        std::string candidate = name + ".braap";
        if (file_exists(candidate))
            return candidate;
        // Texture variants ("frame-red.png") share their family's sound.
        size_t dash = candidate.rfind('-');
        if (dash != std::string::npos) {
            // "frame-red.png" has already been tried as "frame-red.braap"; this tries
            // "frame.braap".
            candidate = candidate.substr(0, dash) + ".braap";
            if (file_exists(candidate))
                return candidate;
        }
    }
    const char *by_kind = kind_file(kind);
    if (by_kind && file_exists(by_kind))
        return by_kind;
    return "";
}

EngineProfile engine_profile_for(const char *texture, const char *kind)
{
    EngineProfile p = default_engine_profile(kind);
    std::string file = find_engine_file(texture, kind);
    if (file.empty())
        return p;
    DataStream *s = open_data(file.c_str(), "rb");
    if (!s)
        return p;
    read_engine_file(p, s);
    close_data(s);
    // Set only once the file has been read, so a profile still carrying a default name shows that
    // no file was applied.
    p.name = file;
    return p;
}

float engine_load(const EngineProfile &p, float torque)
{
    float span = p.high_torque - p.low_torque;
    // Equal torques would divide by zero below, so load becomes a step: 1 from that torque up, 0
    // under it.
    if (span == 0)
        return torque >= p.high_torque ? 1.0f : 0.0f;
    // With the default four-stroke range of -2.5 to 2.5, a torque of 1.25 gives 3.75 / 5 = 0.75.
    // Torques outside the range stick at 0 or 1.
    return std::clamp((torque - p.low_torque) / span, 0.0f, 1.0f);
}

float throttle_gain(const EngineProfile &p, float throttle)
{
    float t = std::clamp(throttle, 0.0f, 1.0f);
    return p.closed_gain + (p.full_gain - p.closed_gain) * t;
}
