#include "tools/mkdata/engine_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/mkdata/output.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int sample_rate = 44100;
constexpr int cycles_per_recording = 4;

// How one kind of engine sounds at one firing: a harmonic series on the
// firing frequency, shaped by an envelope that decays through the cycle.
struct Stroke {
    const char *name;
    double firings_per_revolution;
    double harmonic_falloff; // amplitude of harmonic h is h^-falloff (open throttle)
    int harmonics;
    double decay;     // envelope decay per cycle
    double roughness; // noise share
    std::vector<int> rpm_rows;
    const char *remap; // for every cell, ended by -1
};

const Stroke four_stroke = {"four_stroke", 0.5, 0.9, 24, 4.0, 0.04, {1500, 4500, 8000, 12000}, "-1"};
// Two-strokes fire every turn, ring brighter and die away faster.
const Stroke two_stroke = {"two_stroke", 1.0, 0.6, 32, 7.0, 0.08, {2500, 6500, 10500, 14000}, "0 2 1 3 -1"};

// A small fixed generator, so the data is the same on every build.
struct Noise {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / (double)(1u << 24) * 2 - 1;
    }
};

// One cycle's shape at phase x (0 ... 1); closed throttle is darker and quieter.
double firing_shape(const Stroke &s, double x, double load, const double *phases)
{
    double falloff = s.harmonic_falloff + (1 - load) * 0.8;
    double sum = 0;
    for (int h = 1; h <= s.harmonics; h++)
        sum += std::pow((double)h, -falloff) * std::sin(2 * pi * h * x + phases[h]);
    // A sharp opening of the exhaust, then the pulse dies away.
    double attack = std::min(1.0, x * 40);
    return sum * attack * std::exp(-s.decay * x);
}

// cycles_per_recording firing cycles at the reference rpm, each a little
// different, as signed 16-bit samples peaking at `peak`.
std::vector<double> recording(const Stroke &s, int rpm, double load, double peak)
{
    int cycle = (int)std::lround(sample_rate * 60.0 / (rpm * s.firings_per_revolution));
    Noise noise{(uint32_t)(rpm * 7 + (int)(load * 3) + (s.firings_per_revolution > 0.5 ? 101 : 0))};
    std::vector<double> phases(s.harmonics + 1);
    for (double &p : phases)
        p = noise.next() * 0.6;
    std::vector<double> out;
    for (int c = 0; c < cycles_per_recording; c++) {
        double strength = 1 + 0.08 * noise.next();
        for (int i = 0; i < cycle; i++) {
            double x = (double)i / cycle;
            double rough = s.roughness * noise.next() * std::exp(-3 * x);
            out.push_back(strength * firing_shape(s, x, load, phases.data()) + rough);
        }
    }
    double top = 0;
    for (double v : out)
        top = std::max(top, std::fabs(v));
    for (double &v : out)
        v *= peak / top;
    return out;
}

Bytes pcm16(const std::vector<double> &samples)
{
    Bytes b;
    for (double v : samples) {
        int x = std::clamp((int)std::lround(v * 32767), -32768, 32767);
        b.push_back((uint8_t)(x & 0xff));
        b.push_back((uint8_t)((x >> 8) & 0xff));
    }
    return b;
}

std::string table_name(const Stroke &s)
{
    return strf("sounds/%s.soundtable", s.name);
}

// Rows by rpm, columns closed (load 0) and open (load 1) throttle.
void add_stroke(const Stroke &s)
{
    const double loads[2] = {0, 1};
    // Peaks leave room for the pipe's echoes, which add to the firings.
    const double peaks[2] = {0.25, 0.6};
    std::string table = strf("SOUNDTABLE %d 2\n", (int)s.rpm_rows.size());
    for (int rpm : s.rpm_rows)
        table += strf("%d\n", rpm);
    table += "0\n1\n";
    for (int rpm : s.rpm_rows)
        for (int c = 0; c < 2; c++) {
            std::string file = strf("sounds/%s_%d_%d.raw", s.name, rpm, c);
            add_member(file, pcm16(recording(s, rpm, loads[c], peaks[c])));
            table += strf("%s %d @%s\n", s.remap, cycles_per_recording, file.c_str());
        }
    add_text_member(table_name(s), table);
}

struct Kind {
    const char *kind;
    const Stroke *stroke;
    float pipe_length, pipe_spread, pipe_gain;
    float min_rpm, low_torque, high_torque;
    const char *bias, *scale;
};

const Kind kinds[] = {
    {"450f", &four_stroke, 5.0f, 0.918f, -0.85f, 1200, -2.5f, 2.5f, "0 35 -20 10 -30", "1 1.01 0.995 1"},
    {"250f", &four_stroke, 4.2f, 0.8f, -0.8f, 1600, -2.5f, 2.5f, "0 25 -15 10", "1 1.005 0.995"},
    {"250", &two_stroke, 1.9f, 0.35f, -0.75f, 1500, -3.5f, 3.5f, "0 20 -10", "1 1.01 0.99 1"},
    {"125", &two_stroke, 1.6f, 0.3f, -0.72f, 1800, -3.5f, 3.5f, "0 15 -10", "1 1.01 0.99"},
    {"50", &two_stroke, 1.2f, 0.25f, -0.7f, 2000, -3.5f, 1.5f, "0 10", "1 0.99"},
};

std::string braap_text(const Kind &k)
{
    std::string t = strf("# %s engine: pipe length spread gain first last\n", k.kind);
    t += strf("pipe %.3f %.3f %.3f 0 15\n", k.pipe_length, k.pipe_spread, k.pipe_gain);
    t += strf("minrpm %.0f\nlowtorque %.2f\nhightorque %.2f\n", k.min_rpm, k.low_torque, k.high_torque);
    t += strf("bias %s\nscale %s\n", k.bias, k.scale);
    t += strf("soundtable @%s\n", table_name(*k.stroke).c_str());
    return t;
}
} // namespace

void add_engine_sounds()
{
    add_stroke(four_stroke);
    add_stroke(two_stroke);
    for (const Kind &k : kinds)
        add_text_member(strf("default%s.braap", k.kind), braap_text(k));
}
