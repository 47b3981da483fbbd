// What the data builder produces: a list of archive members, plus the small
// byte-level helpers every generator needs (text formatting, PPM and PGM
// encoding; PNG comes from formats/, gzip from core/). Everything here is
// deterministic: the same calls give the same bytes on every run, so the game
// data never changes behind our back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive_writer.h"
#include "formats/image.h"

using Bytes = std::vector<uint8_t>;

struct DataOutput {
    std::vector<ArchiveMember> members;
};

// The one output of a run; generators add their members to it.
extern DataOutput data_output;

// Adds a member; large text members are stored gzip-compressed under
// name + ".gz", which the game finds when it asks for the plain name.
void add_member(const std::string &name, Bytes bytes);
void add_compressed_member(const std::string &name, const Bytes &bytes);
void add_text_member(const std::string &name, const std::string &text);
const Bytes *find_member(const std::string &name);

// printf into a std::string (the C locale is never changed, so "%f" is stable).
std::string strf(const char *format, ...) __attribute__((format(printf, 1, 2)));
Bytes to_bytes(const std::string &text);

// Raw PPM (P6) and PGM (P5).
Bytes encode_ppm(int width, int height, const uint8_t *rgb);
Bytes encode_pgm(int width, int height, const uint8_t *grey);

// Stops the builder with a message and a non-zero exit status.
[[noreturn]] void data_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
