/*
 * Walks a ByteCursor through text headers in memory and keeps the one error text that the picture
 * decoders share. The readers see the end of the data as -1 from cursor_peek or cursor_byte, so a
 * header cut short ends their loops. Each moves c.pos forward past what it took, so calls must
 * follow the order of the fields in the file.
 */
#include "formats/image_cursor.h"

#include <string>

#include "formats/image.h"

static std::string last_image_error;

const char *image_error()
{
    return last_image_error.c_str();
}
void set_image_error(const char *text)
{
    last_image_error = text;
}

static bool is_blank(int ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

void cursor_skip_space(ByteCursor &c)
{
    while (is_blank(cursor_peek(c)))
        c.pos++;
}

void cursor_skip_comments(ByteCursor &c)
{
    for (;;) {
        cursor_skip_space(c);
        if (cursor_peek(c) != '#')
            return;
        while (c.pos < c.size && c.data[c.pos] != '\n')
            c.pos++;
    }
}

// On failure the cursor goes back to just after the skipped comments, and *value is left alone.
bool cursor_int(ByteCursor &c, long long *value)
{
    cursor_skip_comments(c);
    size_t start = c.pos;
    bool negative = false;
    if (cursor_peek(c) == '-' || cursor_peek(c) == '+')
        negative = cursor_byte(c) == '-';
    long long v = 0;
    int digits = 0;
    while (cursor_peek(c) >= '0' && cursor_peek(c) <= '9') {
        // From 10^12 on, further digits are consumed but not added, so v stays below 10^13 and
        // cannot overflow.
        if (v < 1000000000000LL)
            v = v * 10 + (cursor_byte(c) - '0');
        else
            c.pos++;
        digits++;
    }
    if (!digits) {
        c.pos = start;
        return false;
    }
    *value = negative ? -v : v;
    return true;
}

bool cursor_word(ByteCursor &c, char *buffer, int size)
{
    cursor_skip_space(c);
    int n = 0;
    while (n < size - 1 && cursor_peek(c) >= 0 && !is_blank(cursor_peek(c)))
        buffer[n++] = (char)cursor_byte(c);
    buffer[n] = 0;
    return n > 0;
}

bool cursor_line(ByteCursor &c, char *buffer, int size)
{
    if (c.pos >= c.size)
        return false;
    int n = 0;
    int ch;
    // Bytes that do not fit are read and dropped, so the cursor still ends up after the newline.
    while ((ch = cursor_byte(c)) >= 0 && ch != '\n')
        if (n < size - 1)
            buffer[n++] = (char)ch;
    while (n > 0 && is_blank((unsigned char)buffer[n - 1]))
        n--;
    buffer[n] = 0;
    return true;
}
