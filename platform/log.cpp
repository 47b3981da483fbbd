// The log file. The first call decides where the log goes: the game's first
// message is a "HOLM_LOGFILE=" directive naming lastlog.txt in the home folder,
// which the HOLM_LOGFILE variable overrides. Every line carries the time since
// the system started and is flushed at once, so a crash loses nothing.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/log_internal.h"
#include "platform/platform.h"

namespace
{
struct Log {
    std::recursive_mutex lock;
    FILE *file = nullptr;
    bool decided = false;
    bool at_line_start = true;
};
Log log_state;

const char directive_prefix[] = "HOLM_LOGFILE=";

void write_stamped(const char *text)
{
    for (const char *p = text; *p;) {
        if (log_state.at_line_start) {
            char stamp[64];
            PlatformTime t = get_time();
            format_log_stamp(stamp, sizeof stamp, t.seconds * 1000 + t.microseconds / 1000);
            fputs(stamp, log_state.file);
            log_state.at_line_start = false;
        }
        const char *nl = strchr(p, '\n');
        size_t n = nl ? (size_t)(nl - p + 1) : strlen(p);
        fwrite(p, 1, n, log_state.file);
        if (nl)
            log_state.at_line_start = true;
        p += n;
    }
    fflush(log_state.file);
}

void open_log(const char *first_text)
{
    log_state.decided = true;
    LogTarget target = choose_log_target(first_text, getenv("HOLM_LOGFILE"), getenv("HOLM_LOGFILE_FLAGS"));
    if (target.name.empty())
        return;
    log_state.file = fopen(target.name.c_str(), target.mode.c_str());
    if (!log_state.file)
        return;
    log_state.at_line_start = true;
    char line[4200];
    snprintf(line, sizeof line, "Logfile \"%.4096s\" opened\n", target.name.c_str());
    write_stamped(line);
    write_stamped("HOLM 0.31\n");
}
} // namespace

LogTarget choose_log_target(const char *first_text, const char *env_file, const char *env_flags)
{
    LogTarget t;
    t.directive = first_text && strncmp(first_text, directive_prefix, sizeof directive_prefix - 1) == 0;
    const char *name = env_file ? env_file : t.directive ? first_text + sizeof directive_prefix - 1 : "";
    t.mode = "w";
    if (strncmp(name, ">>", 2) == 0) {
        t.mode = "a";
        name += 2;
    } else if (name[0] == '>') {
        name += 1;
    }
    if (env_flags)
        t.mode = env_flags;
    t.name = name;
    // A trailing newline is a typing habit of the directive's callers, not part of the file name.
    while (!t.name.empty() && (t.name.back() == '\n' || t.name.back() == '\r'))
        t.name.pop_back();
    return t;
}

void format_log_stamp(char *buffer, size_t size, int64_t ms)
{
    int64_t cs = ms / 10;
    snprintf(buffer, size, "[%d:%02d:%02d.%02d] ", (int)(cs / 360000), (int)(cs / 6000 % 60), (int)(cs / 100 % 60),
             (int)(cs % 100));
}

void log_vprintf(const char *format, va_list args)
{
    if (!format)
        return;
    char text[8192];
    vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::recursive_mutex> guard(log_state.lock);
    if (!log_state.decided) {
        open_log(text);
        if (strncmp(text, directive_prefix, sizeof directive_prefix - 1) == 0)
            return;
    }
    if (log_state.file)
        write_stamped(text);
}

void log_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    log_vprintf(format, args);
    va_end(args);
}

void log_error(const char *text)
{
    // The layer's error texts end in a newline of their own.
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        n--;
    log_printf("Error: %.*s\n", (int)n, text);
}

void close_log()
{
    std::lock_guard<std::recursive_mutex> guard(log_state.lock);
    if (log_state.file)
        fclose(log_state.file);
    log_state.file = nullptr;
}

void reset_log()
{
    std::lock_guard<std::recursive_mutex> guard(log_state.lock);
    close_log();
    log_state.decided = false;
    log_state.at_line_start = true;
}
