// Opening names: paths directly, "@" game names through the roots and the
// index, the ".gz" fallback and numbered backups before overwriting.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/datafile_index.h"
#include "core/datafile_stream.h"
#include "platform/platform.h"

inline constexpr int game_name_max = 511;
inline constexpr int backup_path_max = 1000;
inline constexpr int backup_number_max = 9999;

static bool is_writing_mode(const char *mode)
{
    return !strchr(mode, 'r') || strchr(mode, '+');
}

bool make_directories(const char *path)
{
    std::string p(path);
    for (size_t i = 1; i < p.size(); i++) {
        if (p[i] != '/')
            continue;
        p[i] = 0;
        make_directory(p.c_str());
        p[i] = '/';
    }
    if (!p.empty() && p.back() != '/')
        make_directory(p.c_str());
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_parent_directories(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (!slash || slash == path)
        return true;
    return make_directories(std::string(path, slash).c_str());
}

static bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

static bool copy_file(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    if (!in)
        return false;
    FILE *out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    static char block[65536];
    bool ok = true;
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0)
        if (fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
    if (ferror(in))
        ok = false;
    if (fclose(out) != 0)
        ok = false;
    fclose(in);
    if (!ok)
        remove(to); // a half copy is no backup
    return ok;
}

// Copies an existing file to the first free "path.~N~".
static bool make_backup(const char *path)
{
    if (!file_exists(path))
        return true;
    if (strlen(path) > backup_path_max)
        return false;
    char backup[backup_path_max + 16];
    for (int i = 1; i <= backup_number_max; i++) {
        snprintf(backup, sizeof backup, "%s.~%d~", path, i);
        if (!file_exists(backup))
            return copy_file(path, backup);
    }
    return false;
}

static DataStream *open_path(const char *path, const char *mode)
{
    bool backup = mode[0] == '~';
    if (backup)
        mode++;
    bool writing = is_writing_mode(mode);
    if (writing && strlen(path) < data_path_max)
        make_parent_directories(path);
    if (backup && !make_backup(path))
        return nullptr;
    struct stat st;
    // A directory opens for reading on Linux; it is never a data file.
    bool is_directory = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    FILE *f = is_directory ? nullptr : fopen(path, mode);
    if (f)
        return stream_over_file(f, writing || strchr(mode, '+'), 0, data_unlimited, false);
    if (writing || strlen(path) + 3 >= data_path_max)
        return nullptr;
    std::string gz = std::string(path) + ".gz";
    f = fopen(gz.c_str(), "rb");
    if (!f)
        return nullptr;
    return stream_over_file(f, false, 0, data_unlimited, true);
}

// Game names may come from track files or a race server; one climbing out of
// the roots with ".." could read or overwrite any of the player's files.
static bool leaves_the_roots(const char *game_name)
{
    for (const char *p = game_name; (p = strstr(p, "..")); p += 2) {
        bool starts = p == game_name || p[-1] == '/' || p[-1] == '\\';
        bool ends = p[2] == 0 || p[2] == '/' || p[2] == '\\';
        if (starts && ends)
            return true;
    }
    return false;
}

DataStream *open_data(const char *name, const char *mode)
{
    if (!name || !mode)
        return nullptr;
    if (name[0] != '@')
        return open_path(name, mode);
    const char *rest = name + 1;
    if (strlen(rest) > game_name_max || leaves_the_roots(rest))
        return nullptr;
    for (int i = 0; roots(i); i++) {
        std::string path = std::string(roots(i)) + rest;
        if (DataStream *s = open_path(path.c_str(), mode))
            return s;
    }
    const char *m = mode[0] == '~' ? mode + 1 : mode;
    if (is_writing_mode(m))
        return nullptr;
    return open_index_entry(rest);
}

std::string write_path(const char *name)
{
    if (name[0] == '@' && (strlen(name + 1) > game_name_max || leaves_the_roots(name + 1)))
        return std::string();
    const char *home = name[0] == '@' ? roots(0) : "";
    return home ? std::string(home) + (name[0] == '@' ? name + 1 : name) : std::string();
}

static std::string home_path(const char *name)
{
    if (name[0] != '@')
        return name;
    const char *home = roots(0);
    return home ? std::string(home) + (name + 1) : std::string();
}

bool rename_data(const char *from, const char *to)
{
    std::string a = home_path(from), b = home_path(to);
    if (a.empty() || b.empty())
        return false;
    // POSIX rename replaces the target in one step, so there is never a moment
    // when neither the old nor the new file exists.
    return rename(a.c_str(), b.c_str()) == 0;
}

bool remove_data(const char *name)
{
    std::string path = home_path(name);
    return !path.empty() && remove(path.c_str()) == 0;
}
