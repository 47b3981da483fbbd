// Every track of the game data: its directory (a game name without the "@")
// and the name shown for it, sorted together by the shown name. Built once
// at start-up; lives for the run.
#pragma once

#include <string>
#include <vector>

struct TrackCatalogue {
    std::vector<std::string> dirs;
    std::vector<std::string> names;
    int selected = -1; // the chosen track's entry, -1 when the choice is not in the list
};

extern TrackCatalogue track_catalogue;

// Scans the file index; returns the number of tracks found (0: none).
// `progress` runs before each track's name is read (the splash stays alive).
int scan_tracks(void (*progress)() = nullptr);
// The same on any list of file names; `progress` runs between tracks.
int scan_track_names(const std::vector<std::string> &names, void (*progress)());
// The entry of a directory, or -1.
int find_track(const std::string &dir);
// The shown name of a directory: its catalogue name, else the directory itself.
std::string track_display_name(const std::string &dir);
// Empty when the catalogue holds the track directory, else the message that
// names it and the tracks there are.
std::string unknown_track_message(const std::string &dir);
// Selects a directory as the current track choice; false when it is not in the catalogue.
bool select_track(const std::string &dir);
