// Texture preparation cost per load: the mip chain and the content test of a
// 512x512 RGBA picture, the largest size our models and decals use.
#include <benchmark/benchmark.h>
#include <random>

#include "formats/image.h"

static Image picture(bool flat)
{
    Image image;
    image.width = image.height = 512;
    image.channels = 4;
    image.pixels.resize(512 * 512 * 4);
    std::mt19937 rng(7);
    for (auto &p : image.pixels)
        p = flat ? 90 : (uint8_t)rng();
    return image;
}

static void build_chain(benchmark::State &state)
{
    Image source = picture(false);
    for (auto _ : state) {
        Image image = source;
        build_mip_chain(&image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(build_chain);

static void content_test(benchmark::State &state)
{
    Image image = picture(true);
    build_mip_chain(&image);
    for (auto _ : state)
        benchmark::DoNotOptimize(next_level_reproduces(image));
}
BENCHMARK(content_test);

static void decode_j7(benchmark::State &state)
{
    std::vector<uint8_t> file = encode_j7(picture(false));
    for (auto _ : state) {
        Image image;
        benchmark::DoNotOptimize(read_j7_memory(file.data(), file.size(), &image));
    }
}
BENCHMARK(decode_j7);
