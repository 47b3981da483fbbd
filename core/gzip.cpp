// Gzip streams: the header is parsed by hand and the raw deflate data behind
// it is inflated in place. The trailer is never checked; the end of the
// deflate data is the end of the stream.
#include "core/gzip.h"

#include <cstring>
#include <new>

#include "core/datafile_stream.h"

static int raw_byte(DataStream *s)
{
    if (s->z.avail_in == 0) {
        s->z.next_in = s->input;
        s->z.avail_in = (uInt)read_raw(s, s->input, data_input_buffer_size);
        if (s->z.avail_in == 0)
            return -1;
    }
    s->z.avail_in--;
    return *s->z.next_in++;
}

static bool skip_raw(DataStream *s, long count)
{
    for (long i = 0; i < count; i++)
        if (raw_byte(s) < 0)
            return false;
    return true;
}

static bool skip_zero_terminated(DataStream *s)
{
    for (;;) {
        int c = raw_byte(s);
        if (c < 0)
            return false;
        if (c == 0)
            return true;
    }
}

static bool parse_gzip_header(DataStream *s)
{
    if (raw_byte(s) != 31 || raw_byte(s) != 139 || raw_byte(s) != 8)
        return false;
    int flags = raw_byte(s);
    if (flags < 0 || flags >= 32)
        return false;
    if (!skip_raw(s, 6)) // time, extra flags, system
        return false;
    if (flags & gzip_flag_extra) {
        int lo = raw_byte(s);
        int hi = raw_byte(s);
        if (lo < 0 || hi < 0 || !skip_raw(s, lo | hi << 8))
            return false;
    }
    if ((flags & gzip_flag_name) && !skip_zero_terminated(s))
        return false;
    if ((flags & gzip_flag_comment) && !skip_zero_terminated(s))
        return false;
    if ((flags & gzip_flag_hcrc) && !skip_raw(s, 2))
        return false;
    return true;
}

bool start_gzip(DataStream *s)
{
    s->gzip = true;
    s->input = new (std::nothrow) uint8_t[data_input_buffer_size];
    s->output = new (std::nothrow) uint8_t[data_output_buffer_size];
    if (!s->input || !s->output)
        return false;
    s->z.next_in = s->input;
    s->z.avail_in = 0;
    if (!parse_gzip_header(s))
        return false;
    if (inflateInit2(&s->z, -15) != Z_OK)
        return false;
    s->inflating = true;
    return true;
}

bool inflate_more(DataStream *s)
{
    s->output_pos = s->output_len = 0;
    while (!s->inflate_done) {
        if (s->z.avail_in == 0) {
            s->z.next_in = s->input;
            s->z.avail_in = (uInt)read_raw(s, s->input, data_input_buffer_size);
        }
        bool no_more_input = s->z.avail_in == 0;
        s->z.next_out = s->output;
        s->z.avail_out = data_output_buffer_size;
        int r = inflate(&s->z, Z_NO_FLUSH);
        s->output_len = data_output_buffer_size - s->z.avail_out;
        // Corrupt or truncated data ends the stream like the end of the data
        // does: the caller sees a short read, never an error state to loop on.
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR) || (no_more_input && s->output_len == 0))
            s->inflate_done = true;
        if (s->output_len > 0)
            return true;
    }
    return false;
}

DataStream *open_memory_gzip(const void *bytes, size_t size)
{
    DataStream *s = open_memory_data(bytes, size);
    if (s && !start_gzip(s)) {
        close_data(s);
        return nullptr;
    }
    return s;
}

std::vector<uint8_t> gzip_bytes(const void *data, size_t size)
{
    std::vector<uint8_t> out;
    z_stream z{};
    // zlib's own header (window bits + 16) has a zero time stamp and no name.
    // The default level: the data builder compresses megabytes on every build,
    // and the best level made its run 60 % longer for under 1 % smaller data.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    out.resize(deflateBound(&z, (uLong)size) + 32);
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)size;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int r = deflate(&z, Z_FINISH);
    out.resize(r == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}
