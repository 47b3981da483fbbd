// Running the console's line: a command after "/" or "\", else chat for the
// race server.
#pragma once

// Every key press while the console page is open.
void console_page_key(int key);
// Runs one line; false when it was not handled (it then stays in the input).
bool run_console_line(const char *text);
