/*
 * Reads numbers, words and literals from text in memory by moving a cursor, s->at, over it. Each
 * scan skips white space first and advances past a token only when it accepts it, so after a
 * failure the caller can try another kind of token at the same place. The output value is written
 * only on success. A TextScanner borrows the string's bytes, so the string must outlive it
 * unchanged.
 */
#include "formats/model_text.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"

TextScanner scanner_over(const std::string &text)
{
    return TextScanner{text.c_str(), text.size(), 0};
}

void skip_space(TextScanner *s)
{
    while (s->at < s->size && isspace((unsigned char)s->text[s->at]))
        s->at++;
}

bool scan_float(TextScanner *s, float *value)
{
    skip_space(s);
    if (s->at >= s->size)
        return false;
    // strtof stops at the terminating 0, which lies at text[size] at the latest.
    const char *start = s->text + s->at;
    char *end = nullptr;
    float v = strtof(start, &end);
    if (end == start || !std::isfinite(v))
        return false;
    s->at += end - start;
    *value = v;
    return true;
}

bool scan_int(TextScanner *s, int *value)
{
    skip_space(s);
    size_t i = s->at;
    bool negative = false;
    if (i < s->size && (s->text[i] == '-' || s->text[i] == '+'))
        negative = s->text[i++] == '-';
    // The sign was passed with the local i only, so a lone "-" fails without being consumed.
    if (i >= s->size || !isdigit((unsigned char)s->text[i]))
        return false;
    long long v = 0;
    while (i < s->size && isdigit((unsigned char)s->text[i])) {
        // Stops growing once v exceeds INT_MAX, so v stays below 21474836480 and cannot overflow.
        // The remaining digits are still consumed, or the next scan would read them as another
        // number.
        if (v < (long long)INT_MAX + 1)
            v = v * 10 + (s->text[i] - '0');
        i++;
    }
    if (negative)
        v = -v;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
    s->at = i;
    return true;
}

bool scan_word(TextScanner *s, std::string *word, size_t max_length)
{
    skip_space(s);
    size_t start = s->at;
    // A longer word is cut at max_length, and its rest is left for the next scan.
    while (s->at < s->size && s->at - start < max_length && !isspace((unsigned char)s->text[s->at]) &&
           s->text[s->at] != 0)
        s->at++;
    if (s->at == start)
        return false;
    word->assign(s->text + start, s->at - start);
    return true;
}

bool scan_literal(TextScanner *s, const char *literal)
{
    skip_space(s);
    size_t n = strlen(literal);
    // at never passes size, so the subtraction cannot wrap. This matches a prefix: "ab" also
    // matches the start of "abc".
    if (s->size - s->at < n || memcmp(s->text + s->at, literal, n) != 0)
        return false;
    s->at += n;
    return true;
}

bool read_data_file(const char *name, std::string *bytes)
{
    DataStream *stream = open_data(name, "rb");
    if (!stream)
        return false;
    bytes->clear();
    char block[16384];
    size_t n;
    while ((n = get_block(stream, block, sizeof block)) > 0)
        bytes->append(block, n);
    close_data(stream);
    return true;
}
