// Options by name, shared by the command line and the settings file.
#include "server/server_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr size_t motd_bytes = 200; // one chat line
// Measured on the raw line, before trimming. Comment and blank lines are skipped first, so this
// limit does not apply to them.
constexpr size_t settings_line_bytes = 1023;

// Succeeds only when strtol consumes the whole text and the value lies in low..high; otherwise
// *out keeps its old value. "12" passes, while "12x" stops at the x and "" converts nothing, so
// both are refused.
bool read_int(const char *text, int low, int high, int *out)
{
    char *end = nullptr;
    // strtol reports overflow through errno and does not reset it on success, so an older error
    // has to be cleared first.
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high)
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool read_real(const char *text, double high, double *out)
{
    char *end = nullptr;
    // No errno test is needed for overflow: it comes back as infinity, which isfinite refuses
    // together with "inf" and "nan".
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < 0 || v > high)
        return false;
    *out = v;
    return true;
}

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
    // Collected apart, so a bad entry halfway leaves the previous list in *out. An empty text
    // succeeds and empties the list.
    std::vector<int> ticks;
    const char *at = text;
    while (*at) {
        char *end = nullptr;
        errno = 0;
        long v = strtol(at, &end, 10);
        // The count is tested before the push, so a seventeenth number fails the whole list.
        if (errno || end == at || v < 0 || v > 460800 || ticks.size() == 16)
            return false;
        ticks.push_back(static_cast<int>(v));
        // With "100, 250" strtol stops at the comma, the inner loop skips the comma and the space,
        // and the next pass reads 250.
        at = end;
        while (*at == ' ' || *at == ',')
            at++;
    }
    *out = ticks;
    return true;
}

std::string trimmed(const std::string &s)
{
    // The carriage return is in the set so that lines ending in CR LF give the same keys and
    // values as lines ending in LF.
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}
} // namespace

bool apply_server_option(const std::string &a, const char *v, ServerConfig *c, std::string *error)
{
    bool ok = true;
    int lag_ms = 0;
    if (a == "track")
        c->track = v;
    else if (a == "laps")
        ok = read_int(v, 0, 1000, &c->laps);
    else if (a == "minutes")
        ok = read_int(v, 0, 24 * 60, &c->minutes);
    else if (a == "port")
        ok = read_int(v, 1, 65535, &c->port);
    else if (a == "password")
        c->password = v;
    else if (a == "max-riders")
        ok = read_int(v, 1, slot_count, &c->max_riders);
    else if (a == "erode") {
        // The game's strength (0-100), sent as the race's setting in 1/1024ths.
        double strength = 0;
        // Read into a local first, so a refused value leaves the old setting. A strength of 0.5 is
        // stored as 512, and 100 as 102400.
        ok = read_real(v, 100, &strength);
        if (ok)
            c->erode = static_cast<int>(std::floor(strength * 1024));
    } else if (a == "warmup")
        ok = read_real(v, 3600, &c->warmup);
    else if (a == "pause")
        ok = read_real(v, 3600, &c->pause);
    else if (a == "timeout") {
        // Below a second every rider would time out: refused, the old value kept.
        double seconds = 0;
        ok = read_real(v, 3600, &seconds) && seconds >= 1;
        if (ok)
            c->timeout = seconds;
    }
    else if (a == "home")
        c->home = v;
    else if (a == "fake-lag") {
        // Given in milliseconds, stored in seconds and capped at one: 250 becomes 0.25, and 5000
        // is accepted but becomes 1.0.
        ok = read_int(v, 0, 1000000, &lag_ms);
        if (ok)
            c->fake_lag = std::min(lag_ms * 0.001, 1.0);
    } else if (a == "fake-loss")
        ok = read_int(v, 0, 100, &c->fake_loss);
    else if (a == "motd") {
        c->motd = safe_text(v, motd_bytes);
        ok = c->motd.size() == std::string(v).size();
    } else if (a == "sendfile")
        ok = read_accept(v, &c->accept_files);
    else if (a == "no-arcade")
        ok = read_accept(v, &c->no_arcade);
    else if (a == "off-course-bias")
        ok = read_real(v, 3600, &c->off_course_bias);
    else if (a == "off-course-scale")
        ok = read_real(v, 100, &c->off_course_scale);
    else if (a == "knockout")
        ok = read_knockout(v, &c->knockout);
    else {
        *error = "Unknown setting " + a;
        // parse_server_arguments recognises this case by the words "Unknown setting" at the start
        // of the message, so the two texts must change together.
        return false;
    }
    if (!ok)
        *error = "Bad value for " + a + ": " + safe_text(v, 100);
    return ok;
}

void apply_server_settings(const std::string &text, ServerConfig *c, std::vector<std::string> *problems)
{
    size_t at = 0;
    // Blank and comment lines are counted too, so the number in a problem matches the line in the
    // file.
    for (int number = 1; at < text.size(); number++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string bare = trimmed(line);
        if (bare.empty() || bare[0] == '#')
            continue;
        std::string why;
        // The split is at the first equals sign, so a value may contain more of them: "motd=a=b"
        // sets motd to "a=b".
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
        problems->push_back("line " + std::to_string(number) + ": " + why);
    }
}

bool read_server_settings(const std::string &path, ServerConfig *c, std::vector<std::string> *problems)
{
    // Binary mode hands over the bytes as stored; trimmed deals with the line endings later.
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
