// One block of 1/64 s from the software mixer, the audio thread's work per block.
#include <benchmark/benchmark.h>
#include <vector>

#include "platform/mixer.h"

static void mix_engine_voices(benchmark::State &state)
{
    const int voices = (int)state.range(0);
    SoftwareMixer *m = create_mixer(22050, 22050 / 64, true, 16);
    std::vector<uint8_t> samples(32768);
    // Values run from 28 to 227, around the unsigned 8-bit midpoint of 128: i = 1 gives 128 + 37 -
    // 100 = 65.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (uint8_t)(128 + (int)(i * 37 % 200) - 100);
    std::vector<AudioSource *> sources;
    for (int v = 0; v < voices; v++) {
        AudioSource *s = mixer_create_source(*m, (int)samples.size(), samples.data(), 0);
        // Looped, since a voice that reached its end would leave later iterations with less to
        // mix.
        mixer_set_loop(*s, true);
        // Each voice differs in rate, volume and pan: voice 2 gets 16994, 11000 and -22000.
        mixer_set_rate(*s, 15000 + v * 997);
        mixer_set_volume(*s, 8000 + v * 1500);
        mixer_set_pan(*s, -30000 + v * 4000);
        mixer_play(*s);
        sources.push_back(s);
    }
    for (auto _ : state) {
        mix_block(*m);
        benchmark::DoNotOptimize(m->output.data());
    }
    for (AudioSource *s : sources)
        mixer_free_source(s);
    destroy_mixer(m);
}
BENCHMARK(mix_engine_voices)->Arg(1)->Arg(8)->Arg(40);
