// Stand-in for libFuzzer when the compiler has none: feeds every file under the
// seed directory, then a fixed number of deterministic mutations of them, to the
// target. Run under the sanitizer build it catches the same class of faults on
// the inputs we know about, without needing clang.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Seeds are run unchanged first, then random picks from them are copied, edited and run. The order
// of the files and the generator's seed are both fixed, so the same seeds and run count give the
// same inputs each time. The target's return value is ignored: a failure shows only by ending the
// process, and the closing summary is printed when no input did so.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A missing directory gives an empty list, not an error. Paths are sorted because directory order
// is unspecified and seeds are later picked by index.
static std::vector<std::vector<uint8_t>> read_seeds(const char *dir)
{
    std::vector<std::vector<uint8_t>> seeds;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return seeds;
    std::vector<std::filesystem::path> paths;
    for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file())
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (auto &p : paths) {
        std::ifstream in(p, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// Applies one to eight edits in place. Edits that need an existing byte do nothing on empty input,
// which also avoids a remainder by zero.
static void mutate(std::vector<uint8_t> &d, std::mt19937 &rng)
{
    int edits = 1 + rng() % 8;
    for (int i = 0; i < edits; i++) {
        switch (rng() % 5) {
        case 0:
            if (!d.empty())
                d[rng() % d.size()] = (uint8_t)rng();
            break;
        case 1:
            // The new length is below the old one, so this cuts at least one byte and may leave
            // none.
            if (!d.empty())
                d.resize(rng() % d.size());
            break;
        case 2:
            d.insert(d.begin() + (d.empty() ? 0 : rng() % d.size()), (uint8_t)rng());
            break;
        case 3:
            if (!d.empty())
                d[rng() % d.size()] ^= (uint8_t)(1u << (rng() % 8));
            break;
        default: {
            static const char *tokens[] = {"-", "\n", " ", "0", "-1", "99999999", "1e308", "\"", "#", ":"};
            // The 10 must match the number of tokens above.
            const char *t = tokens[rng() % 10];
            size_t at = d.empty() ? 0 : rng() % d.size();
            d.insert(d.begin() + at, t, t + strlen(t));
        }
        }
    }
}

int main(int argc, char **argv)
{
    auto seeds = read_seeds(argc > 1 ? argv[1] : "");
    // One empty input keeps the random pick below from dividing by zero.
    if (seeds.empty())
        seeds.push_back({});
    for (auto &s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937 rng(12345);
    // Text that is not a number gives 0, which leaves only the unchanged seeds.
    int runs = getenv("FUZZ_RUNS") ? atoi(getenv("FUZZ_RUNS")) : 3000;
    for (int i = 0; i < runs; i++) {
        std::vector<uint8_t> d = seeds[rng() % seeds.size()];
        mutate(d, rng);
        LLVMFuzzerTestOneInput(d.data(), d.size());
    }
    printf("%zu seeds, %d mutated inputs\n", seeds.size(), runs);
    return 0;
}
