// Drawing the console page: the message lines over the menu's dark backdrop
// and the input line with its prompt and cursor.
#pragma once

// Draws in the overlay the menu has set up; sets its own text frame.
void draw_console_page();
