// The whole run of the data builder.
#pragma once

#include <string>

struct BuildOptions {
    std::string output_dir;
    std::string maps_dir;
    bool describe = false;
};

// Generates every member and writes the archive; false when it cannot be written.
// An inconsistent course stops the program with a message (see data_fail).
bool build_game_data(const BuildOptions &options);
// Adds the members of the base data (everything but the tracks).
void add_base_data();
