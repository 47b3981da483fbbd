#include "core/folder_switch.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/datafile_stream.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char staging_suffix[] = ".saving";
constexpr const char aside_suffix[] = ".aside";

bool is_directory(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Removes a folder and what it holds; only folders, so that a file of that
// name, which is not ours, stays.
bool remove_folder(const std::string &path)
{
    if (!exists(path))
        return true;
    if (!is_directory(path))
        return false;
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

void sync_path(const std::string &path, bool directory)
{
    int fd = open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string parent_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool ends_with(const std::string &s, const char *tail, size_t n)
{
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
} // namespace

std::string staging_folder(const std::string &dir)
{
    return dir + staging_suffix;
}

std::string aside_folder(const std::string &dir)
{
    return dir + aside_suffix;
}

bool is_switch_leftover(const std::string &name)
{
    return ends_with(name, staging_suffix, sizeof staging_suffix - 1) ||
           ends_with(name, aside_suffix, sizeof aside_suffix - 1);
}

bool settle_folder_switch(const std::string &dir)
{
    std::string staging = staging_folder(dir), aside = aside_folder(dir);
    if (is_directory(aside)) {
        // The old version went aside, so the staging folder was whole: finish.
        if (!exists(dir)) {
            const std::string &back = is_directory(staging) ? staging : aside;
            if (rename(back.c_str(), dir.c_str()) != 0)
                return false;
            sync_path(parent_of(dir), true);
        }
        if (!remove_folder(aside))
            return false;
    }
    // With nothing aside the staging folder was never switched in: whole or
    // not, the save that made it did not finish.
    return !is_directory(staging) || remove_folder(staging);
}

bool begin_folder_switch(const std::string &dir)
{
    if (!settle_folder_switch(dir) || (exists(dir) && !is_directory(dir)))
        return false;
    std::string staging = staging_folder(dir);
    if (!remove_folder(staging) || !make_parent_directories(staging.c_str()))
        return false;
    return mkdir(staging.c_str(), 0755) == 0;
}

bool copy_rest_into_staging(const std::string &dir, const std::string &drop)
{
    std::string staging = staging_folder(dir);
    std::error_code ec;
    if (!exists(dir))
        return true; // a first save: nothing else to bring along
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == drop || is_switch_leftover(name) || exists(staging + "/" + name))
            continue;
        fs::copy(it->path(), staging + "/" + name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec)
            return false;
    }
    return !ec;
}

bool finish_folder_switch(const std::string &dir)
{
    std::string staging = staging_folder(dir), aside = aside_folder(dir);
    // The new version's bytes must be on the disk before its name is: a power
    // cut after the switch must not leave empty files under the track's name.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) || it->is_directory(ec))
            sync_path(it->path().string(), it->is_directory(ec));
    sync_path(staging, true);
    bool first = !exists(dir);
    if (!remove_folder(aside) || (!first && rename(dir.c_str(), aside.c_str()) != 0)) {
        abandon_folder_switch(dir);
        return false;
    }
    if (rename(staging.c_str(), dir.c_str()) != 0) {
        if (!first)
            rename(aside.c_str(), dir.c_str()); // undone: the old version back in its place
        abandon_folder_switch(dir);
        return false;
    }
    sync_path(parent_of(dir), true);
    remove_folder(aside); // the switch is made; what is left is settled later
    return true;
}

void abandon_folder_switch(const std::string &dir)
{
    remove_folder(staging_folder(dir));
}
