#include <cstdio>

#include "platform/platform.h"

// Without a display the text goes to standard error, where a user starting
// the game from a terminal sees it.
void message_box(const char *caption, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "%s: %s", caption, text);
    size_t n = 0;
    while (text[n])
        n++;
    if (n == 0 || text[n - 1] != '\n')
        fputc('\n', stderr);
}
