// Replacing a folder of files (a track) by a new version of it in one step:
// the new version is written whole into a staging folder beside it
// ("DIR.saving"), then the old folder is renamed aside ("DIR.aside"), the new
// one renamed in and the old one removed. A process killed anywhere in that
// leaves DIR holding the old or the new version whole, or DIR missing with a
// whole staging folder beside its aside one; settling finishes or undoes such
// a switch, and the data index settles every one it meets, so the next start
// finds the folder whole and lists no staging or aside folder.
#pragma once

#include <string>

// "DIR.saving" and "DIR.aside" for a folder path without a trailing "/".
std::string staging_folder(const std::string &dir);
std::string aside_folder(const std::string &dir);
// Whether a folder name (the last part of a path) is a staging or an aside
// folder, and so never a folder of its own.
bool is_switch_leftover(const std::string &name);
// Finishes or undoes a switch of DIR that a kill interrupted, and removes a
// staging folder no switch took in. False when a folder could not be renamed
// or removed (DIR then still holds one version whole, or its aside folder does).
bool settle_folder_switch(const std::string &dir);
// Settles DIR, then makes an empty staging folder for it. False (with
// nothing made) when that cannot be done, e.g. a file stands in its way.
bool begin_folder_switch(const std::string &dir);
// Copies into the staging folder every file and folder of DIR that it does
// not hold yet, except the one named `drop` (empty: none) and leftovers.
bool copy_rest_into_staging(const std::string &dir, const std::string &drop);
// Syncs the staging folder's files and switches it in for DIR. False when the
// switch could not be made; DIR then holds the old version (the staging folder
// is removed).
bool finish_folder_switch(const std::string &dir);
// Removes the staging folder of a switch given up.
void abandon_folder_switch(const std::string &dir);
