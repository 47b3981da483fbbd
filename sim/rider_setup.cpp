/*
 * Splits the text at each line's first "=" and hands key and value to read_setup_line.
 */
#include "sim/rider_setup.h"

#include <cstring>
#include <sstream>

#include "core/setup.h"

void read_setup_text(BikeSetup &setup, const char *text, std::string *unknown)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the newline, so Windows line ends would leave a carriage return in
        // the value.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (!read_setup_line(setup, key.c_str(), value.c_str()) && unknown)
            *unknown += key + "\n";
    }
}
