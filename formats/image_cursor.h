// A read position in a file held in memory, with the few header readers the
// text-headed picture formats share (PPM, PGM, J6/J7, .seq). For the decoders here and the texture code.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteCursor {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

inline int cursor_byte(ByteCursor &c)
{
    return c.pos < c.size ? c.data[c.pos++] : -1;
}
inline int cursor_peek(const ByteCursor &c)
{
    return c.pos < c.size ? c.data[c.pos] : -1;
}
inline size_t cursor_left(const ByteCursor &c)
{
    return c.size - c.pos;
}

// White space and whole lines beginning with "#".
void cursor_skip_comments(ByteCursor &c);
void cursor_skip_space(ByteCursor &c);
// A decimal integer after comments, optionally signed. Values beyond the int
// range saturate so that callers see them as too large rather than wrapped.
bool cursor_int(ByteCursor &c, long long *value);
// A word of up to size - 1 non-blank characters after white space; false when none.
bool cursor_word(ByteCursor &c, char *buffer, int size);
// The rest of the current line (newline consumed, not stored, trailing blanks cut).
bool cursor_line(ByteCursor &c, char *buffer, int size);

// Sets the text image_error returns.
void set_image_error(const char *text);
