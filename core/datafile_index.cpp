// The file index: every file under the roots and every member of the ".saf"
// archives found there, sorted by game name without regard to case, so that a
// name is found by binary search. Built once, on the first file_list call.
#include "core/datafile_index.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/archive.h"
#include "core/datafile_stream.h"
#include "core/folder_switch.h"
#include "platform/platform.h"

void forget_roots();

namespace
{
// A plain file has offset 0 and its full size; an archive member shares its archive's file number
// and adds its own offset and size.
struct IndexEntry {
    int file;         // into DataIndex::files
    std::string name; // game name
    long offset;
    long size;
    // Plain files take their root's number and archives count on from root_count(), so a loose
    // file beats an archive member of the same name.
    int priority; // smaller wins
};

struct DataIndex {
    bool built = false;
    std::vector<std::string> files; // full paths of plain files and archives
    std::vector<IndexEntry> entries;
    // Points into the names held by entries, so it is valid only while those stay unchanged.
    std::vector<const char *> list; // null-terminated
    void (*progress)() = nullptr;
};
DataIndex data_index;

// Symbolic links may form loops; no real data tree is this deep.
constexpr int max_directory_depth = 32;

// Among equal names the lowest priority comes first, which lets find_entry and build_file_list
// simply take the first one.
bool entry_before(const IndexEntry &a, const IndexEntry &b)
{
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.priority < b.priority;
}

void add_entry(int file, std::string name, long offset, long size, int priority)
{
    try {
        data_index.entries.push_back({file, std::move(name), offset, size, priority});
    } catch (const std::bad_alloc &) {
        // The index stays usable without this entry.
    }
}

void add_plain_file(const std::string &path, std::string name, long size, int priority)
{
    // Without a stored path an entry would have no file number to refer to, so the file is left
    // out.
    try {
        data_index.files.push_back(path);
    } catch (const std::bad_alloc &) {
        return;
    }
    add_entry((int)data_index.files.size() - 1, std::move(name), 0, size, priority);
}

void walk_directory(const std::string &root, const std::string &relative, int priority, int depth)
{
    if (depth > max_directory_depth)
        return;
    if (data_index.progress)
        data_index.progress();
    std::string dir_path = root + relative;
    DIR *dir = opendir(dir_path.c_str());
    if (!dir)
        return;
    std::vector<std::string> subdirectories, leftovers;
    while (struct dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string name = relative + e->d_name;
        struct stat st;
        if (stat((root + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && is_switch_leftover(e->d_name))
            leftovers.push_back(name);
        else if (S_ISDIR(st.st_mode))
            subdirectories.push_back(name + "/");
        else if (S_ISREG(st.st_mode))
            add_plain_file(root + name, name, (long)st.st_size, priority);
    }
    closedir(dir);
    // A folder switch a kill interrupted is finished or undone before the
    // folder is listed; its staging and aside folders are never listed. A
    // folder settled back into its place is walked like any other.
    for (const std::string &name : leftovers) {
        std::string base = name.substr(0, name.rfind('.'));
        if (base.empty() || base.back() == '/')
            continue; // a name of the suffix alone is no switch
        bool was_there = access((root + base).c_str(), F_OK) == 0;
        if (settle_folder_switch(root + base) && !was_there && access((root + base).c_str(), F_OK) == 0)
            subdirectories.push_back(base + "/");
    }
    for (const std::string &sub : subdirectories)
        walk_directory(root, sub, priority, depth + 1);
}

bool is_archive_name(const std::string &name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".saf") == 0;
}

void add_archives()
{
    // Entries added below must not be visited, and the vector may move.
    std::vector<int> archives;
    for (const IndexEntry &e : data_index.entries)
        if (is_archive_name(e.name))
            archives.push_back(e.file);
    // Archives are numbered in the sorted order of the entries. With two roots, a.saf gets 2 and
    // b.saf gets 3, so a.saf wins for a member both hold.
    int priority = root_count();
    for (int file : archives) {
        int this_priority = priority++; // an unreadable archive still uses up its number
        // The reference stays valid through the loop because add_entry grows entries, not files.
        const std::string &path = data_index.files[file];
        FILE *f = fopen(path.c_str(), "rb");
        if (!f)
            continue;
        DataStream *s = stream_over_file(f, false, 0, data_unlimited, false);
        std::vector<ArchiveEntry> members;
        bool ok = s && read_archive_header(s, members);
        close_data(s);
        if (!ok) {
            log_printf("Ignoring malformed archive %s\n", path.c_str());
            continue;
        }
        for (ArchiveEntry &m : members)
            add_entry(file, std::move(m.name), m.offset, m.size, this_priority);
    }
}

void build_file_list()
{
    // Sorting has put equal names side by side, so comparing with the previous one is enough to
    // drop duplicates.
    data_index.list.clear();
    const std::string *previous = nullptr;
    for (const IndexEntry &e : data_index.entries) {
        if (previous && strcasecmp(previous->c_str(), e.name.c_str()) == 0)
            continue;
        // The pointer is borrowed from the entry, so this must run after the last sort, which
        // moves the strings.
        data_index.list.push_back(e.name.c_str());
        previous = &e.name;
    }
    data_index.list.push_back(nullptr);
}

void build_index()
{
    log_printf("Listing directories\n");
    // The root's number doubles as the priority, so the home directory overrides the game's own.
    for (int i = 0; roots(i); i++)
        walk_directory(roots(i), "", i, 0);
    // This first sort settles the order in which add_archives numbers the archives, as readdir
    // returns names in no fixed order.
    std::stable_sort(data_index.entries.begin(), data_index.entries.end(), entry_before);
    log_printf("Listing archives\n");
    add_archives();
    // The members were appended at the end; find_entry's binary search needs them sorted in.
    std::stable_sort(data_index.entries.begin(), data_index.entries.end(), entry_before);
    log_printf("Creating file list\n");
    build_file_list();
    data_index.built = true;
    log_printf("File index complete\n");
}

// The first entry (lowest priority) whose name equals the given one, or null.
const IndexEntry *find_entry(const std::string &name)
{
    // Priority -1 is below every real one, so the search lands on the first entry of that name
    // rather than past it.
    IndexEntry key{0, name, 0, 0, -1};
    auto it = std::lower_bound(data_index.entries.begin(), data_index.entries.end(), key, entry_before);
    if (it == data_index.entries.end() || strcasecmp(it->name.c_str(), name.c_str()) != 0)
        return nullptr;
    return &*it;
}
} // namespace

const char *const *file_list()
{
    if (!data_index.built)
        build_index();
    return data_index.list.data();
}

int index_entry_count()
{
    // Reads 0 until file_list has built the index.
    return (int)data_index.entries.size();
}

void describe_entry(int i, char *buffer, int size)
{
    if (size <= 0)
        return;
    // The buffer is terminated first, so a bad index leaves an empty string.
    buffer[0] = 0;
    if (i < 0 || i >= (int)data_index.entries.size())
        return;
    const IndexEntry &e = data_index.entries[i];
    snprintf(buffer, size, "%s -> %s", e.name.c_str(), data_index.files[e.file].c_str());
}

DataStream *open_index_entry(const char *game_name)
{
    if (!data_index.built)
        return nullptr;
    const IndexEntry *plain = find_entry(game_name);
    const IndexEntry *gz = find_entry(std::string(game_name) + ".gz");
    // On equal priority the plain file wins. A ".gz" in root 0 beats a plain file in root 1, but
    // not one in root 0.
    const IndexEntry *e = gz && (!plain || gz->priority < plain->priority) ? gz : plain;
    if (!e)
        return nullptr;
    FILE *f = fopen(data_index.files[e->file].c_str(), "rb");
    if (!f)
        return nullptr;
    if (fseek(f, e->offset, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    // The size keeps a reader of an archive member from running into the next one; the last
    // argument is true only when the ".gz" entry was chosen.
    return stream_over_file(f, false, e->offset, e->size, e == gz);
}

void set_index_progress(void (*callback)())
{
    data_index.progress = callback;
}

void free_index()
{
    // The callback is a setting rather than index data, so it is carried over to the next build.
    void (*progress)() = data_index.progress;
    // This frees the names too, so pointers obtained from file_list are dead from here on.
    data_index = DataIndex{};
    data_index.progress = progress;
    forget_roots();
}

void reset_data_roots()
{
    // The roots are forgotten along with the index, so the environment is read again on the next
    // call that needs them.
    free_index();
}
