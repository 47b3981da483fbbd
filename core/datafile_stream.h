// The inside of a DataStream, shared by the files that open, read and scan
// streams. Nothing outside core/datafile*.cpp and core/archive*.cpp uses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/datafile.h"

inline constexpr int data_input_buffer_size = 16384;
inline constexpr int data_output_buffer_size = 1024;
inline constexpr long data_unlimited = -1;

struct DataStream {
    FILE *file = nullptr;
    std::vector<uint8_t> memory; // the bytes of a memory stream (file is null)
    bool writable = false;
    long offset = 0;             // where the data starts inside the file
    long limit = data_unlimited; // the member size for archive members
    long raw_consumed = 0;       // bytes taken from the file since the data start
    long delivered = 0;          // bytes handed to the caller (pushed-back ones excluded)
    int pushed = -1;             // one pushed-back character, or -1
    bool failed = false;         // a write or flush went wrong
    // Whole-file writes: the bytes go to partial_path, renamed over final_path
    // by finish_whole_file; closed any other way, the partial file is removed.
    std::string partial_path;
    std::string final_path;

    bool gzip = false;
    bool inflating = false; // inflateInit2 succeeded; inflateEnd is owed
    bool inflate_done = false;
    z_stream z{};
    uint8_t *input = nullptr;  // data_input_buffer_size bytes, gzip streams only
    uint8_t *output = nullptr; // data_output_buffer_size bytes
    unsigned output_pos = 0;
    unsigned output_len = 0;
};

// Reads up to count bytes of the underlying data (compressed bytes for a gzip
// stream), never past the length limit.
size_t read_raw(DataStream *s, void *buffer, size_t count);
// Parses the gzip header and starts the decompressor; false when the header is
// not one we accept (the caller closes the stream).
bool start_gzip(DataStream *s);
// Refills the output buffer; false at the end of the deflate data or on an error.
bool inflate_more(DataStream *s);

// A stream over an open file, data starting at offset, limit bytes long.
DataStream *stream_over_file(FILE *file, bool writable, long offset, long limit, bool gzip);

// Internal path helpers shared with the index.
std::string normalise_root(const std::string &path);
bool make_parent_directories(const char *path);
bool make_directories(const char *path);
// The path of a name written to: "@" names in the home root; empty when the
// name climbs out of the roots or there is no home.
std::string write_path(const char *name);
