// Options by name, shared by the command line and the settings file.
#include "server/server_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t motd_bytes = 200; // one chat line
// Compared with the line as it stands in the file, spaces and carriage return included, but not
// the newline.
constexpr size_t settings_line_bytes = 1023;

// The command line's options; a settings file's keys are the same names
// without their dashes (--config only on the command line).
const ProgramOption options[] = {
    {"--track", "DIR", "the first track of the game data", "track to race on"},
    {"--laps", "N", "3", "laps of a race, 0 to 1000, 0 for a timed race only"},
    {"--minutes", "M", "0", "a timed race of M minutes, 0 to 1440, laps added after the time"},
    {"--port", "P", "19800", "UDP port the server listens on"},
    {"--password", "WORD", "none", "password a rider must give to join"},
    {"--max-riders", "N", "40", "riders in a race at most, 1 to 160"},
    {"--erode", "X", "0", "strength of the ruts, 0 to 100, as the game's --erode"},
    {"--warmup", "SECONDS", "30", "from the first rider joining to the start"},
    {"--pause", "SECONDS", "15", "from the end of a race to the next"},
    {"--timeout", "SECONDS", "10", "silence after which a rider is dropped, 1 to 3600"},
    {"--finish-time", "SECONDS", "120", "the others' time to finish after the winner, then DNF; 0 to 86400"},
    {"--idle-time", "SECONDS", "60", "standing still this long sets a rider aside (DNF), 10 to 86400"},
    {"--home", "DIR", "the game's home directory", "where results.txt is written"},
    {"--fake-lag", "MS", "0", "simulated network delay in milliseconds; above 1000 counts as 1000"},
    {"--fake-loss", "PERCENT", "0", "simulated packet loss, 0 to 100"},
    {"--motd", "TEXT", "none", "message of the day, sent to each joining rider as chat"},
    {"--sendfile", "accept|deny", "deny", "take files riders send from the console into HOME/incoming/"},
    {"--max-per-address", "N", "4", "slots the riders of one address may hold, 1 to 160"},
    {"--files-per-rider", "N", "16", "files one rider may send per connection, 0 to 100000"},
    {"--file-mib-per-rider", "MIB", "16", "MiB of files one rider may send per connection, 0 to 100000"},
    {"--files-total", "N", "256", "files the server takes from everybody while it runs, 0 to 1000000"},
    {"--file-mib-total", "MIB", "256", "MiB of files the server takes from everybody while it runs, 0 to 1000000"},
    {"--no-arcade", "yes|no", "no", "arcade physics off for every rider"},
    {"--off-course-bias", "SECONDS", "10", "the lapped rule's offset, 0 to 3600"},
    {"--off-course-scale", "X", "1.5", "the lapped rule's factor, 0 to 100"},
    {"--knockout", "TICKS", "none",
     "extra crash recovery time in 1/128 s for a rider's 1st, 2nd, ... crash: up to 16 numbers in one argument"},
    {"--config", "FILE", "none", "read these options from FILE as key=value lines first"},
};

// Serves both --sendfile and --no-arcade, so either takes any of these words. The setting is
// written only when the word is known.
bool read_accept(const std::string &v, bool *out)
{
    if (v == "accept" || v == "yes" || v == "1")
        *out = true;
    else if (v == "deny" || v == "no" || v == "0")
        *out = false;
    else
        return false;
    return true;
}

// Up to 16 crash recovery times in ticks, each 0 to 460800 (an hour).
bool read_knockout(const char *text, std::vector<int> *out)
{
    // Collected apart from the setting, so that a bad number late in the list leaves the old times
    // in place.
    std::vector<int> ticks;
    // Text of nothing but spaces skips the loop and gives an empty list, which clears the times
    // set before.
    const char *at = text + strspn(text, " ");
    while (*at) {
        const char *end = at + strcspn(at, " ,");
        long long v = 0;
        // The count is tested before the number is read: with 16 already taken, one more refuses
        // the whole argument instead of being dropped.
        if (ticks.size() == 16 || !read_whole_number(std::string(at, end).c_str(), 0, 460800, &v))
            return false;
        ticks.push_back(static_cast<int>(v));
        at = end;
        // A run of spaces and commas counts as one separator, so "100, 200" gives 100 and 200. It
        // also carries the loop past separators at the end of the text.
        while (*at == ' ' || *at == ',')
            at++;
    }
    *out = ticks;
    return true;
}

