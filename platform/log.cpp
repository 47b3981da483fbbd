// The log file. The first call decides where the log goes: the game's first
// message is a "HOLM_LOGFILE=" directive naming lastlog.txt in the home folder,
// which the HOLM_LOGFILE variable overrides. Every line carries the time since
// the clock started and is flushed at once, so a crash loses nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace {
struct Log {
    std::mutex lock;
    FILE *file = nullptr;
    bool decided = false;
    bool at_line_start = true;
};
Log log_state;

void open_log_file(const char *name)
{
    const char *mode = "w";
    if (strncmp(name, ">>", 2) == 0) {
        mode = "a";
        name += 2;
    } else if (name[0] == '>') {
        name += 1;
    }
    if (const char *flags = getenv("HOLM_LOGFILE_FLAGS"))
        mode = flags;
    log_state.file = fopen(name, mode);
}

void write_stamped(const char *text)
{
    for (const char *p = text; *p;) {
        if (log_state.at_line_start) {
            PlatformTime t = get_time();
            int64_t cs = t.seconds * 100 + t.microseconds / 10000;
            fprintf(log_state.file, "[%d:%02d:%02d.%02d] ", (int)(cs / 360000), (int)(cs / 6000 % 60),
                    (int)(cs / 100 % 60), (int)(cs % 100));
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

void write_line(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char buf[4096];
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    write_stamped(buf);
}
} // namespace

void log_vprintf(const char *format, va_list args)
{
    std::lock_guard<std::mutex> guard(log_state.lock);
    if (!log_state.decided) {
        log_state.decided = true;
        const char *env = getenv("HOLM_LOGFILE");
        bool directive = strncmp(format, "HOLM_LOGFILE=", 13) == 0;
        std::string name = env ? env : directive ? format + 13 : "";
        if (!name.empty())
            open_log_file(name.c_str());
        if (log_state.file) {
            write_line("Logfile \"%s\" opened\n", name.c_str());
            write_line("HOLM 0.31\n");
        }
        if (directive)
            return;
    }
    if (!log_state.file)
        return;
    char buf[8192];
    vsnprintf(buf, sizeof buf, format, args);
    write_stamped(buf);
}

void log_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    log_vprintf(format, args);
    va_end(args);
}

void close_log()
{
    std::lock_guard<std::mutex> guard(log_state.lock);
    if (log_state.file)
        fclose(log_state.file);
    log_state.file = nullptr;
}
