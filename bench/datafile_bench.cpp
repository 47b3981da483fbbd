// Opening archive members by game name: the index lookup is a binary search
// over names compared without regard to case, so it should stay flat as the
// data grows.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/archive_writer.h"
#include "core/datafile.h"

namespace
{
// Temporary game directory with one archive of 16-byte members, to which the data roots point
// while the tree lives. The environment is process-wide, so two trees must not live at once.
struct BenchTree {
    std::filesystem::path dir;
    explicit BenchTree(int members)
    {
        char pattern[] = "/tmp/trialto_bench_XXXXXX";
        // mkdtemp fills in the X's in place, hence a writable array rather than a string literal.
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir / "game");
        std::vector<ArchiveMember> list;
        for (int i = 0; i < members; i++)
            list.push_back({"Tracks/T" + std::to_string(i) + "/terrain.hf", std::vector<uint8_t>(16, (uint8_t)i)});
        write_archive((dir / "game" / "zzzz.saf").c_str(), list);
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        setenv("QZ_HOME", (dir / "game").c_str(), 1);
        reset_data_roots();
        file_list();
    }
    ~BenchTree()
    {
        reset_data_roots();
        std::filesystem::remove_all(dir);
    }
};
} // namespace

static void open_member_by_name(benchmark::State &state)
{
    int members = (int)state.range(0);
    BenchTree tree(members);
    int i = 0;
    for (auto _ : state) {
        // Spelled in another case than stored, so a match needs the case-blind comparison. The
        // modulo walks through the members in turn: with 100 of them, i = 107 asks for
        // @tracks/t7/TERRAIN.HF.
        std::string name = "@tracks/t" + std::to_string(i++ % members) + "/TERRAIN.HF";
        DataStream *s = open_data(name.c_str(), "rb");
        benchmark::DoNotOptimize(get_byte(s));
        close_data(s);
    }
}
// A hundredfold more members takes a binary search only from about 7 steps to about 14.
BENCHMARK(open_member_by_name)->Arg(100)->Arg(10000);

static void read_lines(benchmark::State &state)
{
    std::string text;
    for (int i = 0; i < 20000; i++)
        text += "gate " + std::to_string(i) + " 1.5 2.5 3.5\n";
    for (auto _ : state) {
        DataStream *s = open_memory_data(text.data(), text.size());
        // The longest line, gate 19999, is 23 characters with its newline and fits whole.
        char line[128];
        while (get_line(s, line, sizeof line))
            benchmark::DoNotOptimize(line[0]);
        close_data(s);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(read_lines);