// Takes the carriage return off as well, so files with Windows line ends read the same. Spaces
// inside the text stay: "  a b " becomes "a b".
std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    // Must leave here for blank text: there is no first or last character to cut between.
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Wants the name with its dashes, as the table has it. Null when no option has exactly that name;
// the pointer leads into the table and stays valid.
const ProgramOption *option_named(const std::string &name)
{
    for (const ProgramOption &o : options)
        if (name == o.name)
            return &o;
    return nullptr;
}

// One option; false with the command line's "bad value ..." in *why. A
// refused value leaves the setting as it was.
bool set_option(const ProgramOption &o, const char *v, ServerConfig *c, std::string *why)
{
    // A string, so that the comparisons below are of text; two plain character pointers would be
    // compared by address.
    const std::string a = o.name;
    const char *n = o.name;
    auto refuse = [&](const char *wanted) {
        *why = bad_value(n, v, wanted);
        return false;
    };
    // Plain texts are stored and fall through to the end; number options return their reader's
    // verdict, with the limits given here. A new option needs a branch here as well as a row in
    // the table, or it ends as unknown. Limits and defaults in the table are only help text, so a
    // changed limit must be changed in both places.
    if (a == "--track")
        c->track = v;
    else if (a == "--laps")
        return option_int(n, v, 0, 1000, &c->laps, why);
    else if (a == "--minutes")
        return option_int(n, v, 0, 24 * 60, &c->minutes, why);
    else if (a == "--port")
        return option_int(n, v, 1, 65535, &c->port, why);
    else if (a == "--password")
        c->password = v;
    else if (a == "--max-riders")
        return option_int(n, v, 1, slot_count, &c->max_riders, why);
    else if (a == "--erode") {
        // The game's strength (0-100), sent as the race's setting in 1/1024ths.
        double strength = 0;
        // Read into a local first because the setting has another unit. A strength of 1.5 is
        // stored as 1536, which rut_strength() divides back to 1.5; anything under 1/1024 is
        // rounded down to 0, which is no ruts.
        if (!option_real_number(n, v, 0, 100, &strength, why))
            return false;
        c->erode = static_cast<int>(std::floor(strength * 1024));
    } else if (a == "--warmup")
        return option_real_number(n, v, 0, 3600, &c->warmup, why);
    else if (a == "--pause")
        return option_real_number(n, v, 0, 3600, &c->pause, why);
    else if (a == "--timeout") // below a second every rider would time out
        return option_real_number(n, v, 1, 3600, &c->timeout, why);
    else if (a == "--finish-time")
        return option_real_number(n, v, 0, 86400, &c->finish_time, why);
    else if (a == "--idle-time") // shorter than a crash and a restart would set honest riders aside
        return option_real_number(n, v, 10, 86400, &c->idle_time, why);
    else if (a == "--home")
        c->home = v;
    else if (a == "--fake-lag") {
        int lag_ms = 0;
        if (!option_int(n, v, 0, 1000000, &lag_ms, why))
            return false;
        // Milliseconds become seconds, one at most: 250 gives 0.25 and 5000 gives 1.0.
        c->fake_lag = std::min(lag_ms * 0.001, 1.0);
    } else if (a == "--fake-loss")
        return option_int(n, v, 0, 100, &c->fake_loss, why);
    else if (a == "--motd") {
        std::string motd = safe_text(v, motd_bytes);
        // A length different from the given text's means that safe_text did not keep it whole.
        // Such a message is refused rather than sent to riders altered.
        if (motd.size() != strlen(v))
            return refuse("at most 200 bytes of printable text");
        c->motd = motd;
    } else if (a == "--sendfile") {
        if (!read_accept(v, &c->accept_files))
            return refuse("accept or deny");
    } else if (a == "--max-per-address")
        return option_int(n, v, 1, slot_count, &c->max_per_address, why);
    else if (a == "--files-per-rider")
        return option_int(n, v, 0, 100000, &c->files_per_rider, why);
    else if (a == "--file-mib-per-rider")
        return option_int(n, v, 0, 100000, &c->file_mib_per_rider, why);
    else if (a == "--files-total")
        return option_int(n, v, 0, 1000000, &c->files_total, why);
    else if (a == "--file-mib-total")
        return option_int(n, v, 0, 1000000, &c->file_mib_total, why);
    else if (a == "--no-arcade") {
        if (!read_accept(v, &c->no_arcade))
            return refuse("yes or no");
    } else if (a == "--off-course-bias")
        return option_real_number(n, v, 0, 3600, &c->off_course_bias, why);
    else if (a == "--off-course-scale")
        return option_real_number(n, v, 0, 100, &c->off_course_scale, why);
    else if (a == "--knockout") {
        if (!read_knockout(v, &c->knockout))
            return refuse("up to 16 whole numbers from 0 to 460800");
    } else {
        *why = "unknown option '" + a + "'"; // --config is the command line's own
        return false;
    }
    return true;
}
} // namespace

