// Shared by the console's own files: the command table and the commands kept
// beside the state they work on.
#pragma once

#include <string>

// Runs the text after the "/" or "\"; false when no command takes it.
bool run_console_command(const char *command);

// The name after a file command with white space trimmed off both ends.
std::string console_file_argument(const char *arguments);

// Key-camera commands (console_keycam.cpp); each returns whether it was handled.
bool add_key_command(const char *arguments);
bool delete_key_command(const char *arguments);
bool clear_keys_command(const char *arguments);
bool list_keys_command(const char *arguments);
bool read_keys_command(const char *arguments);
bool write_keys_command(const char *arguments);
bool toggle_key_camera_command(const char *arguments);
