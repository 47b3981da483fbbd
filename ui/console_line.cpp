#include "ui/console_line.h"

#include <string>

#include "core/app.h"
#include "core/console.h"
#include "core/messages.h"
#include "net/client.h"
#include "ui/console_internal.h"

namespace
{
// A chat line goes out at most every two seconds; a refused one stays in the
// input for a later try.
bool run_chat(const char *text)
{
    if (app.game_clock <= console.last_chat + console_chat_interval) {
        show_message("No one likes a spammer");
        return false;
    }
    console.last_chat = app.game_clock;
    if (!is_connected())
        show_message("Not connected to server");
    else
        send_chat(text);
    return true;
}

void enter_line()
{
    std::string text = console.line.value; // the command may change the input
    if (run_console_line(text.c_str()))
        remember_console_line(text);
}
} // namespace

bool run_console_line(const char *text)
{
    if (text[0] == '/' || text[0] == '\\')
        return run_console_command(text + 1);
    return run_chat(text);
}

void console_page_key(int key)
{
    if (!console_buffer_key(key))
        enter_line();
}