// A view of the table itself, which lasts as long as the program.
std::span<const ProgramOption> server_options()
{
    return options;
}

// One setting by its bare name, as a settings file has it. On false the setting is unchanged and
// *error has a short message; the accepted range from set_option is not passed on.
bool apply_server_option(const std::string &a, const char *v, ServerConfig *c, std::string *error)
{
    const ProgramOption *o = option_named("--" + a);
    // "config" is in the table but is turned away here, so a settings file can't call for another
    // one.
    if (!o || a == "config") {
        *error = "Unknown setting " + a;
        return false;
    }
    std::string why;
    if (set_option(*o, v, c, &why))
        return true;
    *error = "Bad value for " + a + ": " + safe_text(v, 100);
    // The value comes from outside and ends up in the log, so it passes through safe_text, with a
    // limit of 100.
    return false;
}

// Each line stands alone: a bad one is added to *problems and the rest still apply. A key given
// twice keeps its last good value, so laps=3 followed by laps=5 leaves 5.
void apply_server_settings(const std::string &text, ServerConfig *c, std::vector<std::string> *problems)
{
    size_t at = 0;
    // The number goes up for blank lines and comments too, so that it matches what an editor
    // shows.
    for (int number = 1; at < text.size(); number++) {
        size_t end = text.find('\n', at);
        // The last line may lack its newline. It then ends with the text, and the step past it
        // below ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string bare = trimmed(line);
        if (bare.empty() || bare[0] == '#')
            continue;
        std::string why;
        // Only the first equals sign divides, so a value may hold more of them: password=a=b sets
        // the password a=b.
        size_t equals = bare.find('=');
        if (line.size() > settings_line_bytes)
            why = "line too long";
        else if (equals == std::string::npos)
            why = "not a key=value line";
        else if (!apply_server_option(trimmed(bare.substr(0, equals)), trimmed(bare.substr(equals + 1)).c_str(), c,
                                      &why))
            ; // why says it
        else
            continue;
        // Reached only with a reason in why; a line that was applied has already gone on to the
        // next.
        problems->push_back("line " + std::to_string(number) + ": " + why);
    }
}

// False only when the file can't be opened, and then *c is untouched. Bad lines still give true
// and are found in *problems.
bool read_server_settings(const std::string &path, ServerConfig *c, std::vector<std::string> *problems)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    // A settings file is a few lines; anything past a megabyte is not one.
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
        text.append(buffer, n);
    fclose(f);
    apply_server_settings(text, c, problems);
    return true;
}

// On false *c may already hold the settings file's values and the options before the bad one, so
// it should not be used to start a server.
bool apply_server_arguments(const ParsedArguments &args, ServerConfig *c, std::string *error)
{
    // The settings file first, wherever --config stands: the command line overrides it.
    for (const GivenOption &g : args.given) {
        if (strcmp(g.option->name, "--config") != 0)
            continue;
        // Several --config files are read in the order given, a later one overriding an earlier
        // one.
        std::vector<std::string> problems;
        if (!read_server_settings(g.value, c, &problems)) {
            *error = std::string("can't read settings file ") + g.value;
            return false;
        }
        // A bad line in the file is only logged and skipped, while a bad option on the command
        // line below stops the start.
        for (const std::string &p : problems)
            server_log("Settings file %s %s (skipped)", g.value, p.c_str());
    }
    for (const GivenOption &g : args.given)
        if (strcmp(g.option->name, "--config") != 0 && !set_option(*g.option, g.value, c, error))
            return false;
    // Checked only now, when file and command line are both in: the file may set laps=0 and the
    // command line give the minutes. Either one alone at zero is fine.
    if (c->minutes == 0 && c->laps == 0) {
        *error = "a race needs laps or minutes";
        return false;
    }
    return true;
}

bool parse_server_arguments(int argc, const char *const *argv, ServerConfig *c, std::string *error)
{
    // Parsing only collects the options given, each with its row of the table; nothing reaches *c
    // until all the arguments have been parsed.
    ParsedArguments args;
    if (!parse_arguments(server_program(), argc, argv, &args, error))
        return false;
    return apply_server_arguments(args, c, error);
}

ProgramInfo server_program()
{
    // Hands the parser the same table that settings files are looked up in, so a new row is known
    // to both.
    return {"trialto-server", nullptr, "Serve motocross races on one track to riders who join over the network.",
            options};
}
