// A scanf over a DataStream. It differs from the C one in what it reports
// when a literal of the format does not match: -1, with the unmatched
// character left unread, so the caller can try another format at the same
// place (first a quoted string, then a bare word).
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/datafile_stream.h"

namespace
{
enum Size { size_hh, size_h, size_default, size_l, size_ll, size_L };

// assigned counts stored conversions only: starred ones and %n leave it alone.
struct Scanner {
    DataStream *s;
    long start; // the stream position when the scan began, for %n
    int assigned = 0;
};

// Token text is cut to this length; no number a data file holds is longer.
constexpr int token_max = 128;

// Undoes the last get_byte. The stream has a single slot for this, free right after a read because
// get_byte empties it first, so two calls in a row would lose a character. An end of data (-1) is
// ignored, which lets callers hand over whatever they read last. Lowering delivered keeps %n and
// data_position from counting the character.
void unread(DataStream *s, int c)
{
    if (c >= 0) {
        s->pushed = c;
        s->delivered--;
    }
}

// Skips white space; returns the next character (unread) or -1.
int skip_space(DataStream *s)
{
    int c;
    while ((c = get_byte(s)) >= 0 && isspace(c))
        ;
    unread(s, c);
    return c;
}

// Any base other than 8 or 10 is taken as hexadecimal, so a base of 0 must be resolved before the
// call.
bool is_digit_in(int c, int base)
{
    if (base == 8)
        return c >= '0' && c <= '7';
    if (base == 10)
        return isdigit(c);
    return isxdigit(c);
}

// Reads an integer's text; base 0 works out the base from the prefix like strtol.
bool read_integer_text(DataStream *s, int width, int base, char *text, int *out_base)
{
    int n = 0;
    // One byte of text stays free for the terminator. The sign and the prefix count towards the
    // width: with width 3, "-1234" gives "-12" and leaves "34" for the next conversion.
    int limit = width > 0 ? std::min(width, token_max - 1) : token_max - 1;
    int c = get_byte(s);
    if ((c == '+' || c == '-') && n < limit) {
        text[n++] = (char)c;
        c = get_byte(s);
    }
    int digits = 0;
    if (base == 0 || base == 16) {
        // The prefix decides base 0: "0x1F" is read as hexadecimal (31), "017" as octal (15), and
        // "17" as decimal. In base 16 the prefix is optional and stays in the text, where strtoll
        // accepts it.
        if (c == '0' && n < limit) {
            text[n++] = '0';
            digits++;
            c = get_byte(s);
            if ((c == 'x' || c == 'X') && n < limit) {
                text[n++] = (char)c;
                base = 16;
                c = get_byte(s);
                // The zero was only part of the prefix, so "0x" without a hexadecimal digit behind
                // it fails.
                digits = 0;
            } else if (base == 0) {
                base = 8;
            }
        } else if (base == 0) {
            base = 10;
        }
    }
    while (c >= 0 && n < limit && is_digit_in(c, base)) {
        text[n++] = (char)c;
        digits++;
        c = get_byte(s);
    }
    // Every path arrives here with c one character past the token, or -1 at the end.
    unread(s, c);
    text[n] = 0;
    *out_base = base;
    return digits > 0;
}

// Collects the text for strtod and its relatives. Only decimal notation is taken, so words such as
// "inf" or "nan" fail at their first letter.
bool read_float_text(DataStream *s, int width, char *text)
{
    int n = 0;
    int limit = width > 0 ? std::min(width, token_max - 1) : token_max - 1;
    int c = get_byte(s);
    // Stores c and reads the character after it. The caller checks n against limit first.
    auto take = [&] {
        text[n++] = (char)c;
        c = get_byte(s);
    };
    if ((c == '+' || c == '-') && n < limit)
        take();
    // Digits on both sides of the point count together: ".5" and "5." pass, a lone "." or sign
    // fails.
    int digits = 0;
    while (c >= 0 && n < limit && isdigit(c)) {
        take();
        digits++;
    }
    if (c == '.' && n < limit) {
        take();
        while (c >= 0 && n < limit && isdigit(c)) {
            take();
            digits++;
        }
    }
    if (digits > 0 && (c == 'e' || c == 'E') && n < limit) {
        take();
        if ((c == '+' || c == '-') && n < limit)
            take();
        while (c >= 0 && n < limit && isdigit(c))
            take();
    }
    unread(s, c);
    text[n] = 0;
    return digits > 0;
}

// The size must name the type the caller's pointer really has, since va_arg cannot check it. The
// list comes by pointer so that the next conversion goes on with the next argument. Values too
// large for the target are cut: 300 stored through %hhd becomes 44.
void store_integer(va_list *args, Size size, bool is_signed, long long value)
{
    switch (size) {
    case size_hh:
        *va_arg(*args, signed char *) = (signed char)value;
        break;
    case size_h:
        *va_arg(*args, short *) = (short)value;
        break;
    case size_l:
        *va_arg(*args, long *) = (long)value;
        break;
    case size_ll:
    case size_L:
        *va_arg(*args, long long *) = value;
        break;
    default:
        *va_arg(*args, int *) = (int)value;
        break;
    }
    (void)is_signed;
}

// Parses "[...]" starting after the "["; returns the format after the "]".
const char *parse_set(const char *f, bool set[256])
{
    bool negate = false;
    if (*f == '^') {
        negate = true;
        f++;
    }
    memset(set, 0, 256);
    // A "]" in first place, or right after "^", is a member of the set and does not close it.
    if (*f == ']')
        set[(unsigned char)*f++] = true;
    while (*f && *f != ']') {
        unsigned char lo = (unsigned char)*f;
        // A "-" makes a range only between two characters; just before the "]" it stands for
        // itself. "a-c" sets a, b and c, while a reversed range such as "c-a" sets nothing.
        if (f[1] == '-' && f[2] && f[2] != ']') {
            unsigned char hi = (unsigned char)f[2];
            // c is an int because an unsigned char would wrap and never pass a hi of 255.
            for (int c = lo; c <= hi; c++)
                set[c] = true;
            f += 3;
        } else {
            set[lo] = true;
            f++;
        }
    }
    // A set that is never closed ends at the format's null, which must not be stepped over.
    if (*f == ']')
        f++;
    if (negate)
        for (int c = 0; c < 256; c++)
            set[c] = !set[c];
    return f;
}

// Result of one conversion: matched, failed (stop and return the count) or at end.
enum Outcome { converted, stop, at_end };

// Called with f just after the "%", and moves it past the conversion letter or set. A failed
// conversion gives back only the character that did not fit; what it accepted before, such as a
// sign, stays consumed.
Outcome convert(Scanner &sc, const char *&f, va_list *args)
{
    DataStream *s = sc.s;
    bool skip = false;
    if (*f == '*') {
        skip = true;
        f++;
    }
    int width = 0;
    // The cap keeps a long run of digits from overflowing the int. No width and a width of 0 look
    // the same from here on.
    while (isdigit((unsigned char)*f))
        width = std::min(width * 10 + (*f++ - '0'), 1 << 20);
    Size size = size_default;
    if (f[0] == 'h' && f[1] == 'h') {
        size = size_hh;
        f += 2;
    } else if (f[0] == 'l' && f[1] == 'l') {
        size = size_ll;
        f += 2;
    } else if (*f == 'h' || *f == 'l' || *f == 'L' || *f == 'q' || *f == 'j' || *f == 'z' || *f == 't') {
        // For integers, j, z and t store a long like l, while L and q store a long long.
        size = *f == 'h' ? size_h : *f == 'L' || *f == 'q' ? size_L : size_l;
        f++;
    }
    char conversion = *f;
    // The format ended inside a conversion; f stays on the null.
    if (!conversion)
        return stop;
    f++;
    switch (conversion) {
    // Uses up no input, not even white space, and does not add to the count.
    case 'n':
        if (!skip)
            store_integer(args, size, true, s->delivered - sc.start);
        return converted;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        // Running out of data before the token is kept apart from a wrong character, because vscan
        // may turn only the former into -1.
        if (skip_space(s) < 0)
            return at_end;
        int base = conversion == 'd' || conversion == 'u' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
        char text[token_max];
        if (!read_integer_text(s, width, base, text, &base))
            return stop;
        // Unsigned values pass through long long with their bits unchanged, so the full unsigned
        // range survives until store_integer.
        long long value = conversion == 'd' || conversion == 'i' ? strtoll(text, nullptr, base)
                                                                 : (long long)strtoull(text, nullptr, base);
        if (!skip) {
            store_integer(args, size, true, value);
            sc.assigned++;
        }
        return converted;
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a': {
        if (skip_space(s) < 0)
            return at_end;
        char text[token_max];
        if (!read_float_text(s, width, text))
            return stop;
        if (!skip) {
            if (size == size_L)
                *va_arg(*args, long double *) = strtold(text, nullptr);
            else if (size == size_l)
                *va_arg(*args, double *) = strtod(text, nullptr);
            else
                *va_arg(*args, float *) = strtof(text, nullptr);
            sc.assigned++;
        }
        return converted;
    }
    // At least one character follows, since skip_space stopped at one. Without a width nothing
    // bounds the copy: the caller's buffer must hold the whole word, or width characters, plus the
    // terminator.
    case 's': {
        if (skip_space(s) < 0)
            return at_end;
        char *out = skip ? nullptr : va_arg(*args, char *);
        int n = 0, c;
        // The width is tested before reading, so the character after a full field stays in the
        // stream.
        while ((width == 0 || n < width) && (c = get_byte(s)) >= 0) {
            if (isspace(c)) {
                unread(s, c);
                break;
            }
            if (out)
                out[n] = (char)c;
            n++;
        }
        if (out) {
            out[n] = 0;
            sc.assigned++;
        }
        return converted;
    }
    // White space is data here and no terminator is written. A read cut short by the end of the
    // data still counts if it got one character.
    case 'c': {
        char *out = skip ? nullptr : va_arg(*args, char *);
        int count = width > 0 ? width : 1;
        int n = 0, c = 0;
        while (n < count && (c = get_byte(s)) >= 0) {
            if (out)
                out[n] = (char)c;
            n++;
        }
        if (n == 0)
            return at_end;
        if (out)
            sc.assigned++;
        return converted;
    }
    case '[': {
        bool set[256];
        f = parse_set(f, set);
        char *out = skip ? nullptr : va_arg(*args, char *);
        int n = 0, c = 0;
        while ((width == 0 || n < width) && (c = get_byte(s)) >= 0) {
            // get_byte returns 0 to 255 here, which fits the table.
            if (!set[c]) {
                unread(s, c);
                break;
            }
            if (out)
                out[n] = (char)c;
            n++;
        }
        // An empty match is a failure; c tells whether the data ended or a character outside the
        // set stood there.
        if (n == 0)
            return c < 0 ? at_end : stop;
        if (out) {
            out[n] = 0;
            sc.assigned++;
        }
        return converted;
    }
    default:
        return stop;
    }
}
} // namespace

