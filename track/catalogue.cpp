/*
 * Builds the list of tracks from file names and answers lookups by directory. A directory counts
 * as a track when it holds a terrain file; its shown name is read from the data, and both lists
 * are then filled in one sorted order, so an index means the same track in each. Lookups search
 * the result of the last scan. A scan drops the selection, so select_track has to come after it.
 */
#include "track/catalogue.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <strings.h>

#include "core/app.h"
#include "core/datafile.h"
#include "platform/platform.h"

TrackCatalogue track_catalogue;

namespace
{
bool ends_with(const std::string &s, const char *tail)
{
    // The size test comes first because the subtraction would wrap round for a name shorter than
    // the tail.
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The first line of the track's "desc" file, or the directory when there is none.
std::string read_display_name(const std::string &dir)
{
    DataStream *s = open_data(("@" + dir + "/desc").c_str(), "rb");
    if (!s)
        return dir;
    std::string name;
    // A zero byte or a result below zero also ends the name. An empty first line gives an empty
    // name, not the directory.
    for (int c; (c = get_byte(s)) > 0 && c != '\r' && c != '\n';)
        name += static_cast<char>(c);
    close_data(s);
    return name;
}
} // namespace

int scan_track_names(const std::vector<std::string> &names, void (*progress)())
{
    TrackCatalogue &cat = track_catalogue;
    std::vector<std::string> dirs, shown;
    for (const std::string &name : names) {
        if (!ends_with(name, "/terrain.hf") && !ends_with(name, "/terrain.hf.gz"))
            continue;
        // The match above includes a slash, so there is one to cut at: "alpha/terrain.hf.gz" gives
        // "alpha".
        std::string dir = name.substr(0, name.rfind('/'));
        // A track stored both plain and compressed is still one track.
        if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end())
            continue;
        if (progress)
            progress();
        dirs.push_back(dir);
        shown.push_back(read_display_name(dir));
    }
    // Indices are sorted instead of the strings, to keep directories and names paired: shown names
    // "Bravo", "alpha" give the order 1, 0. Case is ignored, and equal names stay in the order
    // they were found.
    std::vector<size_t> order(dirs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return strcasecmp(shown[a].c_str(), shown[b].c_str()) < 0; });
    cat.dirs.clear();
    cat.names.clear();
    for (size_t i : order) {
        cat.dirs.push_back(dirs[i]);
        cat.names.push_back(shown[i]);
        if (app.flags.debug)
            log_printf("%s -> %s\n", dirs[i].c_str(), shown[i].c_str());
    }
    // An index from before the rebuild could now point at a different track.
    cat.selected = -1;
    return static_cast<int>(cat.dirs.size());
}

int scan_tracks(void (*progress)())
{
    std::vector<std::string> names;
    const char *const *list = file_list();
    // The index ends with a null entry; a null list counts as empty.
    for (int i = 0; list && list[i]; i++)
        names.push_back(list[i]);
    return scan_track_names(names, progress);
}

int find_track(const std::string &dir)
{
    const auto &dirs = track_catalogue.dirs;
    auto it = std::find(dirs.begin(), dirs.end(), dir);
    return it == dirs.end() ? -1 : static_cast<int>(it - dirs.begin());
}

std::string track_display_name(const std::string &dir)
{
    int i = find_track(dir);
    return i < 0 ? dir : track_catalogue.names[i];
}

std::string unknown_track_message(const std::string &dir)
{
    // An empty result tells the caller that the track is known.
    if (find_track(dir) >= 0)
        return "";
    std::string known;
    for (const std::string &d : track_catalogue.dirs)
        known += (known.empty() ? "" : ", ") + d;
    return "No track named '" + dir + "' (the tracks are: " + known + ")\n";
}

bool select_track(const std::string &dir)
{
    int i = find_track(dir);
    // An unknown directory leaves the earlier selection standing.
    if (i >= 0)
        track_catalogue.selected = i;
    return i >= 0;
}
