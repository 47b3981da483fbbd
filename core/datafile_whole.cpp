// Whole-file writes: a partial file beside the target, synced and renamed over
// it, so the target is always either the old or the new file.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/datafile_stream.h"

static constexpr const char partial_suffix[] = ".partial";

// The target is not touched until finish_whole_file. The partial file lies in the same directory,
// so the rename stays within one file system.
DataStream *begin_whole_file(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    std::string path = write_path(name);
    // sizeof counts the terminator too, so the longer partial name also fits the path limit.
    if (path.empty() || path.size() + sizeof partial_suffix >= data_path_max)
        return nullptr;
    std::string partial = path + partial_suffix;
    DataStream *s = open_data(partial.c_str(), "wb");
    if (!s)
        return nullptr;
    s->partial_path = partial;
    s->final_path = path;
    return s;
}

// The rename itself lives in the directory; syncing it makes the new name
// survive a power cut, not only a killed process.
static void sync_parent_directory(const std::string &path)
{
    size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/", and a bare "b" gives the current directory.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Uses up the stream whether it succeeds or not; the caller must not close it again.
bool finish_whole_file(DataStream *s)
{
    if (!s)
        return false;
    // A stream without a partial file is only synced and closed.
    if (s->partial_path.empty()) {
        bool ok = sync_data(s);
        close_data(s);
        return ok;
    }
    // The data must be on disk before the rename, or a power cut could leave the target's name on
    // incomplete contents.
    bool ok = sync_data(s) && !data_error(s);
    // fclose can still report a failed write. The pointer is then cleared so that close_data does
    // not close the file twice.
    if (s->file && fclose(s->file) != 0)
        ok = false;
    s->file = nullptr;
    std::string partial = std::move(s->partial_path), target = std::move(s->final_path);
    // With a path left here, close_data would delete the file about to be renamed.
    s->partial_path.clear();
    close_data(s);
    if (ok && rename(partial.c_str(), target.c_str()) == 0) {
        sync_parent_directory(target);
        return true;
    }
    remove(partial.c_str());
    return false;
}

bool write_whole_file(const char *name, const void *bytes, size_t size)
{
    DataStream *s = begin_whole_file(name);
    if (!s)
        return false;
    // A short write needs no check here: it sets failed, which finish_whole_file sees.
    put_block(s, bytes, size);
    return finish_whole_file(s);
}

static bool is_partial(const char *name)
{
    size_t n = strlen(name), k = sizeof partial_suffix - 1;
    // A file named just ".partial" does not count, as there is no target name before the suffix.
    return n > k && strcmp(name + n - k, partial_suffix) == 0;
}

// dir must end in a slash, because names are appended to it directly.
static int remove_partial_files_in(const std::string &dir, int depth)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        std::string path = dir + e->d_name;
        struct stat st;
        // lstat does not follow links, so the walk cannot leave the tree or go round in circles
        // through one.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && depth < 8)
            removed += remove_partial_files_in(path + "/", depth + 1);
        else if (S_ISREG(st.st_mode) && is_partial(e->d_name) && remove(path.c_str()) == 0)
            removed++;
    }
    closedir(d);
    return removed;
}

// Deletes by name alone, including the partial file of a write still in progress, so it must not
// run during one.
int remove_partial_files()
{
    const char *home = roots(0);
    return home ? remove_partial_files_in(home, 0) : 0;
}
