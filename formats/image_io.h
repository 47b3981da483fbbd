// Reading whole files for the decoders. For the decoders here and the texture code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DataStream;

// The rest of the stream; false when it is larger than any picture we accept.
bool read_stream_bytes(DataStream *s, std::vector<uint8_t> *out);
// Opens the name through the game data and reads it whole; false when it cannot be opened.
bool read_data_file(const char *name, std::vector<uint8_t> *out);
// Appends the PNG side file "<name>.info", when there is one, to the info text.
void append_info_file(const char *name, std::string *info);

inline bool png_signature(const uint8_t *data)
{
    return memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}
