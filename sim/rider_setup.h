// The bike setup block of the settings, as the values the setup setters take.
#pragma once

#include <string>

#include "sim/setup.h"

struct BikeSetup;

SetupValues setup_values_from(const BikeSetup &setup);
// Reads "key=value" lines of the setup block from text; other keys are left
// to the caller, which gets them back in `unknown` (one per line).
void read_setup_text(BikeSetup &setup, const char *text, std::string *unknown);
