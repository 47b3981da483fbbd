#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace
{
// A dialog needs a display; under the test runner nobody would be there to press OK.
bool dialog_possible()
{
    if (getenv("TRIALTO_TEST"))
        return false;
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}
} // namespace

// Shown as a dialog when a display exists and always copied to standard error,
// where a user who started the game from a terminal sees it too.
void message_box(const char *caption, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    if (!caption)
        caption = "";
    size_t n = strlen(text);
    fprintf(stderr, "%s: %s%s", caption, text, n == 0 || text[n - 1] != '\n' ? "\n" : "");
    if (dialog_possible())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr);
}
