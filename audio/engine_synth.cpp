// The sample-by-sample synthesis of one engine voice: firings started at
// the engine's firing rate, each a bilinear mix of four recorded firings,
// summed with the pipe's echoes of what the voice already produced.
#include <algorithm>
#include <cmath>

#include "audio/engine_sound.h"

namespace
{
constexpr uint32_t phase_one = 1u << 24;
constexpr float output_limit = 16; // keeps the pipe's feedback bounded

// The pair of entries around x in an ascending list and x's place between
// them (1 when both are the same entry).
void bracket(const std::vector<float> &values, float x, int *lo, int *hi, float *t)
{
    int n = (int)values.size();
    int upper = 0;
    while (upper < n && !(values[upper] > x))
        upper++;
    *hi = std::min(upper, n - 1);
    *lo = std::max(upper - 1, 0);
    if (*lo == *hi) {
        *t = 1;
        return;
    }
    float span = values[*hi] - values[*lo];
    *t = span != 0 ? std::clamp((x - values[*lo]) / span, 0.0f, 1.0f) : 1.0f;
}

// Every voice starts its cell's recording at cycle c of its P cycles and
// steps so that one recorded cycle lasts one firing period.
void start_firing(EngineVoice &v, float rpm, float load)
{
    const EngineProfile &p = v.profile;
    uint32_t n = v.firings;
    float r = firing_rpm(p, rpm, n);
    FiringMix mix = firing_mix(*p.table, r, load);
    // Above one firing per sample the phase could not keep up; no engine gets near.
    v.frequency = std::clamp(r * p.firings_per_revolution / 60, 5.0f, (float)engine_sample_rate);
    for (int j = 0; j < firing_voice_count; j++) {
        const SoundCell &cell = p.table->cells[mix.cells[j]];
        uint32_t cycle = cell.remap.empty() ? n : (uint32_t)cell.remap[n % cell.remap.size()];
        double cycle_length = (double)cell.length / cell.periods;
        FiringVoice &f = v.voices[j];
        f.samples = cell.samples;
        f.length = cell.length;
        f.position = (int64_t)std::floor(cycle_length * (cycle % (uint32_t)cell.periods)) << voice_position_shift;
        f.step = (int64_t)(v.frequency / engine_sample_rate * cycle_length * (1 << voice_position_shift));
        f.gain = mix.weights[j];
    }
    v.firings++;
}

float voice_sample(FiringVoice &f)
{
    if (!f.samples)
        return 0;
    int64_t i = f.position >> voice_position_shift;
    if (i >= f.length)
        return 0; // the recording has played out until the next firing
    f.position += f.step;
    return f.gain * f.samples[i];
}

float pipe_echoes(const EngineVoice &v)
{
    float s = 0;
    for (const PipeTap &t : v.profile.pipe) {
        int i = (v.write - t.delay) & (engine_ring_size - 1);
        s += t.gain * v.ring[i];
    }
    return s;
}

uint8_t to_byte(float s)
{
    return (uint8_t)std::clamp(std::lround(s * 127 + 127), 0L, 255L);
}
} // namespace

FiringMix firing_mix(const SoundTable &table, float rpm, float load)
{
    int r0, r1, c0, c1;
    float u, t;
    bracket(table.rpm, rpm, &r0, &r1, &u);
    bracket(table.load, load, &c0, &c1, &t);
    int w = table.columns;
    return {{r0 * w + c0, r1 * w + c0, r0 * w + c1, r1 * w + c1}, {(1 - u) * (1 - t), u * (1 - t), (1 - u) * t, u * t}};
}

float firing_rpm(const EngineProfile &p, float rpm, uint32_t n)
{
    float bias = p.bias[n % p.bias.size()];
    float scale = p.scale[n % p.scale.size()];
    return std::max(p.min_rpm, scale * (rpm + bias));
}

void reset_engine_voice(EngineVoice &v, const EngineProfile &p)
{
    v.profile = p;
    v.ring.assign(engine_ring_size, 0.0f);
    v.write = engine_first_write;
    v.phase = 0;
    v.firings = 0;
    v.frequency = 10;
    v.last_rpm = 1000;
    const SoundCell &first = p.table->cells[0];
    for (FiringVoice &f : v.voices)
        f = {first.samples, first.length, 0, 0, 0};
    v.volume_factor = 1;
}

int engine_samples_due(int play, int write)
{
    int k = (play - write + engine_ring_size + engine_lead_samples) % engine_ring_size;
    return std::min(k, engine_max_batch);
}

void synthesise_engine(EngineVoice &v, const EngineState &state, int count, uint8_t *out)
{
    float load = engine_load(v.profile, state.torque);
    for (int i = 0; i < count; i++) {
        float s = pipe_echoes(v);
        for (FiringVoice &f : v.voices)
            s += voice_sample(f);
        s = std::clamp(s, -output_limit, output_limit);
        v.ring[v.write] = s;
        if (out)
            out[i] = to_byte(s);
        v.phase += (uint32_t)std::lround(v.frequency / engine_sample_rate * phase_one);
        if (v.phase >= phase_one) {
            v.phase -= phase_one;
            float rpm = v.last_rpm + (float)i / (float)count * (state.rpm - v.last_rpm);
            start_firing(v, rpm, load);
        }
        v.write = (v.write + 1) & (engine_ring_size - 1);
    }
    v.last_rpm = state.rpm;
}
