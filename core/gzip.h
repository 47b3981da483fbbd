// The gzip container around raw deflate data: header parsing for reading
// streams, and a compressor for the data builder and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int gzip_flag_text = 1;
inline constexpr int gzip_flag_hcrc = 2;
inline constexpr int gzip_flag_extra = 4;
inline constexpr int gzip_flag_name = 8;
inline constexpr int gzip_flag_comment = 16;

struct DataStream;

// A gzip stream over a copy of gzip-file bytes in memory; null when the
// header does not parse.
DataStream *open_memory_gzip(const void *bytes, size_t size);

// A complete gzip file holding the bytes (deflate, CRC and size trailer). The
// header has a zero time stamp and no name, so the same bytes always give the
// same file (the data builder relies on it). Empty when zlib fails.
std::vector<uint8_t> gzip_bytes(const void *data, size_t size);
