#include "platform/options.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace
{
struct Options {
    std::mutex lock;
    bool read = false;
    std::string text;
};
Options options;

// Returns the text just after "[name:", or null when the option is absent.
const char *find_option(const char *name)
{
    std::lock_guard<std::mutex> guard(options.lock);
    if (!options.read) {
        const char *env = getenv("HOLM_OPTIONS");
        options.text = env ? env : "";
        options.read = true;
    }
    std::string key = "[";
    key.append(name ? name : "", 0, 60);
    key += ":";
    size_t at = options.text.find(key);
    if (at == std::string::npos)
        return nullptr;
    // The text is only replaced by set_option_text, which callers use before
    // the game runs, so the pointer stays good for the caller's parse.
    return options.text.c_str() + at + key.size();
}

bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}
} // namespace

void set_option_text(const char *text)
{
    std::lock_guard<std::mutex> guard(options.lock);
    options.read = text != nullptr;
    options.text = text ? text : "";
}

int option_flag(const char *name, int default_value)
{
    const char *value = find_option(name);
    if (!value)
        return default_value;
    if (starts_with(value, "yes]") || starts_with(value, "on]"))
        return 1;
    if (starts_with(value, "no]") || starts_with(value, "off]"))
        return 0;
    log_printf("unrecognized setting for %s\n", name);
    return default_value;
}

int option_int(const char *name, int default_value)
{
    const char *value = find_option(name);
    if (!value)
        return default_value;
    char *end = nullptr;
    long n = strtol(value, &end, 10);
    // Leading blanks or a sign are strtol's business; a value with no digits
    // at all is the user's mistake.
    if (end == value || n > 0x7fffffffL || n < -0x7fffffffL - 1) {
        log_printf("unrecognized setting for %s\n", name);
        return default_value;
    }
    return (int)n;
}
