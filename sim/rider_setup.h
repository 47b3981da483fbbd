// Reading a bike setup block ("key=value" lines of the config format) from
// text, for the headless tools.
#pragma once

#include <string>

struct BikeSetup;

// Keys that are not of the setup block come back in `unknown`, one per line.
void read_setup_text(BikeSetup &setup, const char *text, std::string *unknown);
