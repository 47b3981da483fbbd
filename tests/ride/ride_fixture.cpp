/*
 * Runs the ride tool inside the test process and turns its output into data that tests can check.
 * A global environment prepares the data directories before the first test. Scripts then go into
 * the temporary directory, run_ride hands the arguments to ride_main with two temporary streams,
 * and the CSV read back becomes rows. Files can be written there only once that environment is set
 * up, because the directory's name is empty until then.
 */
#include "ride_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/datafile.h"
#include "sim/step_ride.h"

namespace
{
std::string temp_dir;

// The generated data lies in the build tree; the home directory is a fresh
// temporary one so that nothing of the user's is read or written.
struct RideEnvironment : ::testing::Environment {
    void SetUp() override
    {
        char pattern[] = "/tmp/trialto_ride_XXXXXX";
        temp_dir = mkdtemp(pattern);
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        setenv("XDG_DATA_HOME", temp_dir.c_str(), 1);
        reset_data_roots();
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + temp_dir + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", temp_dir.c_str());
    }
};
::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new RideEnvironment);

std::string read_all(FILE *f)
{
    std::string text;
    // The stream stands at its end after the run wrote to it, so without rewinding nothing would
    // be read.
    rewind(f);
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    return text;
}

std::vector<RideRow> parse_rows(const std::string &csv)
{
    std::vector<RideRow> rows;
    // Starting at the first newline skips the header. A line that does not yield all 12 fields is
    // dropped without a failure, so only a test that looks at the rows notices.
    size_t start = csv.find('\n');
    while (start != std::string::npos && start + 1 < csv.size()) {
        size_t end = csv.find('\n', start + 1);
        std::string line = csv.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        RideRow r{};
        if (sscanf(line.c_str(), "%lf,%d,%lf,%lf,%lf,%lf,%lf,%d,%lf,%lf,%lf,%d", &r.t, &r.bike, &r.x, &r.y, &r.z,
                   &r.speed, &r.rpm, &r.gear, &r.lean, &r.fork, &r.shock, &r.crashed) == 12)
            rows.push_back(r);
        start = end;
    }
    return rows;
}
} // namespace

std::string write_temp_file(const std::string &name, const std::string &text)
{
    std::string path = temp_dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

RideRun run_ride(const std::vector<std::string> &args)
{
    std::vector<std::string> words{"trialto-ride"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so words must not change once they are taken.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    FILE *out = tmpfile(), *err = tmpfile();
    RideRun run;
    run.status = ride_main(static_cast<int>(argv.size()), argv.data(), out, err);
    fflush(out);
    fflush(err);
    std::string csv = read_all(out);
    run.err = read_all(err);
    run.rows = parse_rows(csv);
    // Only a run that reports success must have printed the header.
    if (csv.rfind("t,bike,x,y,z,speed,rpm,gear,lean,fork,shock,crashed\n", 0) != 0 && run.status == 0)
        ADD_FAILURE() << "no CSV header";
    fclose(out);
    fclose(err);
    return run;
}

bool default_track_present()
{
    file_list();
    DataStream *s = open_data("@zaroviruru/terrain.hf", "rb");
    if (!s)
        return false;
    close_data(s);
    return true;
}