int vscan(DataStream *s, const char *format, va_list args)
{
    Scanner sc{s, s->delivered};
    // convert needs a pointer to the list. Where va_list is an array type, the parameter has
    // decayed to a pointer and its address would have the wrong type; the local copy has the right
    // one.
    va_list ap;
    va_copy(ap, args);
    // -2 means still scanning; it can be neither a count nor the -1 of a mismatch.
    int result = -2;
    for (const char *f = format; *f && result == -2;) {
        if (isspace((unsigned char)*f)) {
            while (isspace((unsigned char)*f))
                f++;
            // White space in the format matches any amount in the data, including none.
            skip_space(s);
            continue;
        }
        if (*f == '%' && f[1] != '%') {
            f++;
            Outcome o = convert(sc, f, &ap);
            // As in C, the end of the data gives -1 only when nothing was stored before it.
            if (o == at_end)
                result = sc.assigned > 0 ? sc.assigned : -1;
            else if (o == stop)
                result = sc.assigned;
            continue;
        }
        char literal = *f == '%' ? '%' : *f;
        f += *f == '%' ? 2 : 1;
        int c = get_byte(s);
        // The end of the data (-1) differs from every literal, so it lands here too. Earlier
        // conversions do not soften the result: "%d," on "5;" stores 5, leaves ";" unread and
        // returns -1.
        if (c != (unsigned char)literal) {
            unread(s, c);
            result = -1;
        }
    }
    va_end(ap);
    return result == -2 ? sc.assigned : result;
}

int scan(DataStream *s, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vscan(s, format, args);
    va_end(args);
    return n;
}

// Leading white space is skipped. data_no_int stands for both the end of the data and text that is
// not a number.
int get_int(DataStream *s)
{
    int value;
    return scan(s, "%d", &value) == 1 ? value : data_no_int;
}

// Each round skips white space and one "#" comment up to its newline, which the next round skips
// as white space. The position decides when to stop because the scan's result does not show
// whether anything was consumed. The stream is left at the first character of real data.
void skip_comments(DataStream *s)
{
    for (;;) {
        long before = s->delivered;
        scan(s, " #%*[^\n]");
        if (s->delivered == before)
            return;
    }
}
