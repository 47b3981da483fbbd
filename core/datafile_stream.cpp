// Reading and writing an open DataStream: bytes, lines, blocks, seeking.
#include "core/datafile_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>

// Takes over file: it is closed on every failure, directly when there is no stream yet and through
// close_data after that.
DataStream *stream_over_file(FILE *file, bool writable, long offset, long limit, bool gzip)
{
    DataStream *s = new (std::nothrow) DataStream;
    if (!s) {
        fclose(file);
        return nullptr;
    }
    s->file = file;
    s->writable = writable;
    s->offset = offset;
    s->limit = limit;
    if (gzip && !start_gzip(s)) {
        close_data(s);
        return nullptr;
    }
    return s;
}

// The bytes are copied, so the caller may release its own at once. read_raw relies on limit being
// the size, as nothing else bounds its copy.
DataStream *open_memory_data(const void *bytes, size_t size)
{
    DataStream *s = new (std::nothrow) DataStream;
    if (!s)
        return nullptr;
    const uint8_t *p = (const uint8_t *)bytes;
    s->memory.assign(p, p + size);
    s->limit = (long)size;
    return s;
}

// Accepts null and half-built streams, such as one whose gzip header was refused. Call it once:
// the stream is gone afterwards.
void close_data(DataStream *s)
{
    if (!s)
        return;
    if (s->inflating)
        inflateEnd(&s->z);
    delete[] s->input;
    delete[] s->output;
    if (s->file)
        fclose(s->file);
    if (!s->partial_path.empty())
        remove(s->partial_path.c_str()); // abandoned: the old file stays
    delete s;
}

size_t read_raw(DataStream *s, void *buffer, size_t count)
{
    // Must come first, because further down a null file means a memory stream.
    if (s->writable && !s->file)
        return 0;
    if (s->limit != data_unlimited) {
        // With a limit of 100 and 90 bytes consumed, a request for 16 is cut to 10.
        long left = s->limit - s->raw_consumed;
        if (left <= 0)
            return 0;
        if ((unsigned long)left < count)
            count = (size_t)left;
    }
    size_t n;
    if (s->file) {
        n = fread(buffer, 1, count, s->file);
    } else {
        n = count; // the limit of a memory stream is its size
        memcpy(buffer, s->memory.data() + s->raw_consumed, n);
    }
    s->raw_consumed += (long)n;
    return n;
}

// The next byte ignoring the pushed-back one.
static int next_byte(DataStream *s)
{
    if (s->gzip) {
        // Inflates only once the previous output is used up, since inflate_more overwrites the
        // buffer.
        if (s->output_pos >= s->output_len && !inflate_more(s))
            return -1;
        return s->output[s->output_pos++];
    }
    // The limit is tested here because this path bypasses read_raw; at the limit, control falls
    // through to read_raw, which returns 0.
    if (s->file && !s->writable && (s->limit == data_unlimited || s->raw_consumed < s->limit)) {
        // Text files are read a byte at a time; skip fread's per-call overhead.
        int c = getc(s->file);
        if (c != EOF)
            s->raw_consumed++;
        return c == EOF ? -1 : c;
    }
    uint8_t c;
    return read_raw(s, &c, 1) == 1 ? c : -1;
}

// delivered rises for a pushed-back character as well, since pushing it back had lowered it.
int get_byte(DataStream *s)
{
    int c;
    if (s->pushed >= 0) {
        c = s->pushed;
        s->pushed = -1;
    } else {
        c = next_byte(s);
    }
    if (c >= 0)
        s->delivered++;
    return c;
}

// Leaves the position as it was. The next read of any kind gets the same character; at the end
// nothing is pushed back.
int peek_byte(DataStream *s)
{
    int c = get_byte(s);
    if (c >= 0) {
        s->pushed = c;
        s->delivered--;
    }
    return c;
}

// The newline is kept, so a caller can tell a full line from a piece: with size 4, "abcdef" and a
// newline come back as "abc", "def" and the newline alone.
char *get_line(DataStream *s, char *buffer, int size)
{
    if (size <= 0)
        return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = get_byte(s);
        if (c < 0)
            break;
        buffer[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    // With size 1 there was room only for the terminator, so an empty string does not mean the
    // end.
    if (n == 0 && size > 1)
        return nullptr;
    return buffer;
}

size_t get_block(DataStream *s, void *buffer, size_t count)
{
    uint8_t *out = (uint8_t *)buffer;
    size_t n = 0;
    // The pushed-back byte comes before anything in the buffers. A count of 0 must leave it where
    // it is.
    if (count > 0 && s->pushed >= 0) {
        out[n++] = (uint8_t)s->pushed;
        s->pushed = -1;
    }
    if (!s->gzip) {
        n += read_raw(s, out + n, count - n);
    } else {
        while (n < count) {
            if (s->output_pos >= s->output_len && !inflate_more(s))
                break;
            size_t take = std::min<size_t>(count - n, s->output_len - s->output_pos);
            memcpy(out + n, s->output + s->output_pos, take);
            s->output_pos += (unsigned)take;
            n += take;
        }
    }
    s->delivered += (long)n;
    return n;
}

// position counts from the start of the data, not of the file. Gzip streams cannot seek, and a
// position equal to the limit is refused.
bool seek_data(DataStream *s, long position)
{
    if (s->gzip || position < 0)
        return false;
    if (s->limit != data_unlimited && position >= s->limit)
        return false;
    if (s->file && fseek(s->file, s->offset + position, SEEK_SET) != 0)
        return false;
    // Both counters and the pushed-back slot must follow the move, or limits and reported
    // positions would be off.
    s->raw_consumed = position;
    s->delivered = position;
    s->pushed = -1;
    return true;
}

long data_position(DataStream *s)
{
    return s->delivered;
}

// failed is never cleared by these functions, so a caller can write many pieces and check once at
// the end.
bool put_byte(DataStream *s, int byte)
{
    if (!s->writable || !s->file || fputc(byte, s->file) == EOF) {
        s->failed = true;
        return false;
    }
    return true;
}

bool put_string(DataStream *s, const char *text)
{
    size_t n = strlen(text);
    return put_block(s, text, n) == n;
}

size_t put_block(DataStream *s, const void *buffer, size_t count)
{
    if (!s->writable || !s->file) {
        s->failed = true;
        return 0;
    }
    size_t n = fwrite(buffer, 1, count, s->file);
    if (n != count)
        s->failed = true;
    return n;
}

int put_format(DataStream *s, const char *format, ...)
{
    if (!s->writable || !s->file) {
        s->failed = true;
        return -1;
    }
    va_list args;
    va_start(args, format);
    int n = vfprintf(s->file, format, args);
    va_end(args);
    if (n < 0)
        s->failed = true;
    return n;
}

// Also returns false for a write that failed earlier, even if this flush succeeds.
bool flush_data(DataStream *s)
{
    if (s->writable && s->file && fflush(s->file) != 0)
        s->failed = true;
    return !s->failed;
}

bool sync_data(DataStream *s)
{
    // fsync only covers what the kernel has, so stdio's buffer has to be emptied first.
    if (!flush_data(s))
        return false;
    if (s->writable && s->file && fsync(fileno(s->file)) != 0)
        s->failed = true;
    return !s->failed;
}

// ferror adds read errors, which failed does not record.
bool data_error(DataStream *s)
{
    return s->failed || (s->file && ferror(s->file));
}
