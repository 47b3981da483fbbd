// Run-time options of the layer, read once from HOLM_OPTIONS, e.g.
// "[threaded:on][sound-rate:44100]".
#pragma once

// Replaces the option text, as if HOLM_OPTIONS held it (null: read the
// variable again at the next query). For tests and tools.
void set_option_text(const char *text);
