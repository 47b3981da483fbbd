// A scanf-like reader over bytes held in memory, for the model and shape
// readers: white space separated numbers and words, never reading past the
// end. Numbers that are not finite count as unreadable, so a hostile file
// cannot put NaN or infinity into geometry or contact parameters.
#pragma once

#include <cstddef>
#include <string>

struct TextScanner {
    const char *text; // text[size] is a terminating 0
    size_t size;
    size_t at;
};

TextScanner scanner_over(const std::string &text);
void skip_space(TextScanner *s);
bool scan_float(TextScanner *s, float *value); // "%f"
bool scan_int(TextScanner *s, int *value);     // "%d", saturating on overflow
// "%Ns": up to max_length non-space characters.
bool scan_word(TextScanner *s, std::string *word, size_t max_length);
// Matches a literal after white space; consumes nothing on a mismatch.
bool scan_literal(TextScanner *s, const char *literal);

// The whole content of a data file, or false when it cannot be opened.
bool read_data_file(const char *name, std::string *bytes);
