// Height and triangle-normal queries on a 1025x1025 field, beside a plain
// bilinear lookup over the same array in the same run. The bike step makes
// these queries for every wheel and body contact every tick, so the parity
// rule and border clamping must cost little more than the plain lookup
// (within 2x of it).
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#include "track/terrain.h"

namespace
{

struct Field {
    Terrain t{};
    std::vector<float> xs, zs;
    Field()
    {
        init_terrain(&t, 9, 0.5f); // 1025 x 1025
        for (int k = 0; k < t.side * t.side; k++)
            t.heights[k] = std::sin((float)(k % t.side) * 0.05f) * 4 + std::cos((float)(k / t.side) * 0.03f) * 3;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> d(0, t.world_size);
        for (int k = 0; k < 4096; k++) {
            xs.push_back(d(rng));
            zs.push_back(d(rng));
        }
    }
};

Field &field()
{
    static Field f;
    return f;
}

// The reference: a bilinear lookup with the same border clamping and no parity rule.
// Kept out of line like the queries it is compared with.
__attribute__((noinline)) float bilinear(const Terrain &t, float x, float z)
{
    float last = (float)(t.side - 1);
    float u = x / t.spacing, v = z / t.spacing;
    u = u > 0 ? (u < last ? u : last) : 0;
    v = v > 0 ? (v < last ? v : last) : 0;
    int i = (int)u, j = (int)v;
    int i1 = i + 1 < t.side ? i + 1 : i, j1 = j + 1 < t.side ? j + 1 : j;
    float fu = u - (float)i, fv = v - (float)j;
    const float *h = t.heights;
    float a = h[j * t.side + i] + (h[j * t.side + i1] - h[j * t.side + i]) * fu;
    float b = h[j1 * t.side + i] + (h[j1 * t.side + i1] - h[j1 * t.side + i]) * fu;
    return a + (b - a) * fv;
}

void BM_bilinear_lookup(benchmark::State &state)
{
    Field &f = field();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bilinear(f.t, f.xs[k & 4095], f.zs[k & 4095]));
        k++;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_terrain_height(benchmark::State &state)
{
    Field &f = field();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrain_height(f.t, f.xs[k & 4095], f.zs[k & 4095]));
        k++;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_triangle_normal(benchmark::State &state)
{
    Field &f = field();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(triangle_normal(f.t, f.xs[k & 4095], f.zs[k & 4095]));
        k++;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

BENCHMARK(BM_bilinear_lookup);
BENCHMARK(BM_terrain_height);
BENCHMARK(BM_triangle_normal);

} // namespace
